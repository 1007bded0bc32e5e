/*
 * Decodes the first 32 bits of a TID bank into a Tid, names the mask designer and chip model by
 * binary search in the tables, then reads the serial that an XTID header declares. One BitReader
 * walks the bank, so the order of the reads is the bit layout. chipName works from the finished
 * Tid alone.
 */
#include "epc/Tid.h"

#include <algorithm>
#include <cstdio>

#include "epc/BitField.h"
#include "epc/Tables.h"

namespace korvan::epc {

namespace {

constexpr std::uint8_t kGs1Class = 0xE2;

std::string hexNumber(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// Bits of the serial an XTID header announces (its last three bits), 0 for none.
std::size_t serialBits(std::uint16_t xtidHeader)
{
    const unsigned code = xtidHeader & 7u;
    // Code 1 gives 48 bits and each further code adds 16, so code 3 gives 80 and code 7 gives 144.
    // These lengths all divide by 4, which the hex loop in decodeTid relies on.
    return code == 0 ? 0 : 48 + 16 * (code - 1);
}

} // namespace

std::optional<Tid> decodeTid(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 4)
        return std::nullopt;
    BitReader bits(bytes, bytes.size() * 8);
    Tid tid;
    tid.allocationClass = static_cast<std::uint8_t>(bits.read(8));
    // For another class only allocationClass is set; chipName tests it before it uses the other
    // fields.
    if (tid.allocationClass != kGs1Class)
        return tid;
    tid.xtid = bits.read(1) != 0;
    tid.security = bits.read(1) != 0;
    tid.file = bits.read(1) != 0;
    tid.mdid = static_cast<std::uint16_t>(bits.read(9));
    tid.tmn = static_cast<std::uint16_t>(bits.read(12));
    // lower_bound needs the table sorted by MDID and gives the first entry not below the key, so
    // equality is checked before the name is taken.
    const auto designer = std::lower_bound(kMaskDesigners.begin(), kMaskDesigners.end(), tid.mdid,
                                           [](const MaskDesigner &d, std::uint16_t mdid) { return d.mdid < mdid; });
    if (designer != kMaskDesigners.end() && designer->mdid == tid.mdid)
        tid.manufacturer = designer->name;
    const auto chip = std::lower_bound(
        kChipModels.begin(), kChipModels.end(), std::pair(tid.mdid, tid.tmn),
        [](const ChipModel &c, std::pair<std::uint16_t, std::uint16_t> key) { return std::pair(c.mdid, c.tmn) < key; });
    if (chip != kChipModels.end() && chip->mdid == tid.mdid && chip->tmn == tid.tmn)
        tid.model = chip->model;
    if (tid.xtid && bits.remaining() >= 16) {
        const std::size_t length = serialBits(static_cast<std::uint16_t>(bits.read(16)));
        // A serial that runs past the end of the bank is left empty, not returned in part.
        if (length != 0 && bits.remaining() >= length) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            for (std::size_t i = 0; i < length; i += 4)
                tid.serial += kHex[bits.read(4)];
        }
    }
    return tid;
}

std::string chipName(const Tid &tid)
{
    if (tid.allocationClass != kGs1Class)
        return "allocation class " + hexNumber(tid.allocationClass, 2);
    const std::string tmn = "TMN " + hexNumber(tid.tmn, 3);
    if (tid.manufacturer == nullptr)
        return "MDID " + hexNumber(tid.mdid, 3) + " " + tmn;
    return std::string(tid.manufacturer) + " " + (tid.model ? std::string(tid.model) : tmn);
}

} // namespace korvan::epc
