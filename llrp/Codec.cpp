/*
 * Translates between LLRP frames and Element trees, driven by the field lists of the element
 * definitions. Decoding checks the header, then walks fields and sub-parameters recursively, each
 * within the span of its container, and keeps the first error. Encoding walks the tree in the same
 * order and appends to one buffer, filling in each length once the body behind it is written. Both
 * directions share the table of fixed field widths, so a field type changed in one must be changed
 * in the other.
 */
#include "llrp/Codec.h"

#include "llrp/Bits.h"

namespace korvan::llrp {

namespace {

constexpr std::size_t kTlvHeaderSize = 4;
constexpr std::size_t kMaxParameterLength = 0xFFFF;
constexpr int kMaxDepth = 16; // LLRP nests about 7 levels deep

// Zero means that the width is not fixed by the type alone or does not fit a number; readField and
// writeField then handle the type in their own switch.
unsigned fixedBits(FieldType type)
{
    switch (type) {
    case FieldType::U1:
        return 1;
    case FieldType::U2:
        return 2;
    case FieldType::U8:
    case FieldType::S8:
        return 8;
    case FieldType::U16:
    case FieldType::S16:
        return 16;
    case FieldType::U32:
        return 32;
    case FieldType::U64:
        return 64;
    default:
        return 0;
    }
}

// Flipping the sign bit and subtracting it again carries it into all higher bits. For 8 bits, 0xC4
// becomes 0x44, and minus 0x80 that is -60 in 64-bit two's complement; 0x44 becomes 0xC4 and comes
// back as 0x44.
std::uint64_t signExtend(std::uint64_t value, unsigned bits)
{
    const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
    return (value ^ sign) - sign;
}

// ---- decoding ----

class Decoder {
public:
    explicit Decoder(std::span<const std::uint8_t> message) : message_(message) {}

    Error error;

    // Decodes the fields and sub-parameters of an element whose bytes (after
    // its header) are body.
    void decodeBody(Element &element, std::span<const std::uint8_t> body, int depth)
    {
        BitReader reader(body);
        auto &values = element.mutableFields();
        const auto &fields = element.definition()->fields;
        for (std::size_t i = 0; i < fields.size() && reader.ok(); ++i)
            readField(reader, fields[i], values[i]);
        // The reader stays failed after an overrun, so one check covers all fields. The offset
        // reported is the start of the body, not of the field that ran over.
        if (!reader.ok())
            return fail(ErrorCode::FieldOverrun, body, parameterTypeOf(element));
        // Whatever the fields leave over is parameters, starting at the next whole byte.
        decodeParameters(element, body.subspan(reader.bytePosition()), depth);
    }

private:
    static void readField(BitReader &reader, const FieldDef &field, FieldValue &value)
    {
        if (const unsigned bits = fixedBits(field.type)) {
            value.number = reader.bits(bits);
            if (field.type == FieldType::S8 || field.type == FieldType::S16)
                value.number = signExtend(value.number, bits);
            return;
        }
        switch (field.type) {
        case FieldType::Reserved:
            reader.bits(field.bitCount);
            return;
        case FieldType::U96:
            assign(value.bytes, reader.bytes(12));
            return;
        case FieldType::U1v:
            value.bitCount = static_cast<std::uint16_t>(reader.bits(16));
            // The count is in bits and the data fills whole bytes: 12 bits take 2 bytes.
            assign(value.bytes, reader.bytes((value.bitCount + 7u) / 8u));
            return;
        case FieldType::U8v:
        case FieldType::Utf8v:
            assign(value.bytes, reader.bytes(reader.bits(16)));
            return;
        case FieldType::U16v:
        case FieldType::U32v: {
            const unsigned itemBits = field.type == FieldType::U16v ? 16 : 32;
            // At most 65535 items; a count past the end fails the reader.
            value.items.resize(reader.bits(16));
            // After an overrun the remaining items read as zero, and decodeBody reports the
            // failure.
            for (auto &item : value.items)
                item = static_cast<std::uint32_t>(reader.bits(itemBits));
            return;
        }
        case FieldType::BytesToEnd:
            // Takes everything left, so no sub-parameters can follow such a field.
            assign(value.bytes, reader.rest());
            return;
        default:
            return;
        }
    }

    static std::uint16_t parameterTypeOf(const Element &element) { return element.isMessage() ? 0 : element.type(); }

    static void assign(std::vector<std::uint8_t> &to, std::span<const std::uint8_t> from)
    {
        to.assign(from.begin(), from.end());
    }

    void decodeParameters(Element &parent, std::span<const std::uint8_t> bytes, int depth)
    {
        // The limit bounds the recursion on nested input. An element at the limit may still exist
        // as long as nothing follows its fields.
        if (!bytes.empty() && depth >= kMaxDepth)
            return fail(ErrorCode::TooDeep, bytes, parameterTypeOf(parent));
        std::size_t at = 0;
        while (at < bytes.size() && !error) {
            const auto rest = bytes.subspan(at);
            // The high bit of the first byte tells the two encodings apart. Both calls return at
            // least 1, even on failure, so the loop always advances.
            const std::size_t used = (rest[0] & 0x80) ? decodeTv(parent, rest, depth) : decodeTlv(parent, rest, depth);
            at += used;
        }
    }

    std::size_t decodeTv(Element &parent, std::span<const std::uint8_t> bytes, int depth)
    {
        const std::uint16_t type = bytes[0] & 0x7F;
        const ElementDef *def = findParameter(type);
        // A TV parameter carries no length of its own, so without a table entry there is no way to
        // find where the next one starts.
        if (!def || def->tvLength == 0)
            return stop(ErrorCode::UnknownTvParameter, bytes, type);
        if (def->tvLength > bytes.size())
            return stop(ErrorCode::FieldOverrun, bytes, type);
        Element &child = parent.append(Element::parameter(type));
        // The table length counts the type byte too, hence one less for the body. The child
        // reference holds during the call because decoding the child appends to the child, not to
        // its parent.
        decodeBody(child, bytes.subspan(1, def->tvLength - 1u), depth + 1);
        return def->tvLength;
    }

    std::size_t decodeTlv(Element &parent, std::span<const std::uint8_t> bytes, int depth)
    {
        if (bytes.size() < kTlvHeaderSize)
            return stop(ErrorCode::BadParameterLength, bytes, 0);
        // The mask drops the six reserved bits, which are accepted with any value.
        const std::uint16_t type = getU16(bytes, 0) & 0x3FF;
        const std::size_t length = getU16(bytes, 2);
        // The length includes the 4-byte header. A smaller one would make the body size below wrap
        // around, and a larger one would reach past the container.
        if (length < kTlvHeaderSize || length > bytes.size())
            return stop(ErrorCode::BadParameterLength, bytes, type);
        if (type <= kMaxTvType)
            return stop(ErrorCode::BadParameterType, bytes, type);
        const auto body = bytes.subspan(kTlvHeaderSize, length - kTlvHeaderSize);
        const ElementDef *def = findParameter(type);
        // The length is known even when the type is not, so the body is kept as raw bytes and
        // decoding goes on behind it.
        if (!def)
            parent.append(Element::opaque(type, false, body));
        else
            decodeBody(parent.append(Element::parameter(type)), body, depth + 1);
        return length;
    }

    void fail(ErrorCode code, std::span<const std::uint8_t> at, std::uint16_t parameterType)
    {
        // The first error is kept, so an enclosing element cannot replace the more exact one from
        // inside it.
        if (error)
            return;
        error.code = code;
        // Every span passed in is cut from the message, which makes the pointer difference a valid
        // offset.
        error.offset = static_cast<std::size_t>(at.data() - message_.data());
        error.parameterType = parameterType;
    }

    // Fails and consumes the rest of the container.
    std::size_t stop(ErrorCode code, std::span<const std::uint8_t> at, std::uint16_t parameterType)
    {
        fail(code, at, parameterType);
        // Returning the full size ends the loop of the current container; the loops further out
        // end on the error.
        return at.size();
    }

    std::span<const std::uint8_t> message_;
};

// ---- encoding ----

class Encoder {
public:
    explicit Encoder(std::vector<std::uint8_t> &out) : out_(out) {}

    bool failed = false;

    void encodeBody(const Element &element)
    {
        // An opaque element has no field list to go by, so its bytes go out as they were kept.
        if (element.isOpaque()) {
            out_.insert(out_.end(), element.opaqueBody().begin(), element.opaqueBody().end());
            return;
        }
        BitWriter writer(out_);
        const auto &fields = element.definition()->fields;
        const auto values = element.fieldValues();
        for (std::size_t i = 0; i < fields.size(); ++i)
            writeField(writer, fields[i], values[i]);
        for (const Element &child : element.children())
            encodeParameter(child);
    }

private:
    void writeField(BitWriter &writer, const FieldDef &field, const FieldValue &value)
    {
        // The writer takes just the low bits, so a sign-extended S8 of -60 goes out as 0xC4 again.
        if (const unsigned bits = fixedBits(field.type))
            return writer.bits(value.number, bits);
        switch (field.type) {
        case FieldType::Reserved:
            return writer.bits(0, field.bitCount);
        case FieldType::U96:
            return writeBytes(writer, value.bytes, 12);
        case FieldType::U1v:
            writer.bits(value.bitCount, 16);
            // The bit count decides the size: with 12 bits, 2 bytes are written, and bytes stored
            // beyond them are left out.
            return writeBytes(writer, value.bytes, (value.bitCount + 7u) / 8u);
        case FieldType::U8v:
        case FieldType::Utf8v:
            writeCount(writer, value.bytes.size());
            return writer.bytes(value.bytes);
        case FieldType::U16v:
        case FieldType::U32v:
            writeCount(writer, value.items.size());
            for (const std::uint32_t item : value.items)
                writer.bits(item, field.type == FieldType::U16v ? 16 : 32);
            return;
        case FieldType::BytesToEnd:
            return writer.bytes(value.bytes);
        default:
            return;
        }
    }

    // Exactly size bytes: a shorter value is padded with zeros.
    static void writeBytes(BitWriter &writer, const std::vector<std::uint8_t> &bytes, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i)
            writer.bits(i < bytes.size() ? bytes[i] : 0, 8);
    }

    void writeCount(BitWriter &writer, std::size_t count)
    {
        // A count that does not fit is written cut to 16 bits, but the flag stays set and
        // encodeMessage then drops the whole output.
        failed |= count > 0xFFFF;
        writer.bits(count, 16);
    }

    void encodeParameter(const Element &parameter)
    {
        const ElementDef *def = parameter.definition();
        // TV parameters get a single type byte and no length, as the decoder takes their length
        // from the table. An element without a definition goes out as TLV.
        if (def && def->tvLength != 0) {
            out_.push_back(static_cast<std::uint8_t>(0x80 | parameter.type()));
            return encodeBody(parameter);
        }
        // Kept as an index because writing the body may reallocate the buffer.
        const std::size_t start = out_.size();
        out_.resize(start + kTlvHeaderSize);
        putU16(out_, start, parameter.type() & 0x3FF);
        encodeBody(parameter);
        // Counts the header and all nested parameters, whose own lengths are already filled in by
        // now.
        const std::size_t length = out_.size() - start;
        failed |= length > kMaxParameterLength;
        putU16(out_, start + 2, static_cast<std::uint16_t>(length));
    }

    std::vector<std::uint8_t> &out_;
};

} // namespace

std::string_view describe(ErrorCode code)
{
    switch (code) {
    case ErrorCode::None:
        return "no error";
    case ErrorCode::Truncated:
        return "message shorter than its header or its length";
    case ErrorCode::BadMessageLength:
        return "message length does not match the message";
    case ErrorCode::UnsupportedVersion:
        return "unsupported LLRP version";
    case ErrorCode::BadParameterLength:
        return "parameter length outside its container";
    case ErrorCode::BadParameterType:
        return "TLV parameter with a TV type number";
    case ErrorCode::UnknownTvParameter:
        return "unknown TV parameter";
    case ErrorCode::FieldOverrun:
        return "field runs past the end of its parameter";
    case ErrorCode::TooDeep:
        return "parameters nested too deep";
    }
    // Reached just for a value outside the enumerators.
    return "unknown error";
}

bool readHeader(std::span<const std::uint8_t> bytes, Header &header)
{
    if (bytes.size() < kHeaderSize)
        return false;
    const std::uint16_t first = getU16(bytes, 0);
    // With a first word of 0x043D the version is 1 and the type 0x3D; the top three bits are
    // ignored.
    header.version = static_cast<std::uint8_t>((first >> 10) & 0x7);
    header.type = first & 0x3FF;
    header.length = getU32(bytes, 2);
    header.messageId = getU32(bytes, 6);
    return true;
}

Decoded decodeMessage(std::span<const std::uint8_t> frame, std::uint8_t highestVersion)
{
    Decoded result;
    // Here the header keeps its zeros, so there is no message ID to echo; on the later errors it
    // is filled in.
    if (!readHeader(frame, result.header)) {
        result.error.code = ErrorCode::Truncated;
        return result;
    }
    const Header &header = result.header;
    if (header.length < kHeaderSize || header.length > frame.size()) {
        // A length below 10 contradicts itself, while one above the frame size means that bytes
        // are lacking: length 20 in a 15-byte frame is Truncated.
        result.error.code = header.length < kHeaderSize ? ErrorCode::BadMessageLength : ErrorCode::Truncated;
        return result;
    }
    // Just a frame with surplus bytes is left to catch, such as 20 bytes for a length of 15.
    if (header.length != frame.size()) {
        result.error.code = ErrorCode::BadMessageLength;
        return result;
    }
    if (header.version < kVersion || header.version > highestVersion) {
        result.error.code = ErrorCode::UnsupportedVersion;
        return result;
    }
    const auto body = frame.subspan(kHeaderSize);
    // An unknown type is no error. The body is kept raw, and the ID is set separately because the
    // opaque element is made without one.
    if (!findMessage(header.type)) {
        result.message = Element::opaque(header.type, true, body);
        result.message.setMessageId(header.messageId);
        return result;
    }
    Element message = Element::message(header.type, header.messageId);
    Decoder decoder(frame);
    decoder.decodeBody(message, body, 0);
    result.error = decoder.error;
    // Decoding works on a local element, so a half-filled tree never reaches the caller.
    if (decoder.error)
        return result;
    result.message = std::move(message);
    return result;
}

std::vector<std::uint8_t> encodeMessage(const Element &message, std::uint8_t version)
{
    if (!message.isMessage())
        return {};
    // The length field stays zero until the body is written and its size known.
    std::vector<std::uint8_t> out(kHeaderSize);
    putU16(out, 0, static_cast<std::uint16_t>((version & 0x7) << 10 | (message.type() & 0x3FF)));
    putU32(out, 6, message.messageId());
    Encoder encoder(out);
    encoder.encodeBody(message);
    // Covers oversized arrays and parameters at any depth, and a message too long for its 32-bit
    // length field.
    if (encoder.failed || out.size() > 0xFFFFFFFFu)
        return {};
    putU32(out, 2, static_cast<std::uint32_t>(out.size()));
    return out;
}

} // namespace korvan::llrp
