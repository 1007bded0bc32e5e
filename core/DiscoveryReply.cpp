#include "core/DiscoveryReply.h"

#include <array>

namespace {
// Only ASCII letters change: every byte of a multi-byte UTF-8 character is
// 0x80 or above, so such characters pass through intact.
void LowerAscii(std::string &text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}
} // namespace

std::optional<DiscoveryReply> ParseDiscoveryReply(std::string_view datagram)
{
    if (datagram.size() > kMaxReplySize)
        return std::nullopt;
    std::string text(datagram.substr(0, datagram.find('\0')));
    LowerAscii(text);
    if (!text.starts_with("from"))
        return std::nullopt;

    // Every single space ends a field, so two spaces in a row give an empty
    // field; the last field present keeps the rest of the text (line ends included).
    std::array<std::string_view, 4> fields;
    std::string_view rest = text;
    for (std::string_view &field : fields) {
        const std::size_t space = rest.find(' ');
        field = rest.substr(0, space);
        if (space == std::string_view::npos)
            break;
        rest.remove_prefix(space + 1);
    }
    const std::string_view label = fields[3];
    const std::size_t colon = label.find(':');
    const std::string_view serial = colon == std::string_view::npos ? label : label.substr(colon + 1);
    return DiscoveryReply{std::string(fields[1]), std::string(fields[2]), std::string(serial)};
}
