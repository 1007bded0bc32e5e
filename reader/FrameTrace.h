#pragma once
// KORVAN_TRACE=1 in the environment writes every frame to and from a reader
// to standard error, one line each, for whoever debugs a reader:
//   korvan-trace 7.328 ms -> korvan A5 FF 01 01 00 00 27 0A
// (time since the connection was made, direction, protocol, the bytes in hex).
// The variable is read once, when the library is loaded; with the trace off a
// trace call costs one branch.
#include <cstdint>
#include <span>
#include <string_view>

#include "reader/Backend.h"
#include "reader/Transport.h"

namespace korvan::reader {

enum class TraceDirection { Sent, Received };

extern const bool frameTraceOn;

void writeFrameTrace(Clock::time_point connectedAt, TraceDirection direction, Protocol protocol,
                     std::span<const std::uint8_t> frame);

// A line about the connection for the same reader of the trace, not for the user:
//   korvan-trace 7.328 ms -- llrp AISpec stop trigger refused: ends by duration from now on
void writeTraceNote(Clock::time_point connectedAt, Protocol protocol, std::string_view note);

inline void traceNote(const Transport &transport, Protocol protocol, std::string_view note)
{
    if (frameTraceOn) [[unlikely]]
        writeTraceNote(transport.connectedAt(), protocol, note);
}

inline void traceFrame(const Transport &transport, TraceDirection direction, Protocol protocol,
                       std::span<const std::uint8_t> frame)
{
    if (frameTraceOn) [[unlikely]]
        writeFrameTrace(transport.connectedAt(), direction, protocol, frame);
}

} // namespace korvan::reader
