/*
 * Decides which characters each kind of string field accepts, maps 6-bit codes to characters and
 * back, handles percent escapes and computes check digits. The functions share only constant
 * tables, so calls need no order. Those that take an output string append to it and never clear it
 * first.
 */
#include "epc/Characters.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace korvan::epc {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

// GS1's character set of application identifier values (82 characters).
bool inGs1Set(char c)
{
    // strchr also finds the terminating NUL of its string, so '\0' is ruled out by hand; otherwise
    // it would count as a member of the set.
    return isDigit(c) || isUpper(c) || (c >= 'a' && c <= 'z') || (c != '\0' && std::strchr("!\"%&'()*+,-./:;<=>?_", c));
}

constexpr char kHex[] = "0123456789ABCDEF";

void appendPercent(std::string &out, char c)
{
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

// Values of hex digits by character; -1 for the rest.
constexpr auto kHexValues = [] {
    std::array<std::int8_t, 256> values{};
    for (auto &value : values)
        value = -1;
    for (int i = 0; i < 10; ++i)
        values['0' + i] = static_cast<std::int8_t>(i);
    for (int i = 0; i < 6; ++i) {
        values['A' + i] = static_cast<std::int8_t>(10 + i);
        values['a' + i] = static_cast<std::int8_t>(10 + i);
    }
    return values;
}();

} // namespace

// The cast keeps the index in 0 to 255 where char is signed; a byte from 0x80 up would otherwise
// index before the table.
int hexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

bool allowedIn(FieldKind kind, char c)
{
    switch (kind) {
    case FieldKind::String7:
        return inGs1Set(c);
    case FieldKind::String6:
    case FieldKind::String6Terminated:
        return isDigit(c) || isUpper(c) || c == '-' || c == '/' || c == '#';
    case FieldKind::String8:
        return isDigit(c) || isUpper(c);
    case FieldKind::Integer:
        return isDigit(c);
    }
    return false;
}

// Codes below 0x20 move up to the letters: 1 becomes 0x41, 'A', while 0x30 stays '0'. Code 0
// becomes '@', which allowedIn refuses.
char sixBitCharacter(unsigned code) { return static_cast<char>(code >= 0x20 ? code : code + 0x40); }

// Characters outside 0x20 to 0x5F share codes with others: 'a' gives 0x21, the code of '!'. Check
// allowedIn before relying on the result.
unsigned sixBitCode(char c) { return static_cast<unsigned char>(c) & 0x3Fu; }

void appendUrnEscaped(std::string &out, std::string_view text)
{
    for (const char c : text) {
        if (std::strchr("\"%&/<>?#", c) && c != '\0')
            appendPercent(out, c);
        else
            out += c;
    }
}

void appendUrlEscaped(std::string &out, std::string_view text)
{
    for (const char c : text) {
        if (isDigit(c) || isUpper(c) || (c >= 'a' && c <= 'z') || c == '"' || c == '.' || c == '_' || c == '-')
            out += c;
        else
            appendPercent(out, c);
    }
}

// On failure, out keeps whatever was appended before the broken escape.
bool unescape(std::string_view text, std::string &out)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// Weights 3 and 1 alternate from the rightmost digit, so the length of the run does not matter.
// For 8061414112345 the sum is 102, and 10 - 2 gives '8'.
char gs1CheckDigit(std::string_view digits)
{
    int sum = 0;
    int weight = 3;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (!isDigit(*it))
            continue;
        sum += (*it - '0') * weight;
        weight = 4 - weight;
    }
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten.
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

} // namespace korvan::epc
