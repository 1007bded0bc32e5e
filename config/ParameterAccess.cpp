/*
 * Passes reads and writes of parameter memory to the reader library. The handles are fetched on
 * each call, so no connection state is kept here, and the byte functions are transfers of length 1
 * built on the block functions.
 */
#include "config/ParameterAccess.h"

#include "core/ReaderConnection.h"
#include "core/ReaderLibrary.h"
#include "config/UnsupportedNotice.h"

// buffer must have room for length bytes, and its content counts only when the result is true.
bool ReadParameter(int address, std::uint8_t *buffer, int length)
{
    const ReaderHandles &h = readerConnection().handles;
    return Succeeded(readerLibrary().Parameter_GetReader(h.serial, h.socket, address, length, buffer, kReaderAddress));
}

bool WriteParameter(int address, const std::uint8_t *buffer, int length)
{
    const ReaderHandles &h = readerConnection().handles;
    return Succeeded(readerLibrary().Parameter_SetReader(h.serial, h.socket, address, length, buffer, kReaderAddress));
}

bool ReadParameterByte(int address, std::uint8_t &value)
{
    // The reader call may leave its buffer half written on failure; only a success reaches value.
    std::uint8_t byte = value;
    if (!ReadParameter(address, &byte, 1))
        return false;
    value = byte;
    return true;
}

bool WriteParameterByte(int address, std::uint8_t value) { return WriteParameter(address, &value, 1); }
