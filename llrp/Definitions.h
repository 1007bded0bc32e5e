#pragma once
// The table of every LLRP 1.0.1 message and parameter: type number, fields in
// wire order, allowed sub-parameters in the order they must be encoded. The
// table itself is generated (Definitions.generated.cpp, see
// generate_definitions.js); the codec walks it for every element.
#include <cstdint>
#include <span>
#include <string_view>

namespace korvan::llrp {

enum class FieldType : std::uint8_t {
    U1,
    U2,
    U8,
    U16,
    U32,
    U64,
    U96,
    S8,
    S16,
    U1v, // bit count, then the bits packed MSB first
    U8v, // item count, then the items
    U16v,
    U32v,
    Utf8v,      // byte count, then UTF-8 text
    BytesToEnd, // the rest of the element
    Reserved,   // bitCount bits, written as zero, ignored when read
};

struct EnumEntry {
    std::string_view name;
    std::uint32_t value;
};

struct FieldDef {
    std::string_view name;
    FieldType type;
    std::uint8_t bitCount; // only for Reserved
    std::span<const EnumEntry> enums;
};

inline constexpr std::uint16_t kRepeatUnbounded = 0xFFFF;

// One place in the list of sub-parameters: a concrete parameter, or a choice
// between several (EPCParameter is EPCData or EPC_96).
struct SubRef {
    std::string_view name;
    std::uint16_t minCount;
    std::uint16_t maxCount; // kRepeatUnbounded for "N"
    std::span<const std::uint16_t> types;
};

struct ElementDef {
    std::string_view name;
    std::uint16_t type;
    bool message;
    std::uint8_t tvLength; // whole TV parameter including its type byte; 0 for TLV
    std::span<const FieldDef> fields;
    std::span<const SubRef> subRefs;
};

// Lookups; nullptr when the table has no such element.
const ElementDef *findMessage(std::uint16_t type);
const ElementDef *findParameter(std::uint16_t type);
const ElementDef *findByName(std::string_view name);

// Every element of the table, for the lookups and for tests.
std::span<const ElementDef> allDefinitions();

const FieldDef *findField(const ElementDef &def, std::string_view name);
// Index of the sub-parameter place that takes a parameter of this type, or -1.
int subRefIndex(const ElementDef &def, std::uint16_t parameterType);

// TV parameters have type numbers 1..127 and a fixed length.
inline constexpr std::uint16_t kMaxTvType = 127;

} // namespace korvan::llrp
