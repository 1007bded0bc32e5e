/*
 * Turns the bits of an EPC into an Identity and an Identity into its text forms. The first byte
 * selects a scheme; a "+" scheme goes to readPlus, and for the rest each option is tried in turn
 * until one has matching literal bits and valid fields. IdentityBuilder collects the fields, and
 * the scheme is set only after a full success, so a null scheme marks every rejected input. The
 * text functions then run the matched option's format programs over the stored fields, or hand "+"
 * schemes to their own writers.
 */
#include "epc/Decode.h"

#include <algorithm>
#include <cstring>

#include "epc/BitField.h"
#include "epc/Characters.h"
#include "epc/IdentityBuilder.h"
#include "epc/PlusScheme.h"

namespace korvan::epc {

namespace {

// The table is built once, on the first call, and gives null for a header that no scheme uses.
const Scheme *schemeByHeader(std::uint8_t header)
{
    static const auto table = [] {
        std::array<const Scheme *, 256> byHeader{};
        for (const Scheme &scheme : kSchemes)
            byHeader[scheme.header] = &scheme;
        return byHeader;
    }();
    return table[header];
}

bool readInteger(BitReader &bits, const FieldLayout &field, IdentityBuilder &builder)
{
    if (bits.remaining() < field.bits)
        return false;
    const std::uint64_t value = bits.read(field.bits);
    if (value > field.maximum)
        return false;
    // The range check above has already refused anything but zero here, so the field's bits are
    // consumed and its text stays empty.
    if (field.maximum == 0) // a field of no digits at this partition
        return true;
    if (!builder.appendDecimal(value, field.digits))
        return false;
    return !field.prefixOne || builder.dropFirst();
}

// At least one character of 7 bits up to the field's end; zero characters pad it.
bool readString7(BitReader &bits, const FieldLayout &field, IdentityBuilder &builder)
{
    if (bits.remaining() < field.bits)
        return false;
    bool padding = false;
    unsigned count = 0;
    for (unsigned i = 0; i + 7 <= field.bits; i += 7) {
        const auto code = static_cast<char>(bits.read(7));
        // Once a zero has been seen, only zeros may follow: an 'A', a zero and a 'B' fail, while
        // an 'A' followed by zeros reads as "A".
        if (code == 0)
            padding = true;
        else if (padding || ++count > field.digits || !allowedIn(field.kind, code) || !builder.append(code))
            return false;
    }
    // Bits left over from the division into sevens are consumed, so that the next segment starts
    // at its own first bit.
    bits.read(field.bits % 7);
    return count > 0;
}

// The field has no padding: it must fill all its digits, since code 0 maps to '@', which allowedIn
// refuses.
bool readString6(BitReader &bits, const FieldLayout &field, IdentityBuilder &builder)
{
    if (bits.remaining() < field.bits)
        return false;
    for (unsigned i = 0; i < field.digits; ++i) {
        const char c = sixBitCharacter(static_cast<unsigned>(bits.read(6)));
        if (!allowedIn(field.kind, c) || !builder.append(c))
            return false;
    }
    return true;
}

// At least one character; the zero character after them is the next segment's.
bool readString6Terminated(BitReader &bits, const FieldLayout &field, IdentityBuilder &builder)
{
    unsigned count = 0;
    // Peeking leaves the zero character unread for the literal segment that checks it. If the bits
    // run out first, the loop ends as well, and that literal then fails for lack of bits.
    while (bits.remaining() >= 6 && bits.peek(6) != 0) {
        const char c = sixBitCharacter(static_cast<unsigned>(bits.read(6)));
        if (++count > field.digits || !allowedIn(field.kind, c) || !builder.append(c))
            return false;
    }
    return count > 0;
}

// Characters of 8 bits, spaces before them padding the field.
bool readString8(BitReader &bits, const FieldLayout &field, IdentityBuilder &builder)
{
    if (bits.remaining() < field.bits)
        return false;
    bool started = false;
    for (unsigned i = 0; i < field.digits; ++i) {
        const auto c = static_cast<char>(bits.read(8));
        // Only leading spaces are padding. A later one reaches allowedIn, which refuses it, and a
        // field of nothing but spaces fails because started stays false.
        if (c == ' ' && !started)
            continue;
        started = true;
        if (!allowedIn(field.kind, c) || !builder.append(c))
            return false;
    }
    return started;
}

bool readField(BitReader &bits, const FieldLayout &field, IdentityBuilder &builder)
{
    switch (field.kind) {
    case FieldKind::Integer:
        return readInteger(bits, field, builder);
    case FieldKind::String7:
        return readString7(bits, field, builder);
    case FieldKind::String6:
        return readString6(bits, field, builder);
    case FieldKind::String6Terminated:
        return readString6Terminated(bits, field, builder);
    case FieldKind::String8:
        return readString8(bits, field, builder);
    }
    return false;
}

bool readLiteral(BitReader &bits, const Segment &segment)
{
    // The length is tested first because BitReader::read does not check remaining() itself.
    return bits.remaining() >= segment.bits && bits.read(segment.bits) == segment.literal;
}

// Stop ends the walk as a success and Fail as a failure; Next goes on to the following segment.
enum class Step { Next, Stop, Fail };

// Walks the option's segments: literal bits must be there, and each field
// takes the step that fieldStep returns (Stop: all is well up to here).
template <typename FieldStep> bool walkSegments(BitReader &bits, const SchemeOption &option, FieldStep fieldStep)
{
    for (const Segment &segment : option.segments) {
        // A negative field index marks a literal segment; any other value is an index into the
        // option's fields.
        if (segment.field < 0) {
            if (!readLiteral(bits, segment))
                return false;
            continue;
        }
        const Step step = fieldStep(bits, option.fields[static_cast<std::size_t>(segment.field)]);
        if (step != Step::Next)
            return step == Step::Stop;
    }
    return true;
}

// Whether the option's literal bits are there, skipping its fields unread up
// to the first one of variable length.
bool literalsMatch(BitReader bits, const SchemeOption &option)
{
    return walkSegments(bits, option, [](BitReader &reader, const FieldLayout &field) {
        // Zero bits mean a variable length, so the position of later literals is unknown here. The
        // match counts as good so far, and readOption checks those literals as it goes.
        if (field.bits == 0)
            return Step::Stop;
        if (reader.remaining() < field.bits)
            return Step::Fail;
        reader.skip(field.bits);
        return Step::Next;
    });
}

bool readOption(BitReader bits, const SchemeOption &option, IdentityBuilder &builder)
{
    // An earlier option may have failed halfway through, so its fields are dropped before this one
    // is read.
    builder.reset();
    return walkSegments(bits, option, [&](BitReader &reader, const FieldLayout &field) {
        builder.beginField();
        return readField(reader, field, builder) && builder.endField(field.name) ? Step::Next : Step::Fail;
    });
}

} // namespace

// The view points into this Identity's own buffer and must not outlive it. The index must be below
// fieldCount(), as entries past that are uninitialised.
std::string_view Identity::fieldText(std::size_t index) const
{
    return {text_.data() + fields_[index].offset, fields_[index].length};
}

// Decodes into an Identity where it is to stay: the record is large enough that a copy would show.
void decodeInto(Identity &identity, std::span<const std::uint8_t> epc, std::optional<std::uint16_t> pc)
{
    std::size_t bits = epc.size() * 8;
    if (pc) {
        if (*pc & 0x0100) // toggle: the bank holds an ISO application family, not a GS1 EPC
            return;
        // The top five bits of the PC count 16-bit words: 0x3000 gives 6, so 96 bits. The smaller
        // of this and the bytes at hand applies.
        bits = std::min<std::size_t>(bits, (*pc >> 11) * 16u);
    }
    if (bits < 8)
        return;
    const Scheme *scheme = schemeByHeader(epc[0]);
    if (scheme == nullptr || bits < scheme->tagBits)
        return;
    // A scheme of fixed size reads no further than its tagBits, and extra bits after them are
    // ignored. Zero tagBits means a variable length, bounded by the bits available.
    BitReader reader(epc, scheme->tagBits != 0 ? scheme->tagBits : bits);
    // Steps over the header, so that options and the "+" reader start at the bit after it.
    reader.read(8);
    IdentityBuilder builder(identity);
    if (scheme->plus) {
        if (readPlus(reader, *scheme->plus, builder))
            identity.scheme_ = scheme;
        else
            builder.reset();
        return;
    }
    for (const SchemeOption &option : scheme->options) {
        // Both calls copy the reader, so each option starts right after the header. The first
        // option that reads in full wins, which makes the order of the options matter.
        if (!literalsMatch(reader, option) || !readOption(reader, option, builder))
            continue;
        identity.scheme_ = scheme;
        identity.option_ = &option;
        if (std::strcmp(option.fields[0].name, "filter") == 0)
            builder.setFilterFromField0();
        return;
    }
    // Clears what the last failed option left behind.
    builder.reset();
}

Identity decodeEpc(std::span<const std::uint8_t> epc, std::optional<std::uint16_t> pc)
{
    Identity identity;
    decodeInto(identity, epc, pc);
    return identity;
}

namespace {

// The caller must pass at least two digits for each byte, as the length is not checked here. Bytes
// before a bad digit have already been written.
bool hexToBytes(std::string_view hex, std::span<std::uint8_t> bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = hexValue(hex[2 * i]);
        const int low = hexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

} // namespace

std::optional<Identity> decodeEpcHex(std::string_view hex, std::optional<std::uint16_t> pc)
{
    // Left uninitialised, as only the part that hexToBytes fills is decoded.
    std::array<std::uint8_t, 64> bytes;
    std::optional<Identity> identity; // one object returned on every path, built in the caller's place
    // The size is checked before the conversion, so at most 128 digits are written to the buffer.
    // An empty string passes and gives an Identity with a null scheme, not nullopt.
    if (hex.size() % 2 == 0 && hex.size() / 2 <= bytes.size() &&
        hexToBytes(hex, std::span(bytes).first(hex.size() / 2)))
        decodeInto(identity.emplace(), std::span(bytes).first(hex.size() / 2), pc);
    return identity;
}

std::optional<std::vector<std::uint8_t>> parseHex(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(hex.size() / 2);
    if (!hexToBytes(hex, bytes))
        return std::nullopt;
    return bytes;
}

void appendForm(std::string &out, const Identity &identity, std::span<const FormatOp> form)
{
    // Start of the digits that a later CheckDigit covers. Beginning at the current end keeps text
    // already in out from being counted.
    std::size_t elementStart = out.size();
    for (const FormatOp &op : form) {
        const std::string_view field =
            op.field >= 0 ? identity.fieldText(static_cast<std::size_t>(op.field)) : std::string_view();
        switch (op.kind) {
        case FormatOp::Kind::AiStart:
            out += '(';
            out += op.text;
            out += ')';
            elementStart = out.size();
            break;
        case FormatOp::Kind::Text:
            out += op.text;
            if (op.text[0] < '0' || op.text[0] > '9') // a digit is part of the element ("0" of a GRAI)
                elementStart = out.size();
            break;
        case FormatOp::Kind::Field:
            out += field;
            break;
        case FormatOp::Kind::FieldUrn:
            appendUrnEscaped(out, field);
            break;
        case FormatOp::Kind::FieldUrl:
            appendUrlEscaped(out, field);
            break;
        case FormatOp::Kind::FirstChar:
            out += field.substr(0, 1);
            break;
        case FormatOp::Kind::Rest:
            // FirstChar and Rest split a field so that another can go between them: "812345" gives
            // "8" and "12345", and with 0614141 in the middle the digits are 8061414112345. The
            // min keeps substr from throwing on an empty field.
            out += field.substr(std::min<std::size_t>(1, field.size()));
            break;
        case FormatOp::Kind::CheckDigit:
            out += gs1CheckDigit(std::string_view(out).substr(elementStart));
            break;
        }
    }
}

namespace {

// The member pointer selects which of the option's programs to run. Without an option, as for a
// "+" scheme or an EPC that is not GS1, the result is empty.
std::string formOf(const Identity &identity, std::span<const FormatOp> SchemeOption::*form)
{
    std::string out;
    if (identity.option()) {
        out.reserve(80);
        appendForm(out, identity, identity.option()->*form);
    }
    return out;
}

} // namespace

std::string pureIdentityUri(const Identity &identity) { return formOf(identity, &SchemeOption::pureUri); }

std::string tagUri(const Identity &identity) { return formOf(identity, &SchemeOption::tagUri); }

std::string elementString(const Identity &identity)
{
    if (identity.scheme() && identity.scheme()->plus)
        return plusElementString(identity);
    return formOf(identity, &SchemeOption::elementString);
}

std::string digitalLink(const Identity &identity)
{
    if (identity.scheme() && identity.scheme()->plus)
        return plusDigitalLink(identity);
    return formOf(identity, &SchemeOption::digitalLink);
}

std::string identityUri(const Identity &identity)
{
    std::string uri = pureIdentityUri(identity);
    // An empty pure URI is the signal to fall back, so a "+" scheme gets its Digital Link, and an
    // EPC that is not GS1 ends up with an empty string.
    return uri.empty() ? digitalLink(identity) : uri;
}

std::string shortForm(const Identity &identity)
{
    if (!identity.scheme())
        return {};
    if (identity.scheme()->plus)
        return plusShortForm(identity);
    std::string out = identity.scheme()->family;
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    out += ' ';
    const std::string uri = pureIdentityUri(identity);
    // The search starts after "urn:epc:id:", so it finds the colon behind the scheme name, and
    // "urn:epc:id:sgtin:0614141.812345.6789" leaves "0614141.812345.6789". With an empty URI, find
    // returns npos, adding 1 wraps to 0, and nothing is appended.
    out += std::string_view(uri).substr(uri.find(':', std::strlen("urn:epc:id:")) + 1);
    return out;
}

} // namespace korvan::epc
