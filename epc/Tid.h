// What a tag's TID bank says about its chip: allocation class, the mask
// designer (MDID) and model number (TMN) with their names from GS1's list,
// the XTID flag and the serial number an XTID declares.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korvan::epc {

struct Tid {
    std::uint8_t allocationClass = 0; // 0xE2: GS1 EPC, MDID and TMN below are set
    bool xtid = false;
    bool security = false;
    bool file = false;
    std::uint16_t mdid = 0;
    std::uint16_t tmn = 0;
    const char *manufacturer = nullptr; // null: MDID not in the list
    const char *model = nullptr;        // null: TMN not in the list
    std::string serial;                 // hex, when the XTID declares one and the bank holds it
};

// nullopt when the bank is shorter than its first 32 bits.
std::optional<Tid> decodeTid(std::span<const std::uint8_t> tid);

// "Impinj Monza R6", "Impinj TMN 0x123", or "MDID 0x1FF TMN 0x123".
std::string chipName(const Tid &tid);

} // namespace korvan::epc
