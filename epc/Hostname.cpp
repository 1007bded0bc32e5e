/*
 * Converts a hostname to and from its bits in a "++" scheme. Writing validates the name, finds its
 * cheapest split into table pieces and uses that split only if it beats plain 7-bit characters.
 * Reading expands characters or codes into the IdentityBuilder and validates the result by the
 * same rule. Both directions share the code tables, in which the lowest codes select a domain
 * table and the others stand for a piece directly.
 */
#include "epc/Hostname.h"

#include <array>
#include <vector>

#include "epc/Tables.h"

namespace korvan::epc {

namespace {

// Also the largest number that the 6-bit count can hold.
constexpr std::size_t kMaxLength = 63;
constexpr unsigned kCodeBits = 7;
// A table prefix of 7 bits and an index of 7 bits. writeHostname also uses this size to tell which
// pieces have an index.
constexpr unsigned kDomainBits = 14;

bool isHostnameCharacter(char c, bool first)
{
    const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return alphanumeric || (!first && (c == '.' || c == '-'));
}

bool isHostname(std::string_view text)
{
    if (text.empty() || text.size() > kMaxLength)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!isHostnameCharacter(text[i], i == 0))
            return false;
    return true;
}

// The text a code stands for; for a domain table's prefix, the next 7 bits pick the domain.
const char *readCode(BitReader &bits)
{
    if (bits.remaining() < kCodeBits)
        return nullptr;
    const auto code = static_cast<std::size_t>(bits.read(kCodeBits));
    // A code below the number of domain tables is a prefix. Other codes run up to 127, so
    // kHostnameCodes must have an entry for each; a null one marks a code without text.
    if (code >= kHostnameDomains.size())
        return kHostnameCodes[code];
    if (bits.remaining() < kCodeBits)
        return nullptr;
    const std::span<const char *const> domains = kHostnameDomains[code];
    const auto index = static_cast<std::size_t>(bits.read(kCodeBits));
    return index < domains.size() ? domains[index] : nullptr;
}

struct Piece {
    unsigned bits;
    unsigned code;  // the 7-bit code, or the domain table's prefix
    unsigned index; // a domain's place in its table
    std::size_t length;
};

// The piece's length when the text starts with it, else 0.
std::size_t matchLength(std::string_view text, const char *piece)
{
    std::size_t length = 0;
    for (; piece[length] != '\0'; ++length)
        if (length >= text.size() || text[length] != piece[length])
            return 0;
    return length;
}

// The pieces that the text at `at` starts with.
template <typename Visit> void piecesAt(std::string_view text, std::size_t at, Visit visit)
{
    const std::string_view rest = text.substr(at);
    // Starts past the codes that serve as table prefixes, and skips null entries.
    for (std::size_t code = kHostnameDomains.size(); code < kHostnameCodes.size(); ++code)
        if (const std::size_t length = kHostnameCodes[code] ? matchLength(rest, kHostnameCodes[code]) : 0)
            visit(Piece{kCodeBits, static_cast<unsigned>(code), 0, length});
    for (std::size_t table = 0; table < kHostnameDomains.size(); ++table)
        for (std::size_t index = 0; index < kHostnameDomains[table].size(); ++index)
            if (const std::size_t length = matchLength(rest, kHostnameDomains[table][index]))
                visit(Piece{kDomainBits, static_cast<unsigned>(table), static_cast<unsigned>(index), length});
}

// The fewest bits of codes for the text, found over every prefix.
std::vector<Piece> shortestPieces(std::string_view text)
{
    // Marks a position that no sequence of pieces reaches.
    constexpr unsigned kNone = ~0u;
    std::vector<unsigned> cost(text.size() + 1, kNone);
    std::vector<Piece> last(text.size() + 1);
    cost[0] = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Pieces have at least one character, so costs flow forward and cost[at] is final when the
        // loop gets here.
        if (cost[at] == kNone)
            continue;
        piecesAt(text, at, [&](const Piece &piece) {
            const std::size_t end = at + piece.length;
            if (cost[at] + piece.bits < cost[end]) {
                cost[end] = cost[at] + piece.bits;
                last[end] = piece;
            }
        });
    }
    std::vector<Piece> pieces;
    // Walks back from the end through the last piece of each best split, inserting at the front to
    // restore reading order. If the end was not reached, the result is empty.
    for (std::size_t end = text.size(); end > 0 && cost[end] != kNone; end -= last[end].length)
        pieces.insert(pieces.begin(), last[end]);
    return pieces;
}

} // namespace

bool readHostname(BitReader &bits, IdentityBuilder &builder)
{
    if (bits.remaining() < 7)
        return false;
    const bool coded = bits.read(1) != 0;
    const auto count = static_cast<std::size_t>(bits.read(6));
    // Remembers where the hostname begins, so the final check sees just these characters.
    const std::uint16_t start = builder.used();
    for (std::size_t i = 0; i < count; ++i) {
        if (!coded) {
            if (bits.remaining() < kCodeBits || !builder.append(static_cast<char>(bits.read(kCodeBits))))
                return false;
            continue;
        }
        const char *piece = readCode(bits);
        if (piece == nullptr)
            return false;
        for (; *piece != '\0'; ++piece)
            if (!builder.append(*piece))
                return false;
    }
    // Checking the expanded text also rejects a count of 0 and codes that expand beyond 63
    // characters.
    return isHostname(builder.textSince(start));
}

std::string writeHostname(BitWriter &bits, std::string_view hostname)
{
    if (!isHostname(hostname))
        return "the hostname '" + std::string(hostname) +
               "' must be 1 to 63 letters, digits, dots and hyphens, starting with a letter or digit";
    const std::vector<Piece> pieces = shortestPieces(hostname);
    unsigned codedBits = 0;
    for (const Piece &piece : pieces)
        codedBits += piece.bits;
    // Plain text wins a tie: 11 characters cost 77 bits, so codes must need 76 or fewer. Since
    // coded text stays below 7 * 63 = 441 bits and a piece takes at least 7, there are at most 62
    // pieces, which fit the 6-bit count.
    if (pieces.empty() || codedBits >= kCodeBits * hostname.size()) {
        bits.write(0, 1);
        bits.write(hostname.size(), 6);
        for (const char c : hostname)
            bits.write(static_cast<unsigned char>(c), kCodeBits);
        return {};
    }
    bits.write(1, 1);
    bits.write(pieces.size(), 6);
    for (const Piece &piece : pieces) {
        bits.write(piece.code, kCodeBits);
        if (piece.bits == kDomainBits)
            bits.write(piece.index, kCodeBits);
    }
    return {};
}

} // namespace korvan::epc
