// Every "+" and "++" scheme, thousands of random valid values: an element
// string (the identifier's AIs, then with the data toggle further AIs of
// every encoding Table F names, alphanumeric ones in every character mix)
// with every filter value and a hostname for "++" encodes, and decodes to the
// same scheme, filter, data toggle, element string and hostname.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "epc/Characters.h"
#include "epc/Decode.h"
#include "epc/Encode.h"

using namespace korvan::epc;

namespace {

// Draws random values for each "+" scheme, encodes them, decodes the hex and compares the parts.
// RandomValues makes the value of a single AI, randomCase joins such values into an element string
// the encoder should accept, and the test makes the round trip. Filter and data toggle follow the
// index and repeat after 16 values, so 1000 values give each pair of them at least 62 turns. The
// random numbers come from one generator with a fixed seed, shared by the schemes in turn.
constexpr int kValuesPerScheme = 1000;

// The AIs whose value starts with a GS1 key ending in its check digit.
std::size_t checkedDigits(std::string_view ai)
{
    // The number counts the check digit itself, so it is also that digit's place in the value,
    // counted from 1. Characters may follow it, as the piece and total do in 8006.
    for (const auto &[key, digits] : std::initializer_list<std::pair<std::string_view, std::size_t>>{{"00", 18},
                                                                                                     {"01", 14},
                                                                                                     {"02", 14},
                                                                                                     {"253", 13},
                                                                                                     {"255", 13},
                                                                                                     {"402", 17},
                                                                                                     {"410", 13},
                                                                                                     {"411", 13},
                                                                                                     {"412", 13},
                                                                                                     {"413", 13},
                                                                                                     {"414", 13},
                                                                                                     {"415", 13},
                                                                                                     {"416", 13},
                                                                                                     {"417", 13},
                                                                                                     {"8003", 14},
                                                                                                     {"8006", 14},
                                                                                                     {"8017", 18},
                                                                                                     {"8018", 18}})
        if (key == ai)
            return digits;
    // 0 tells value() that there is no check digit to set.
    return 0;
}

class RandomValues {
public:
    // Gives 0 to n - 1. n must not be 0: n - 1 would wrap round to the largest unsigned number.
    unsigned below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(random_); }

    std::string value(const AiFormat &format)
    {
        // AI 8010 has a character set of its own, without lower-case letters, so the flag is
        // passed down to alphanumeric().
        const bool cpi = std::strcmp(format.ai, "8010") == 0;
        std::string text = component(format.first, true, cpi) + component(format.second, false, cpi);
        // Replaces the last random digit of the key by the right check digit, since the encoder
        // refuses a wrong one. For AI 01 the first 13 digits are kept and the 14th is computed:
        // 8061414112345 gets 8. The text must be at least that long.
        if (const std::size_t digits = checkedDigits(format.ai); digits != 0)
            text[digits - 1] = gs1CheckDigit(text.substr(0, digits - 1));
        return text;
    }

    std::string hostname()
    {
        static const std::vector<std::string> kEndings = {".com", ".org", ".co.uk", ".de", ".tech", ".example", ""};
        // The first character is a letter or digit, because a hostname such as -example.com is
        // refused. Capitals are drawn too, and the test expects them back unchanged.
        std::string name = characters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 1);
        name += characters("abcdefghijklmnopqrstuvwxyz0123456789.-", below(30));
        return (below(2) ? "www." : "") + name + kEndings[below(kEndings.size())];
    }

private:
    std::string characters(std::string_view alphabet, std::size_t length)
    {
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text += alphabet[below(static_cast<unsigned>(alphabet.size()))];
        return text;
    }

    std::string digits(std::size_t length) { return characters("0123456789", length); }

    // The characters of one of the variable-length encodings, so that each of them comes round.
    std::string alphanumeric(std::size_t length, bool cpi)
    {
        // Built once, by asking the codec's own allowedIn about each printable character, so the
        // set cannot drift from what String7 accepts.
        static const std::string kGs1 = [] {
            std::string set;
            for (char c = 0x21; c < 0x7F; ++c)
                if (allowedIn(FieldKind::String7, c))
                    set += c;
            return set;
        }();
        static const std::vector<std::string> kMixes = {
            "0123456789",
            "0123456789ABCDEF",
            "0123456789abcdef",
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_",
            "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.:",
            kGs1};
        static const std::vector<std::string> kCpiMixes = {"0123456789", "0123456789ABCDEF",
                                                           "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-",
                                                           "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-#/"};
        const std::vector<std::string> &mixes = cpi ? kCpiMixes : kMixes;
        // Picks a set first and then the characters. Drawing from the full set alone would hardly
        // ever give a long value of digits only.
        return characters(mixes[below(static_cast<unsigned>(mixes.size()))], length);
    }

    std::string date()
    {
        const unsigned month = 1 + below(12);
        // The day runs from 00 to 31 and is not matched to the month, so values such as 250600 and
        // 250231 occur and have to survive the round trip.
        const unsigned day = below(32);
        return digits(2) + (month < 10 ? "0" : "") + std::to_string(month) + (day < 10 ? "0" : "") +
               std::to_string(day);
    }

    std::string component(const AiComponent &component, bool first, bool cpi)
    {
        // The first component needs at least one character, while the second may be empty. With a
        // maximum of 20 the lengths are 1 to 20 for the first and 0 to 20 for the second.
        const unsigned least = first ? 1 : 0;
        switch (component.encoding) {
        case AiEncoding::None:
            return {};
        case AiEncoding::FixedNumeric:
        case AiEncoding::FixedBitNumeric:
            return digits(component.chars);
        case AiEncoding::VariableAlphanumeric:
            return alphanumeric(least + below(component.maxChars + 1u - least), cpi);
        case AiEncoding::VariableNumeric:
            return digits(least + below(component.maxChars + 1u - least));
        case AiEncoding::DelimitedNumeric: {
            // Starts with digits, because the encoder refuses a value like (8004)ABC. With a
            // maximum of 30 this gives 4 to 29 digits.
            const std::size_t numeric = 4 + below(component.maxChars - 4u);
            // About half of the values stay digits only. The others get as many further characters
            // as still fit: after 10 digits of at most 30, 0 to 20 of them.
            const std::size_t rest = below(2) ? 0 : below(static_cast<unsigned>(component.maxChars - numeric) + 1);
            return digits(numeric) + alphanumeric(rest, cpi);
        }
        case AiEncoding::Date:
            return date();
        case AiEncoding::DateTime: {
            const unsigned hour = below(24);
            const unsigned minute = below(60);
            return date() + (hour < 10 ? "0" : "") + std::to_string(hour) + (minute < 10 ? "0" : "") +
                   std::to_string(minute);
        }
        case AiEncoding::DateOrRange:
            // Six digits for one date, twelve for a range. The second date may lie before the
            // first.
            return below(2) ? date() : date() + date();
        case AiEncoding::SingleBit:
            return digits(1).substr(0, 1) < "5" ? "0" : "1";
        case AiEncoding::CountryCode:
            return characters("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 2);
        case AiEncoding::MinusSign:
            return below(2) ? "-" : "";
        case AiEncoding::SequenceIndicator:
            return digits(1) + "/" + digits(1);
        // No value is made for this encoding; writable() keeps such AIs from being chosen as
        // further ones.
        case AiEncoding::VariablePrecisionDateTime:
            break;
        }
        return {};
    }

    // The fixed seed makes a failure repeat on the next run of the same build. The engine's
    // sequence is set by the C++ standard, but how the distribution maps it is left to the
    // library, so another platform may draw other values.
    std::mt19937_64 random_{20261216};
};

// What may follow an identifier (no AI 00: its number reads as the padding after the AIs).
bool writable(const AiFormat &format)
{
    // The variable-precision date and time belongs to AI 8008, which the encoder refuses.
    return format.first.encoding != AiEncoding::VariablePrecisionDateTime && std::strcmp(format.ai, "00") != 0;
}

// The input of one round trip, which is also what decoding must give back.
struct Case {
    std::string elements;
    std::string hostname;
    int filter;
    bool furtherAis;
};

Case randomCase(const Scheme &scheme, int index, RandomValues &random)
{
    const PlusLayout &layout = *scheme.plus;
    // The filter is the remainder by 8 and further AIs come in every second block of eight. Index
    // 13 gives filter 5, and 13 / 8 = 1 is odd, so it has further AIs.
    Case made{{}, layout.hostname ? random.hostname() : "", index % 8, index / 8 % 2 == 1};
    // The AIs already written. The encoder refuses an AI that is given twice.
    std::vector<std::string> used;
    const auto add = [&](const char *ai, const AiFormat &format) {
        made.elements += "(" + std::string(ai) + ")" + random.value(format);
        used.emplace_back(ai);
    };
    // Looks the AI up in kAiFormats. An AI without an entry would get an empty format, so the
    // identifiers' AIs must be listed there.
    const auto formatOf = [](std::string_view ai) {
        for (const AiFormat &format : kAiFormats)
            if (ai == format.ai)
                return format;
        return AiFormat{};
    };
    // The order matters: the test compares element strings as text, so the AIs are written as
    // elementString() gives them, identifier first, then the date, then the further ones.
    for (const PlusField &field : layout.fields)
        add(field.ai, formatOf(field.ai));
    // Only some layouts have dates; such a scheme needs one of them, and any of its list will do.
    if (!layout.dates.empty()) {
        const PlusField &date = layout.dates[random.below(static_cast<unsigned>(layout.dates.size()))];
        // The format is put together here with the Date encoding, for which component() draws six
        // digits YYMMDD without looking at the numbers.
        add(date.ai, AiFormat{date.ai, {AiEncoding::Date, 6, 16, 0, 0}, {}});
    }
    // Adds one to three AIs. The loop header has no step: the count goes down only when an AI is
    // accepted, and a rejected draw is simply repeated.
    for (unsigned further = made.furtherAis ? 1 + random.below(3) : 0; further > 0;) {
        const AiFormat &format = kAiFormats[random.below(static_cast<unsigned>(kAiFormats.size()))];
        if (!writable(format) || std::find(used.begin(), used.end(), format.ai) != used.end())
            continue;
        add(format.ai, format);
        --further;
    }
    return made;
}

TEST(EpcPlusRoundTrip, EverySchemeFilterAndEncoding)
{
    // One generator serves all schemes, so a change in the draws for one scheme changes the values
    // of those after it.
    RandomValues random;
    for (const Scheme &scheme : kSchemes) {
        if (!scheme.plus)
            continue;
        int failures = 0;
        int tooLong = 0;
        // Stops a scheme after five failures, so a fault that hits each value does not flood the
        // log.
        for (int i = 0; i < kValuesPerScheme && failures < 5; ++i) {
            const Case made = randomCase(scheme, i, random);
            const Encoded encoded = encodeElementString(scheme.name, made.elements, made.filter, 0, made.hostname);
            // Recognised by the message text, so the encoder's wording is part of this test. Such
            // values are counted and skipped.
            if (encoded.error.find("longer than 496") != std::string::npos) { // the EPC bank's limit, not a fault
                ++tooLong;
                continue;
            }
            const auto bytes = parseHex(encoded.hex);
            // Four hex digits make a 16-bit word. 24 digits give 6 words and the PC word 0x3000,
            // with the toggle bit clear, which limits the decoder to exactly what was encoded.
            const auto words = static_cast<std::uint16_t>(encoded.hex.size() / 4);
            const Identity identity =
                decodeEpc(bytes ? *bytes : std::vector<std::uint8_t>(), static_cast<std::uint16_t>(words << 11));
            // The checks run from left to right and stop at the first that fails, so fields are
            // read only once the scheme is known to be right. Schemes are compared by address: the
            // decoder has to return a pointer into kSchemes.
            bool same = encoded.ok() && identity.scheme() == &scheme && identity.filter() == made.filter &&
                        elementString(identity) == made.elements &&
                        identity.fieldText(1) == (made.furtherAis ? "1" : "0") &&
                        digitalLink(identity).starts_with("https://" +
                                                          (made.hostname.empty() ? "id.gs1.org" : made.hostname) + "/");
            if (!same) {
                ++failures;
                ADD_FAILURE() << scheme.name << " " << made.elements << " " << made.hostname << " -> " << encoded.hex
                              << encoded.error << " -> " << elementString(identity) << " " << digitalLink(identity);
            }
        }
        // Without this limit the test could pass while skipping nearly all values; fewer than 250
        // of 1000 may be too long.
        EXPECT_LT(tooLong, kValuesPerScheme / 4) << scheme.name << ": too few values fit an EPC bank";
    }
}

} // namespace
