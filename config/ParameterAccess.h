#pragma once
#include <cstdint>

// Reads and writes of the reader's parameter memory with the open
// connection's handles and the reader address 255. True on success.
bool ReadParameter(int address, std::uint8_t *buffer, int length);
bool WriteParameter(int address, const std::uint8_t *buffer, int length);
// value keeps what it held unless the read succeeds.
bool ReadParameterByte(int address, std::uint8_t &value);
bool WriteParameterByte(int address, std::uint8_t value);
