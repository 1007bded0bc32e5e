#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// Everything the virtual reader takes from its command line.
struct Options {
    std::string tcpHost = "127.0.0.1";
    int tcpPort = 4001;        // 0 picks a free port
    std::string llrpHost;      // empty: no LLRP endpoint
    int llrpPort = 0;          // 0 picks a free port
    std::string ptyPath;       // empty: no pseudo-terminal
    int discoveryPort = 12345; // 0 turns discovery off
    int discoveryReplyPort = 12346;
    std::array<uint8_t, 6> serialNumber{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    uint8_t firmwareMajor = 2;
    uint8_t firmwareMinor = 13;
    std::string tagFile;
    int randomTags = 0;
    uint64_t seed = 1;
    double repeatChance = 0.1;
    int rebootMs = 500;
    int s1PersistenceMs = 2000; // how long a session 1 inventoried flag stays B
    int antennas = 4;           // antenna ports LLRP reports, 1 to 8 (the reader protocol reaches ports 1-4)
    // Fault injection; 0 / empty = off.
    int dropAfterFrames = 0;
    int delayMs = 0;
    int corruptEvery = 0;
    std::vector<std::string> failCommands;
};

struct ParsedOptions {
    std::optional<Options> options; // empty on error or --help
    std::string message;            // error text, or the usage text for --help
    bool help = false;
};

// Later occurrences of an option win, so callers can override defaults by appending.
ParsedOptions parseOptions(const std::vector<std::string> &args);

std::string usageText();

} // namespace sim
