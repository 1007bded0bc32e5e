#pragma once
// LLRP binary encoding of whole messages (header: 3 reserved bits, 3-bit
// version, 10-bit type, 32-bit length, 32-bit message ID), TV parameters
// (1-byte type with the high bit set, fixed length) and TLV parameters
// (6 reserved bits, 10-bit type, 16-bit length).
//
// Decoding is strict: every length is checked against its container, nothing
// is read past the buffer, and a failure is a value, never an exception.
// Messages and TLV parameters the table does not know (vendor extensions) are
// kept as opaque elements by their length; Custom parameters and
// CUSTOM_MESSAGE decode as such.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "llrp/Element.h"

namespace korvan::llrp {

inline constexpr std::uint8_t kVersion = 1;   // LLRP 1.0.1
inline constexpr std::uint8_t kVersion11 = 2; // LLRP 1.1: the messages of 1.0.1 keep their shapes
inline constexpr std::size_t kHeaderSize = 10;

enum class ErrorCode : std::uint8_t {
    None,
    Truncated,          // fewer bytes than a header or than the message length says
    BadMessageLength,   // message length below the header size or not the frame's size
    UnsupportedVersion, // a version above the one accepted, or 0
    BadParameterLength, // a TLV length below 4 or past its container
    BadParameterType,   // a TLV parameter with a TV type number (below 128)
    UnknownTvParameter, // a TV type the table does not know: its length is unknown
    FieldOverrun,       // a field runs past the end of its element
    TooDeep,            // parameters nested deeper than any LLRP message needs
};

std::string_view describe(ErrorCode code);

struct Error {
    ErrorCode code = ErrorCode::None;
    std::size_t offset = 0;          // from the start of the message
    std::uint16_t parameterType = 0; // the parameter being decoded, 0 for the message itself

    explicit operator bool() const { return code != ErrorCode::None; }
};

struct Header {
    std::uint8_t version = 0;
    std::uint16_t type = 0;
    std::uint32_t length = 0;
    std::uint32_t messageId = 0;
};

// Reads the header at the start of bytes; false when there are fewer than 10.
bool readHeader(std::span<const std::uint8_t> bytes, Header &header);

struct Decoded {
    Element message; // empty on failure
    Header header;   // as read, so a reply can echo the message ID even on failure
    Error error;

    bool ok() const { return !error; }
};

// Decodes one whole message: the span must be exactly its bytes. Versions 1 up to
// `highestVersion` are accepted (a 1.1 frame decodes by the 1.0.1 table; its
// messages new in 1.1 are opaque).
Decoded decodeMessage(std::span<const std::uint8_t> frame, std::uint8_t highestVersion = kVersion);

// Encodes a message with its parameters in their stored order (see
// Element::add). Empty when the element cannot be encoded: not a message, a
// parameter longer than 65535 bytes, or an array longer than 65535 items.
std::vector<std::uint8_t> encodeMessage(const Element &message, std::uint8_t version = kVersion);

} // namespace korvan::llrp
