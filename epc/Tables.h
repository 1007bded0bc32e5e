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

// How a GS1 application identifier's value is encoded in a "+" scheme.
enum class AiEncoding : std::uint8_t {
    None,                      // (no second component)
    FixedNumeric,              // a fixed number of digits, 4 bits each
    FixedBitNumeric,           // a fixed number of digits as one integer of fixed bits
    VariableAlphanumeric,      // 3-bit encoding indicator, length indicator, characters
    VariableNumeric,           // length indicator, digits as one integer
    DelimitedNumeric,          // digits of 4 bits up to a terminator or a delimiter and alphanumeric rest
    Date,                      // YYMMDD in 7, 4 and 5 bits
    DateTime,                  // YYMMDDhhmm: the date, 5 bits of hour and 6 of minute
    DateOrRange,               // a bit choosing one date or two
    VariablePrecisionDateTime, // a date, then hour, minute and second as a precision indicator says
    SingleBit,                 // "0" or "1"
    CountryCode,               // two capitals, 6 bits each
    MinusSign,                 // one bit: whether a '-' follows
    SequenceIndicator,         // "n/m", two digits of 4 bits
};

struct AiComponent {
    AiEncoding encoding;
    std::uint8_t chars;      // fixed encodings: the characters
    std::uint8_t bits;       // fixed encodings: their bits
    std::uint8_t lengthBits; // variable encodings: the length indicator's bits
    std::uint8_t maxChars;   // variable encodings: the most characters
};

struct AiFormat {
    const char *ai;
    AiComponent first;
    AiComponent second;
};

struct PlusField {
    const char *name; // "gtin"
    const char *ai;   // "01"
};

// A "+" or "++" scheme: after the header a data toggle bit, the filter value,
// the identifier's AIs, the hostname ("++"), and when the toggle is set
// further AIs, each with its number.
struct PlusLayout {
    std::span<const PlusField> fields;           // the identifier's AIs, in order
    std::span<const PlusField> dates;            // DSGTIN: the date's AI by its 4-bit type, read before the identifier
    std::span<const char *const> linkQualifiers; // AIs a Digital Link puts in its path after the key, in order
    bool hostname;
};

struct Scheme {
    const char *name;   // as in the tag URI: "sgtin-96"
    const char *family; // as in the pure-identity URI: "sgtin"
    std::uint8_t header;
    std::uint16_t tagBits; // 0: variable length
    std::span<const SchemeOption> options;
    const PlusLayout *plus; // null: fixed fields in options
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
extern const std::span<const AiFormat> kAiFormats;        // sorted by AI
extern const std::span<const std::uint8_t> kAiKeyLengths; // an AI's digits by its first two (0: none such)
extern const std::span<const std::span<const std::uint16_t>> kVariableBits; // by encoding indicator, then length
extern const std::span<const char *const> kHostnameCodes; // by 7-bit code (null: none, or a domain table's prefix)
extern const std::span<const std::span<const char *const>> kHostnameDomains; // by prefix code 0-3, then 7-bit index
extern const std::span<const MaskDesigner> kMaskDesigners;                   // by MDID
extern const std::span<const ChipModel> kChipModels;                         // by MDID, then TMN

} // namespace korvan::epc
