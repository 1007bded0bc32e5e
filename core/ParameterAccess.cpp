/*
 * Moves bytes between a caller's buffer and the reader's parameter memory in three layers. The
 * Result functions call the session's library table, the bool functions pass that result through
 * the session's succeeded(), and the byte functions are one-byte cases of those.
 */
#include "core/ParameterAccess.h"

#include "core/ReaderSession.h"

int ReadParameterResult(ReaderSession &session, int address, std::uint8_t *buffer, int length)
{
    const ReaderHandles &h = session.handles();
    // The library takes length before buffer, the reverse of this function's own order; the
    // handles are asked for again on each call.
    return session.library().Parameter_GetReader(h.serial, h.socket, address, length, buffer, kReaderAddress);
}

int WriteParameterResult(ReaderSession &session, int address, const std::uint8_t *buffer, int length)
{
    const ReaderHandles &h = session.handles();
    return session.library().Parameter_SetReader(h.serial, h.socket, address, length, buffer, kReaderAddress);
}

bool ReadParameter(ReaderSession &session, int address, std::uint8_t *buffer, int length)
{
    return session.succeeded(ReadParameterResult(session, address, buffer, length));
}

bool WriteParameter(ReaderSession &session, int address, const std::uint8_t *buffer, int length)
{
    return session.succeeded(WriteParameterResult(session, address, buffer, length));
}

bool ReadParameterByte(ReaderSession &session, int address, std::uint8_t &value)
{
    // The reader call may leave its buffer half written on failure; only a success reaches value.
    std::uint8_t byte = value;
    if (!ReadParameter(session, address, &byte, 1))
        return false;
    value = byte;
    return true;
}

bool WriteParameterByte(ReaderSession &session, int address, std::uint8_t value)
{
    // value is this function's own copy, so its address holds for the length of the call.
    return WriteParameter(session, address, &value, 1);
}
