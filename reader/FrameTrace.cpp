/*
 * Writes one stderr line for each frame or note it is given. Both writers start from the same
 * head, which holds the time since connecting, a mark and the protocol, and then append hex bytes
 * or text. The environment is read once, into frameTraceOn; the writers do not test that flag, so
 * it is for their callers to check.
 */
#include "reader/FrameTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace korvan::reader {

namespace {

bool traceRequested()
{
    const char *value = std::getenv("KORVAN_TRACE");
    // Only the exact value 1 turns tracing on; unset, empty or "true" leaves it off.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// "korvan-trace 7.328 ms <mark> <protocol>": time since the connection was made.
std::string traceHead(Clock::time_point connectedAt, const char *mark, Protocol protocol)
{
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - connectedAt;
    char head[64];
    const int headLength = std::snprintf(head, sizeof head, "korvan-trace %.3f ms %s %s", elapsed.count(), mark,
                                         protocol == Protocol::Llrp ? "llrp" : "korvan");
    return std::string(head, static_cast<std::size_t>(headLength));
}

} // namespace

const bool frameTraceOn = traceRequested();

void writeFrameTrace(Clock::time_point connectedAt, TraceDirection direction, Protocol protocol,
                     std::span<const std::uint8_t> frame)
{
    std::string line = traceHead(connectedAt, direction == TraceDirection::Sent ? "->" : "<-", protocol);
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    // Three characters per byte plus the newline: a two-byte frame adds 7.
    line.reserve(line.size() + 3 * frame.size() + 1);
    for (const std::uint8_t byte : frame) {
        line += ' ';
        // High digit first, so 0x3F is written as " 3F".
        line += kHexDigits[byte >> 4];
        line += kHexDigits[byte & 0xF];
    }
    line += '\n';
    // One write per line, so that lines of connections on other threads do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void writeTraceNote(Clock::time_point connectedAt, Protocol protocol, std::string_view note)
{
    std::string line = traceHead(connectedAt, "--", protocol);
    line += ' ';
    line.append(note);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace korvan::reader
