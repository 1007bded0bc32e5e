#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "wire/WireProtocol.h"
#include "sim/Field.h"
#include "sim/Options.h"

namespace sim {

// One record of the reader's tag buffer.
struct BufferedRecord {
    uint8_t antenna = 1;
    int8_t rssi = 0;
    std::vector<uint8_t> data;
};

// Everything the virtual reader remembers. Settings live across connections
// and simulated reboots; the tag buffer and the selection do not survive a reboot.
struct Reader {
    static constexpr size_t kParameterMemory = 256;
    static constexpr size_t kSerialNumberAddress = 16;
    static constexpr size_t kMacAddress = 176;
    static constexpr std::array<uint8_t, 6> kDefaultMac{0x02, 0x4B, 0x56, 0x52, 0x00, 0x01};

    Reader(const Options &options, Field field);
    // What a power cycle forgets.
    void reboot();

    uint8_t firmwareMajor;
    uint8_t firmwareMinor;
    uint16_t antennaCount; // ports 1 to antennaCount
    std::array<uint8_t, kParameterMemory> parameters{};
    RadioSettings radio;
    // count 0: freqPoints[0] is the region code; otherwise the first count entries are point indices.
    uint8_t freqCount = 0;
    std::array<uint8_t, korvan::wire::kMaxFreqPoints> freqPoints{};
    uint8_t singleFastTagMode = 1; // multi-tag mode
    uint8_t testMode = 0;
    std::array<uint8_t, 3> portLevels{}; // I/O P1, I/O P2, relay
    std::array<uint8_t, 14> network{192, 168, 1, 200, 255, 255, 255, 0, 192, 168, 1, 1, 0x00, 0x64};
    double repeatChance;

    Field field;
    std::optional<Selection> selection;
    korvan::wire::RecordKind bufferKind = korvan::wire::RecordKind::None;
    std::vector<BufferedRecord> buffer;
};

} // namespace sim
