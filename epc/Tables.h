// The EPC binary schemes and TID chip models as data, generated from GS1's
// Tag Data Translation definitions and mask designer list
// (generate_tables.js writes Tables.generated.cpp).
#pragma once

#include <cstdint>
#include <span>

namespace korvan::epc {

enum class FieldKind : std::uint8_t {
    Integer,           // unsigned binary, shown in decimal (zero-padded to its digits when it has any)
    String7,           // 7-bit characters of the GS1 set, zero-padded to the field's bits
    String6,           // 6-bit characters, exactly bits / 6 of them
    String6Terminated, // 6-bit characters up to a zero character
    String8,           // 8-bit characters, left-padded with spaces
};

struct FieldLayout {
    const char *name;
    FieldKind kind;
    std::uint8_t bits; // 0: variable (String6Terminated)
    std::uint8_t
        digits; // an Integer's fixed decimal digits (0: free), a String6/8's characters, a String7/6Terminated's most
    bool prefixOne; // an Integer kept with a leading 1 so that leading zeros survive
    std::uint64_t maximum;
};

// Literal bits (field < 0) or one field, in the order they follow the header.
struct Segment {
    std::uint8_t bits;
    std::uint64_t literal;
    std::int8_t field;
};

// One step of a text form (URI, element string, Digital Link) over the fields.
struct FormatOp {
    enum class Kind : std::uint8_t {
        Text,       // text as it is
        Field,      // the field's text
        FieldUrn,   // the field's text, escaped for an EPC URI
        FieldUrl,   // the field's text, escaped for a URL path
        FirstChar,  // the field's first character
        Rest,       // the field's text after its first character
        CheckDigit, // GS1 check digit of the digits since the element started
        AiStart,    // a new element (application identifier in text)
    };
    Kind kind;
    std::int8_t field;
    const char *text;
};

struct SchemeOption {
    std::span<const FieldLayout> fields;
    std::span<const Segment> segments;
    std::uint8_t companyPrefixDigits; // 0: the scheme has no GS1 company prefix
    std::span<const FormatOp> tagUri;
    std::span<const FormatOp> pureUri;
    std::span<const FormatOp> elementString; // empty: not a GS1 key
    std::span<const FormatOp> digitalLink;
};

struct Scheme {
    const char *name;   // as in the tag URI: "sgtin-96"
    const char *family; // as in the pure-identity URI: "sgtin"
    std::uint8_t header;
    std::uint16_t tagBits; // 0: variable length
    std::span<const SchemeOption> options;
};

struct MaskDesigner {
    std::uint16_t mdid;
    const char *name;
};

struct ChipModel {
    std::uint16_t mdid;
    std::uint16_t tmn;
    const char *model;
};

extern const std::span<const Scheme> kSchemes;
extern const std::span<const MaskDesigner> kMaskDesigners; // by MDID
extern const std::span<const ChipModel> kChipModels;       // by MDID, then TMN

} // namespace korvan::epc
