#include "epc/Decode.h"

#include <algorithm>
#include <cstring>

#include "epc/BitField.h"
#include "epc/Characters.h"

namespace korvan::epc {

// Fills one Identity's fields while an option is tried.
class IdentityBuilder {
public:
    explicit IdentityBuilder(Identity &identity) : identity_(identity) {}

    void reset()
    {
        identity_.fieldCount_ = 0;
        identity_.used_ = 0;
        identity_.filter_ = -1;
    }

    void beginField() { start_ = identity_.used_; }

    bool append(char c)
    {
        if (identity_.used_ >= identity_.text_.size())
            return false;
        identity_.text_[identity_.used_++] = c;
        return true;
    }

    // Decimal digits, zero-padded to `digits` (0: as many as it takes); false when they do not fit.
    bool appendDecimal(std::uint64_t value, unsigned digits)
    {
        unsigned count = 1;
        for (std::uint64_t rest = value / 10; rest != 0; rest /= 10)
            ++count;
        if (digits != 0 && count > digits)
            return false;
        const unsigned width = count > digits ? count : digits;
        if (identity_.used_ + width > identity_.text_.size())
            return false;
        char *out = identity_.text_.data() + identity_.used_;
        for (unsigned i = width; i-- > 0; value /= 10)
            out[i] = static_cast<char>('0' + value % 10);
        identity_.used_ = static_cast<std::uint16_t>(identity_.used_ + width);
        return true;
    }

    // Drops the field's first character (the 1 kept before a serial's leading zeros); a lone 1 would leave an
    // empty serial, which no scheme has.
    bool dropFirst()
    {
        if (identity_.used_ - start_ < 2 || identity_.text_[start_] != '1')
            return false;
        ++start_;
        return true;
    }

    void endField()
    {
        identity_.fields_[identity_.fieldCount_++] = {start_, static_cast<std::uint16_t>(identity_.used_ - start_)};
    }

private:
    Identity &identity_;
    std::uint16_t start_ = 0;
};

namespace {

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
        if (code == 0)
            padding = true;
        else if (padding || ++count > field.digits || !allowedIn(field.kind, code) || !builder.append(code))
            return false;
    }
    bits.read(field.bits % 7);
    return count > 0;
}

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
    return bits.remaining() >= segment.bits && bits.read(segment.bits) == segment.literal;
}

// Whether the option's literal bits are there, skipping its fields unread up
// to the first one of variable length.
bool literalsMatch(BitReader bits, const SchemeOption &option)
{
    for (const Segment &segment : option.segments) {
        if (segment.field < 0) {
            if (!readLiteral(bits, segment))
                return false;
            continue;
        }
        const FieldLayout &field = option.fields[static_cast<std::size_t>(segment.field)];
        if (field.bits == 0)
            return true;
        if (bits.remaining() < field.bits)
            return false;
        bits.skip(field.bits);
    }
    return true;
}

bool readOption(BitReader bits, const SchemeOption &option, IdentityBuilder &builder)
{
    builder.reset();
    for (const Segment &segment : option.segments) {
        if (segment.field < 0) {
            if (!readLiteral(bits, segment))
                return false;
            continue;
        }
        const FieldLayout &field = option.fields[static_cast<std::size_t>(segment.field)];
        builder.beginField();
        if (!readField(bits, field, builder))
            return false;
        builder.endField();
    }
    return true;
}

} // namespace

std::string_view Identity::fieldText(std::size_t index) const
{
    return {text_.data() + fields_[index].offset, fields_[index].length};
}

Identity decodeEpc(std::span<const std::uint8_t> epc, std::optional<std::uint16_t> pc)
{
    Identity identity;
    std::size_t bits = epc.size() * 8;
    if (pc) {
        if (*pc & 0x0100) // toggle: the bank holds an ISO application family, not a GS1 EPC
            return identity;
        bits = std::min<std::size_t>(bits, (*pc >> 11) * 16u);
    }
    if (bits < 8)
        return identity;
    const Scheme *scheme = schemeByHeader(epc[0]);
    if (scheme == nullptr || bits < scheme->tagBits)
        return identity;
    BitReader reader(epc, scheme->tagBits != 0 ? scheme->tagBits : bits);
    reader.read(8);
    IdentityBuilder builder(identity);
    for (const SchemeOption &option : scheme->options) {
        if (!literalsMatch(reader, option) || !readOption(reader, option, builder))
            continue;
        identity.scheme_ = scheme;
        identity.option_ = &option;
        if (std::strcmp(option.fields[0].name, "filter") == 0) {
            identity.filter_ = 0;
            for (const char digit : identity.fieldText(0))
                identity.filter_ = identity.filter_ * 10 + (digit - '0');
        }
        return identity;
    }
    builder.reset();
    return identity;
}

namespace {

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
    std::array<std::uint8_t, 64> bytes;
    if (hex.size() % 2 != 0 || hex.size() / 2 > bytes.size() ||
        !hexToBytes(hex, std::span(bytes).first(hex.size() / 2)))
        return std::nullopt;
    return decodeEpc(std::span(bytes).first(hex.size() / 2), pc);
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
            out += field.substr(std::min<std::size_t>(1, field.size()));
            break;
        case FormatOp::Kind::CheckDigit:
            out += gs1CheckDigit(std::string_view(out).substr(elementStart));
            break;
        }
    }
}

namespace {

std::string formOf(const Identity &identity, std::span<const FormatOp> SchemeOption::*form)
{
    std::string out;
    if (identity.scheme()) {
        out.reserve(80);
        appendForm(out, identity, identity.option()->*form);
    }
    return out;
}

} // namespace

std::string pureIdentityUri(const Identity &identity) { return formOf(identity, &SchemeOption::pureUri); }

std::string tagUri(const Identity &identity) { return formOf(identity, &SchemeOption::tagUri); }

std::string elementString(const Identity &identity) { return formOf(identity, &SchemeOption::elementString); }

std::string digitalLink(const Identity &identity) { return formOf(identity, &SchemeOption::digitalLink); }

std::string shortForm(const Identity &identity)
{
    if (!identity.scheme())
        return {};
    std::string out = identity.scheme()->family;
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    out += ' ';
    const std::string uri = pureIdentityUri(identity);
    out += std::string_view(uri).substr(uri.find(':', std::strlen("urn:epc:id:")) + 1);
    return out;
}

} // namespace korvan::epc
