#pragma once
#include <cstdint>

class ReaderSession;

// Reads and writes of the reader's parameter memory with the session's open
// connection's handles and the reader address 255.

// The library's result (0 on success), for callers that tell failures apart.
int ReadParameterResult(ReaderSession &session, int address, std::uint8_t *buffer, int length);
int WriteParameterResult(ReaderSession &session, int address, const std::uint8_t *buffer, int length);

// True on success; the session hears of every result (ReaderSession::succeeded).
bool ReadParameter(ReaderSession &session, int address, std::uint8_t *buffer, int length);
bool WriteParameter(ReaderSession &session, int address, const std::uint8_t *buffer, int length);
// value keeps what it held unless the read succeeds.
bool ReadParameterByte(ReaderSession &session, int address, std::uint8_t &value);
bool WriteParameterByte(ReaderSession &session, int address, std::uint8_t value);
