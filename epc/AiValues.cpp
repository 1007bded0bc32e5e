/*
 * Translates the values of GS1 Application Identifiers (AIs) between text and a tag's bits. An
 * AiFormat, found by aiFormat or readAiNumber, describes a value as two components, which
 * readAiValue and writeAiValue pass in turn to readComponent and writeComponent. Reader and writer
 * of an encoding must agree on every bit, since the next field starts where the last one ended. A
 * failed read gives false or null, a failed write the end of an error sentence, where empty means
 * success. Bits or characters passed on before a failure stay there, so the caller has to discard
 * them.
 */
#include "epc/AiValues.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "epc/Characters.h"

namespace korvan::epc {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view text) { return std::all_of(text.begin(), text.end(), isDigit); }

// Digits as one integer of `count` bits, kept to exactly `digits` digits
// (leading zeros too). Values of up to 90 digits need more than 64 bits: the
// integer is gathered in base 10^9.
bool readDigits(BitReader &bits, unsigned count, unsigned digits, IdentityBuilder &builder)
{
    constexpr std::uint32_t kBase = 1000000000;
    if (bits.remaining() < count)
        return false;
    // No digits may only come with no bits; otherwise the bits would be left unread and shift what
    // follows.
    if (digits == 0) // an empty second component
        return count == 0;
    std::array<std::uint32_t, 12> limbs{}; // least significant first
    std::size_t used = 1;
    for (unsigned left = count; left > 0;) {
        // With 16 bits a step, a limb below 10^9 shifted left and added to the carry stays far
        // below 2^64.
        const unsigned take = std::min(left, 16u);
        std::uint64_t carry = bits.read(take);
        left -= take;
        for (std::size_t i = 0; i < used; ++i) {
            const std::uint64_t value = (static_cast<std::uint64_t>(limbs[i]) << take) + carry;
            limbs[i] = static_cast<std::uint32_t>(value % kBase);
            carry = value / kBase;
        }
        if (carry != 0) {
            // Twelve limbs hold 108 decimal digits; a larger number is refused instead of losing
            // its top.
            if (used == limbs.size())
                return false;
            limbs[used++] = static_cast<std::uint32_t>(carry);
        }
    }
    std::array<char, 12 * 9> text;
    std::size_t length = 0;
    for (std::size_t i = used; i-- > 0;)
        for (std::uint32_t scale = kBase / 10; scale > 0; scale /= 10)
            text[length++] = static_cast<char>('0' + limbs[i] / scale % 10);
    // Each limb gives nine digits, so the text starts with filler zeros. The last digit is kept
    // even if it is 0, so that zero still has one digit.
    std::size_t first = 0;
    while (first + 1 < length && text[first] == '0')
        ++first;
    // A bit field can hold more than its digits allow: 20 bits reach 1048575, so for six digits
    // 1000000 is refused here, while 42 is filled up to 000042.
    if (length - first > digits)
        return false;
    for (std::size_t i = length - first; i < digits; ++i)
        if (!builder.append('0'))
            return false;
    for (std::size_t i = first; i < length; ++i)
        if (!builder.append(text[i]))
            return false;
    return true;
}

// Decimal digits as one integer of `count` bits (at most 384).
void writeDigits(BitWriter &bits, std::string_view digits, unsigned count)
{
    // Each digit multiplies the number so far by ten and adds itself. The text must hold digits
    // only, which callers check, and count must be wide enough for the number, because higher bits
    // are dropped without a sign.
    std::array<std::uint32_t, 12> limbs{}; // base 2^32, least significant first
    for (const char c : digits) {
        std::uint64_t carry = static_cast<std::uint64_t>(c - '0');
        for (std::uint32_t &limb : limbs) {
            const std::uint64_t value = static_cast<std::uint64_t>(limb) * 10 + carry;
            limb = static_cast<std::uint32_t>(value);
            carry = value >> 32;
        }
    }
    // Highest bit first, with zeros in front: "12" in 7 bits is written as 0001100.
    for (unsigned i = count; i-- > 0;)
        bits.write(i / 32 < limbs.size() ? (limbs[i / 32] >> (i % 32)) & 1u : 0u, 1);
}

// The variable-length alphanumeric encodings by their 3-bit indicator: the
// characters a code stands for, in code order (integer and URN Code 40 are
// handled apart).
constexpr unsigned kInteger = 0;
constexpr unsigned kAscii = 4;
constexpr unsigned kCode40 = 5;
// The index is the indicator stored on the tag and a character's position is its code, so neither
// the order of the rows nor that of the characters may change. The explicit length of 40 in the
// last row is needed because the text begins with a zero character, which would otherwise end it.
constexpr std::array<std::string_view, 6> kAlphabets = {
    "0123456789",
    "0123456789ABCDEF",
    "0123456789abcdef",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_",
    "", // 7-bit ASCII, the GS1 set
    // URN Code 40: code 0 pads the last group of three.
    std::string_view("\0ABCDEFGHIJKLMNOPQRSTUVWXYZ-.:0123456789", 40),
};
// Zero for integer and URN Code 40, which pack several characters into one number and have no
// width per character.
constexpr std::array<unsigned, 6> kBitsPerChar = {0, 4, 4, 6, 7, 0};

bool inAlphabet(unsigned encoding, char c)
{
    if (encoding == kAscii) // GS1's set, and CPI's '#' beyond it
        return allowedIn(FieldKind::String7, c) || c == '#';
    // The zero character has to be excluded by hand: it is found in the Code 40 row, where it is
    // padding and never part of a value.
    return c != '\0' && kAlphabets[encoding].find(c) != std::string_view::npos;
}

// The bits that the characters of a value take in total, looked up by length; a length beyond the
// table's row gives 0.
unsigned variableBits(unsigned encoding, std::size_t length)
{
    const std::span<const std::uint16_t> row = kVariableBits[encoding];
    return length < row.size() ? row[length] : 0;
}

// Reads groups of 16 bits, each holding three codes c1, c2, c3 as 1600*c1 + 40*c2 + c3 + 1. For
// "AB" the codes are 1, 2 and the pad 0, so the group is 1681; taking off 1 and dividing gives
// them back. The caller has already made sure that the bits are there.
bool readCode40(BitReader &bits, unsigned length, IdentityBuilder &builder)
{
    for (unsigned done = 0; done < length;) {
        const auto group = static_cast<unsigned>(bits.read(16));
        // Zero is no group, and subtracting 1 from it would wrap around; 64000 is the largest that
        // three codes can make.
        if (group == 0 || group > 40 * 40 * 40)
            return false;
        const unsigned codes[3] = {(group - 1) / 1600, (group - 1) / 40 % 40, (group - 1) % 40};
        for (const unsigned code : codes) {
            // The first length codes must be characters and the rest of the last group pads. A pad
            // inside the value or a character after it is refused, so the stored length and the
            // groups have to agree.
            const bool inValue = done++ < length;
            if (inValue != (code != 0) || (inValue && !builder.append(kAlphabets[kCode40][code])))
                return false;
        }
    }
    return true;
}

void writeCode40(BitWriter &bits, std::string_view text)
{
    for (std::size_t at = 0; at < text.size(); at += 3) {
        unsigned group = 0;
        // Positions past the end count as code 0, the pad. The search must find every character,
        // which holds because tightestEncoding picks this encoding only for text that fits it.
        for (std::size_t i = at; i < at + 3; ++i)
            group = group * 40 + (i < text.size() ? static_cast<unsigned>(kAlphabets[kCode40].find(text[i])) : 0u);
        bits.write(group + 1, 16);
    }
}

// Encoding indicator, length indicator, then the characters.
bool readAlphanumeric(BitReader &bits, const AiComponent &component, unsigned minimum, IdentityBuilder &builder)
{
    if (bits.remaining() < 3u + component.lengthBits)
        return false;
    const auto encoding = static_cast<unsigned>(bits.read(3));
    const auto length = static_cast<unsigned>(bits.read(component.lengthBits));
    // The indicator has three bits, so 6 and 7 can occur but name no row; this check has to come
    // before the tables are indexed with it.
    if (encoding >= kAlphabets.size() || length < minimum || length > component.maxChars)
        return false;
    const unsigned count = variableBits(encoding, length);
    // A count of 0 for a value that is not empty means the table has no size for that length.
    if ((length > 0 && count == 0) || bits.remaining() < count)
        return false;
    if (encoding == kInteger)
        return readDigits(bits, count, length, builder);
    if (encoding == kCode40)
        return readCode40(bits, length, builder);
    for (unsigned i = 0; i < length; ++i) {
        const auto code = static_cast<unsigned>(bits.read(kBitsPerChar[encoding]));
        // The other rows have a character for every code: 16 for 4 bits, 64 for 6 bits. Only 7-bit
        // ASCII can give one outside its set, which the next check refuses.
        const char c = encoding == kAscii ? static_cast<char>(code) : kAlphabets[encoding][code];
        if (!inAlphabet(encoding, c) || !builder.append(c))
            return false;
    }
    // The table's count can be larger than the characters need; skipping the difference puts the
    // reader at the start of the next field.
    bits.skip(count - length * kBitsPerChar[encoding]);
    return true;
}

// The encoding that takes the fewest bits for these characters (the lower indicator on a tie).
unsigned tightestEncoding(std::string_view text)
{
    // ASCII is the fallback when no smaller set holds all characters. It takes whatever checkValue
    // lets through, and that check runs before any value is written.
    unsigned best = kAscii;
    for (unsigned encoding = 0; encoding < kAlphabets.size(); ++encoding) {
        const bool fits = std::all_of(text.begin(), text.end(), [&](char c) { return inAlphabet(encoding, c); });
        if (fits && variableBits(encoding, text.size()) < variableBits(best, text.size()))
            best = encoding;
    }
    return best;
}

std::string writeAlphanumeric(BitWriter &bits, const AiComponent &component, std::string_view text)
{
    if (text.size() > component.maxChars)
        return "has " + std::to_string(text.size()) + " characters, more than " + std::to_string(component.maxChars);
    // The order of indicator, length, characters and filler is the one readAlphanumeric expects.
    const unsigned encoding = tightestEncoding(text);
    const unsigned count = variableBits(encoding, text.size());
    bits.write(encoding, 3);
    bits.write(text.size(), component.lengthBits);
    if (encoding == kInteger)
        writeDigits(bits, text, count);
    else if (encoding == kCode40)
        writeCode40(bits, text);
    else
        for (const char c : text)
            bits.write(encoding == kAscii ? static_cast<unsigned char>(c) : kAlphabets[encoding].find(c),
                       kBitsPerChar[encoding]);
    // Fills up to the table's count with zeros, which the reader skips. Integer and Code 40 count
    // as having filled it themselves, so their filler is 0 bits wide.
    bits.write(0, count - (encoding == kInteger || encoding == kCode40 ? count : text.size() * kBitsPerChar[encoding]));
    return {};
}

// Digits of 4 bits up to 1111 (the end) or 1110 (an alphanumeric rest follows).
bool readDelimited(BitReader &bits, const AiComponent &component, IdentityBuilder &builder)
{
    // "12" is stored as the nibbles 1, 2, F, and "12A" as 1, 2, E followed by "A" as an
    // alphanumeric value. At least one digit must come before either mark.
    for (unsigned digits = 0; bits.remaining() >= 4; ++digits) {
        const auto nibble = static_cast<unsigned>(bits.read(4));
        if (nibble == 0xF)
            return digits > 0;
        if (nibble == 0xE && digits > 0) {
            // The digits already read count towards the limit: with at most 20 characters and 3
            // digits, the rest may have 17. If the digits have used it up, no length from 1
            // upwards fits and the read fails.
            const AiComponent rest{AiEncoding::VariableAlphanumeric, 0, 0, component.lengthBits,
                                   static_cast<std::uint8_t>(component.maxChars - digits)};
            return readAlphanumeric(bits, rest, 1, builder);
        }
        if (nibble > 9 || digits == component.maxChars || !builder.append(static_cast<char>('0' + nibble)))
            return false;
    }
    // The bits ran out before an end mark, so the value is incomplete.
    return false;
}

std::string writeDelimited(BitWriter &bits, const AiComponent &component, std::string_view text)
{
    // Checking the whole length first also keeps the subtraction for the rest below from going
    // under zero.
    if (text.size() > component.maxChars)
        return "has " + std::to_string(text.size()) + " characters, more than " + std::to_string(component.maxChars);
    // Only the leading digits take the short form; "12A34" is split into "12" and "A34", and the
    // later digits belong to the alphanumeric part.
    const std::size_t digits = std::find_if_not(text.begin(), text.end(), isDigit) - text.begin();
    if (digits == 0)
        return "must start with digits";
    for (std::size_t i = 0; i < digits; ++i)
        bits.write(static_cast<unsigned>(text[i] - '0'), 4);
    if (digits == text.size()) {
        bits.write(0xF, 4);
        return {};
    }
    bits.write(0xE, 4);
    const AiComponent rest{AiEncoding::VariableAlphanumeric, 0, 0, component.lengthBits,
                           static_cast<std::uint8_t>(component.maxChars - digits)};
    return writeAlphanumeric(bits, rest, text.substr(digits));
}

// The value must be below 100; 7 gives "07", so dates and times keep their fixed width.
bool appendTwoDigits(unsigned value, IdentityBuilder &builder)
{
    return builder.append(static_cast<char>('0' + value / 10)) && builder.append(static_cast<char>('0' + value % 10));
}

// Year, month (01-12) and day (00: none given) in 7, 4 and 5 bits.
bool readDate(BitReader &bits, IdentityBuilder &builder)
{
    if (bits.remaining() < 16)
        return false;
    const auto year = static_cast<unsigned>(bits.read(7));
    const auto month = static_cast<unsigned>(bits.read(4));
    const auto day = static_cast<unsigned>(bits.read(5));
    // Seven bits reach 127 and four bits 15, so year and month need a check; five bits cannot
    // exceed 31, so the day needs none.
    return year <= 99 && month >= 1 && month <= 12 && appendTwoDigits(year, builder) &&
           appendTwoDigits(month, builder) && appendTwoDigits(day, builder);
}

std::string writeDate(BitWriter &bits, std::string_view text)
{
    // All checks come before the first write, so a refused date adds no bits. "261215" is written
    // as 0011010, 1100 and 01111.
    if (text.size() != 6 || !allDigits(text))
        return "must be a date YYMMDD";
    const unsigned month = static_cast<unsigned>((text[2] - '0') * 10 + (text[3] - '0'));
    const unsigned day = static_cast<unsigned>((text[4] - '0') * 10 + (text[5] - '0'));
    if (month < 1 || month > 12 || day > 31)
        return "must be a date YYMMDD (month 01-12, day 00-31)";
    bits.write(static_cast<unsigned>((text[0] - '0') * 10 + (text[1] - '0')), 7);
    bits.write(month, 4);
    bits.write(day, 5);
    return {};
}

bool readTime(BitReader &bits, IdentityBuilder &builder)
{
    if (bits.remaining() < 11)
        return false;
    const auto hour = static_cast<unsigned>(bits.read(5));
    const auto minute = static_cast<unsigned>(bits.read(6));
    // Five bits could give hour 31 and six bits minute 63, so both are checked.
    return hour <= 23 && minute <= 59 && appendTwoDigits(hour, builder) && appendTwoDigits(minute, builder);
}

std::string writeTime(BitWriter &bits, std::string_view text)
{
    // Takes for granted that the text is four digits; the DateTime case of writeComponent checks
    // all ten characters before it calls this.
    const unsigned hour = static_cast<unsigned>((text[0] - '0') * 10 + (text[1] - '0'));
    const unsigned minute = static_cast<unsigned>((text[2] - '0') * 10 + (text[3] - '0'));
    if (hour > 23 || minute > 59)
        return "must end in a time hhmm (hour 00-23, minute 00-59)";
    bits.write(hour, 5);
    bits.write(minute, 6);
    return {};
}

bool readCharacters(BitReader &bits, std::size_t count, unsigned width, std::string_view alphabet,
                    IdentityBuilder &builder)
{
    if (bits.remaining() < count * width)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        // The code is a position in the alphabet. Codes beyond its end, such as 10 to 15 for a
        // digit in 4 bits or 26 to 63 for a capital in 6, are refused.
        const auto code = static_cast<std::size_t>(bits.read(width));
        if (code >= alphabet.size() || !builder.append(alphabet[code]))
            return false;
    }
    return true;
}

constexpr std::string_view kCapitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kDigits = "0123456789";

// With first set, a variable-length component must hold at least one character; a second component
// may be empty, as its length field then says 0.
bool readComponent(BitReader &bits, const AiComponent &component, bool first, IdentityBuilder &builder)
{
    switch (component.encoding) {
    case AiEncoding::None:
        return true;
    case AiEncoding::FixedNumeric:
        return readCharacters(bits, component.chars, 4, kDigits, builder);
    case AiEncoding::FixedBitNumeric:
        return readDigits(bits, component.bits, component.chars, builder);
    case AiEncoding::VariableAlphanumeric:
        return readAlphanumeric(bits, component, first ? 1 : 0, builder);
    case AiEncoding::VariableNumeric: {
        if (bits.remaining() < component.lengthBits)
            return false;
        const auto length = static_cast<unsigned>(bits.read(component.lengthBits));
        if (length > component.maxChars || (first && length == 0))
            return false;
        return readDigits(bits, variableBits(kInteger, length), length, builder);
    }
    case AiEncoding::DelimitedNumeric:
        return readDelimited(bits, component, builder);
    case AiEncoding::Date:
        return readDate(bits, builder);
    case AiEncoding::DateTime:
        return readDate(bits, builder) && readTime(bits, builder);
    case AiEncoding::DateOrRange: {
        if (bits.remaining() < 1)
            return false;
        // One leading bit tells whether a second date follows, so a single date takes 17 bits and
        // a range 33.
        const bool range = bits.read(1) != 0;
        return readDate(bits, builder) && (!range || readDate(bits, builder));
    }
    case AiEncoding::SingleBit:
        return readCharacters(bits, 1, 1, "01", builder);
    case AiEncoding::CountryCode:
        return readCharacters(bits, 2, 6, kCapitals, builder);
    case AiEncoding::MinusSign:
        // A 0 bit means no sign and adds no text, which is still a successful read.
        return bits.remaining() >= 1 && (bits.read(1) == 0 || builder.append('-'));
    case AiEncoding::SequenceIndicator:
        // The tag stores only the two digits; the slash is put back here, so 2 and 5 read as
        // "2/5".
        return readCharacters(bits, 1, 4, kDigits, builder) && builder.append('/') &&
               readCharacters(bits, 1, 4, kDigits, builder);
    case AiEncoding::VariablePrecisionDateTime:
        return false; // not supported: see writeComponent
    }
    return false;
}

std::string writeDigitsOnly(BitWriter &bits, std::string_view text, std::size_t length, unsigned count)
{
    if (text.size() != length || !allDigits(text))
        return "must be " + std::to_string(length) + " digits";
    writeDigits(bits, text, count);
    return {};
}

// The error texts have no subject, because writeAiValue puts the AI in front. An error can come
// after some bits have been written, for instance when the date of a DateTime is good but its time
// is not.
std::string writeComponent(BitWriter &bits, const AiComponent &component, std::string_view text)
{
    switch (component.encoding) {
    case AiEncoding::None:
        return text.empty() ? std::string() : "has characters after its value";
    case AiEncoding::FixedNumeric:
        if (text.size() != component.chars || !allDigits(text))
            return "must be " + std::to_string(component.chars) + " digits";
        for (const char c : text)
            bits.write(static_cast<unsigned>(c - '0'), 4);
        return {};
    case AiEncoding::FixedBitNumeric:
        return writeDigitsOnly(bits, text, component.chars, component.bits);
    case AiEncoding::VariableAlphanumeric:
        return writeAlphanumeric(bits, component, text);
    case AiEncoding::VariableNumeric:
        if (text.size() > component.maxChars || !allDigits(text))
            return "must be up to " + std::to_string(component.maxChars) + " digits";
        // The length has to be stored because the integer loses leading zeros: "007" and "7" are
        // the same number, and only the length tells them apart.
        bits.write(text.size(), component.lengthBits);
        writeDigits(bits, text, variableBits(kInteger, text.size()));
        return {};
    case AiEncoding::DelimitedNumeric:
        return writeDelimited(bits, component, text);
    case AiEncoding::Date:
        return writeDate(bits, text);
    case AiEncoding::DateTime:
        if (text.size() != 10 || !allDigits(text))
            return "must be a date and time YYMMDDhhmm";
        if (std::string error = writeDate(bits, text.substr(0, 6)); !error.empty())
            return error;
        return writeTime(bits, text.substr(6));
    case AiEncoding::DateOrRange: {
        if (text.size() != 6 && text.size() != 12)
            return "must be a date YYMMDD or two, YYMMDDYYMMDD";
        bits.write(text.size() == 12 ? 1 : 0, 1);
        std::string error = writeDate(bits, text.substr(0, 6));
        // The second date is written only if the first one was accepted; otherwise the first error
        // is returned.
        return error.empty() && text.size() == 12 ? writeDate(bits, text.substr(6)) : error;
    }
    case AiEncoding::SingleBit:
        if (text != "0" && text != "1")
            return "must be 0 or 1";
        bits.write(text == "1" ? 1 : 0, 1);
        return {};
    case AiEncoding::CountryCode:
        if (text.size() != 2 || kCapitals.find(text[0]) == std::string_view::npos ||
            kCapitals.find(text[1]) == std::string_view::npos)
            return "must be a country code of two capitals";
        // A letter's position is its code, so "DE" is written as 3 and 4.
        bits.write(kCapitals.find(text[0]), 6);
        bits.write(kCapitals.find(text[1]), 6);
        return {};
    case AiEncoding::MinusSign:
        if (!text.empty() && text != "-")
            return "may end only in a minus sign";
        bits.write(text.empty() ? 0 : 1, 1);
        return {};
    case AiEncoding::SequenceIndicator:
        if (text.size() != 3 || !isDigit(text[0]) || text[1] != '/' || !isDigit(text[2]))
            return "must read n/m with one digit each";
        bits.write(static_cast<unsigned>(text[0] - '0'), 4);
        bits.write(static_cast<unsigned>(text[2] - '0'), 4);
        return {};
    case AiEncoding::VariablePrecisionDateTime:
        break;
    }
    return "has an encoding (variable-precision date and time) that this program does not write";
}

// The characters of the fixed first component of a two-component value.
std::size_t firstComponentLength(const AiFormat &format, std::string_view value)
{
    const bool fixed =
        format.first.encoding == AiEncoding::FixedNumeric || format.first.encoding == AiEncoding::FixedBitNumeric;
    // A split is made only where the first part has a fixed size: with 13 characters, a value of
    // 16 gives 13 and 3. The smaller of the two sizes is taken so that a short value does not make
    // substr throw; the component's own length check then reports it.
    return fixed && format.second.encoding != AiEncoding::None ? std::min<std::size_t>(format.first.chars, value.size())
                                                               : value.size();
}

// The AIs whose value starts with a GS1 key ending in a check digit: the key's digits.
std::size_t checkedDigits(std::string_view ai)
{
    struct Checked {
        std::string_view ai;
        std::size_t digits;
    };
    // The count includes the check digit, which is the last of the digits; an AI that is not
    // listed gives 0, and checkValue then skips this test.
    static constexpr Checked kChecked[] = {{"00", 18},   {"01", 14},   {"02", 14},  {"253", 13}, {"255", 13},
                                           {"402", 17},  {"410", 13},  {"411", 13}, {"412", 13}, {"413", 13},
                                           {"414", 13},  {"415", 13},  {"416", 13}, {"417", 13}, {"8003", 14},
                                           {"8006", 14}, {"8017", 18}, {"8018", 18}};
    for (const Checked &checked : kChecked)
        if (checked.ai == ai)
            return checked.digits;
    return 0;
}

// Whether a value's characters and check digit are right for its AI (CPI takes GS1's smaller set).
std::string checkValue(std::string_view ai, std::string_view value)
{
    const FieldKind set = ai == "8010" ? FieldKind::String6 : FieldKind::String7;
    for (const char c : value)
        if (!allowedIn(set, c))
            return "holds the character '" + std::string(1, c) + "', which this AI does not take";
    const std::size_t digits = checkedDigits(ai);
    // Too few digits or other characters are passed over here and left to the component writer,
    // whose message fits better. For AI 01, 00000000000017 passes: by GS1's rule the 1 counts
    // three times, and 7 is missing to 10.
    if (digits != 0 && value.size() >= digits && allDigits(value.substr(0, digits)) &&
        gs1CheckDigit(value.substr(0, digits - 1)) != value[digits - 1])
        return "has a wrong check digit: it should be " + std::string(1, gs1CheckDigit(value.substr(0, digits - 1)));
    return {};
}

} // namespace

std::string bracketed(std::string_view ai)
{
    std::string text = "(";
    text += ai;
    text += ')';
    return text;
}

const AiFormat *aiFormat(std::string_view ai)
{
    // The binary search needs kAiFormats sorted by AI as text, where "253" comes before "30"; an
    // entry out of order could be missed. The result points into that table, or is null for an
    // unknown AI.
    const auto found = std::lower_bound(kAiFormats.begin(), kAiFormats.end(), ai,
                                        [](const AiFormat &format, std::string_view key) { return format.ai < key; });
    return found != kAiFormats.end() && found->ai == ai ? &*found : nullptr;
}

bool readAiValue(BitReader &bits, const AiFormat &format, IdentityBuilder &builder)
{
    // The builder may already hold earlier text, so the start is remembered and only this AI's
    // characters are checked. That check has to wait for both components, because only then is the
    // value complete.
    const std::uint16_t start = builder.used();
    return readComponent(bits, format.first, true, builder) && readComponent(bits, format.second, false, builder) &&
           checkValue(format.ai, builder.textSince(start)).empty();
}

std::string writeAiValue(BitWriter &bits, const AiFormat &format, std::string_view value)
{
    // Characters and check digit are tested before anything is written; a component's length and
    // form are tested only when its turn comes. A caller gets a full message such as "(11) must be
    // a date YYMMDD".
    std::string error = checkValue(format.ai, value);
    const std::size_t split = firstComponentLength(format, value);
    if (error.empty())
        error = writeComponent(bits, format.first, value.substr(0, split));
    if (error.empty())
        error = writeComponent(bits, format.second, value.substr(split));
    return error.empty() ? error : bracketed(format.ai) + " " + error;
}

const AiFormat *readAiNumber(BitReader &bits)
{
    if (bits.remaining() < 8)
        return nullptr;
    std::array<char, 4> digits;
    digits[0] = static_cast<char>('0' + bits.read(4));
    digits[1] = static_cast<char>('0' + bits.read(4));
    if (!isDigit(digits[0]) || !isDigit(digits[1]))
        return nullptr;
    // The first two digits decide how long the AI is: 80 begins four-digit AIs such as 8003, so
    // two more digits follow. The table must give 0 (no such AI) or 2 to 4, as digits has room for
    // four.
    const unsigned length = kAiKeyLengths[static_cast<std::size_t>((digits[0] - '0') * 10 + (digits[1] - '0'))];
    if (length == 0 || bits.remaining() < 4 * (length - 2u))
        return nullptr;
    for (unsigned i = 2; i < length; ++i) {
        digits[i] = static_cast<char>('0' + bits.read(4));
        // A nibble from 10 to 15 becomes a character after '9' and is caught here, as it is above
        // for the first two.
        if (!isDigit(digits[i]))
            return nullptr;
    }
    return aiFormat(std::string_view(digits.data(), length));
}

void writeAiNumber(BitWriter &bits, std::string_view ai)
{
    // The AI must be digits only, which is not checked here. No length is written, since
    // readAiNumber gets it from the first two digits; "01" becomes 0000 0001.
    for (const char c : ai)
        bits.write(static_cast<unsigned>(c - '0'), 4);
}

} // namespace korvan::epc
