// The "+" and "++" schemes: worked examples (their bits laid out by hand from
// the TDT scheme files and Tables B, E, F, K and the hostname table), what
// does not decode, and what the encoder refuses.
#include <gtest/gtest.h>

#include "epc/Decode.h"
#include "epc/Encode.h"

using namespace korvan::epc;

namespace {

// Decodes hex through decodeEpcHex, which parses and decodes in one call, and hands the result to
// the tests below. Each worked example is encoded from its element string to the expected hex, and
// that hex is decoded to the same element string, link and short form. The remaining tests cover
// the list of fields, the limit set by the PC word, input that must leave scheme() null, and the
// encoder's refusals. Hex that does not parse is reported as a failure, so a typing error in a
// table cannot pass for a malformed EPC.
Identity decodePlusHex(std::string_view hex, std::optional<std::uint16_t> pc = std::nullopt)
{
    const auto identity = decodeEpcHex(hex, pc);
    EXPECT_TRUE(identity) << hex;
    return identity.value_or(Identity());
}

// One EPC with its inputs and its outputs. elements and filter serve as both: they go into the
// encoder and must come back from the decoder.
struct PlusExample {
    const char *scheme;
    const char *elements;
    int filter;
    // Empty for a scheme that carries no hostname; the link then starts with id.gs1.org.
    const char *hostname;
    const char *hex;
    const char *digitalLink;
    const char *shortForm;
};

// The zeros at the end fill up the last 16-bit word. The first row uses 8 + 4 + 56 + 8 + 14 = 90
// bits, so it is padded to 96, which is 24 hex digits.
const PlusExample kPlusExamples[] = {
    // F7, toggle 0, filter 3, GTIN in 4-bit digits, serial: integer (000), 4 characters (00100), 6789 in 14 bits.
    {"sgtin+", "(01)80614141123458(21)6789", 3, "", "F7380614141123458046A140",
     "https://id.gs1.org/01/80614141123458/21/6789", "SGTIN+ 80614141123458.6789"},
    // The same with (10) after the data toggle: 0001 0000, upper-case hex (001), 3 characters, ABC.
    {"sgtin+", "(01)80614141123458(21)6789(10)ABC", 1, "", "F7980614141123458046A14408EAF000",
     "https://id.gs1.org/01/80614141123458/10/ABC/21/6789", "SGTIN+ 80614141123458.6789"},
    // The hostname in codes (1), 8 of them: e x a m p l e .com.
    {"sgtin++", "(01)80614141123458(21)6789", 3, "example.com", "FD380614141123458046A16465F1876F0D996D80",
     "https://example.com/01/80614141123458/21/6789", "SGTIN++ 80614141123458.6789"},
    {"sscc+", "(00)106141412345678908", 2, "", "F92106141412345678908000", "https://id.gs1.org/00/106141412345678908",
     "SSCC+ 106141412345678908"},
    // Further AIs: a date (7, 4, 5 bits) and a fixed-bit-length number (6 digits in 20 bits).
    {"sscc+", "(00)106141412345678908(17)250630(3103)001250", 0, "", "F981061414123456789081732DE3103004E2",
     "https://id.gs1.org/00/106141412345678908?17=250630&3103=001250", "SSCC+ 106141412345678908"},
    // Date type 0100 (expiry), the date, then GTIN and serial.
    {"dsgtin+", "(01)80614141123458(21)6789(17)250630", 2, "", "FB2432DE80614141123458046A14",
     "https://id.gs1.org/01/80614141123458/21/6789?17=250630", "DSGTIN+ 80614141123458.6789.250630"},
    // Digits up to the delimiter 1110, then URN Code 40 (101), 6 characters in two groups of three.
    {"giai+", "(8004)0614141ABC-12", 0, "", "FA00614141EA60694ADB9000", "https://id.gs1.org/8004/0614141ABC-12",
     "GIAI+ 0614141ABC-12"},
};

class PlusExamples : public ::testing::TestWithParam<PlusExample> {};

TEST_P(PlusExamples, EncodeAndDecodeToEveryForm)
{
    const PlusExample &example = GetParam();
    // The company prefix length is 0 because these schemes store the key's digits whole and need
    // no partition.
    const Encoded encoded = encodeElementString(example.scheme, example.elements, example.filter, 0, example.hostname);
    EXPECT_EQ(encoded.error, "");
    EXPECT_EQ(encoded.hex, example.hex);
    // Decodes the table's hex and not encoded.hex, so decoding is checked even when encoding went
    // wrong.
    const Identity identity = decodePlusHex(example.hex);
    ASSERT_NE(identity.scheme(), nullptr);
    EXPECT_STREQ(identity.scheme()->name, example.scheme);
    EXPECT_EQ(identity.filter(), example.filter);
    EXPECT_EQ(elementString(identity), example.elements);
    EXPECT_EQ(digitalLink(identity), example.digitalLink);
    // The short form follows the order of the element string, not of the bits: the DSGTIN+ row
    // ends in .250630 although its date comes before the GTIN in the hex.
    EXPECT_EQ(shortForm(identity), example.shortForm);
    EXPECT_EQ(pureIdentityUri(identity), ""); // the "+" files define no URIs
    EXPECT_EQ(tagUri(identity), "");
}

INSTANTIATE_TEST_SUITE_P(Tdt, PlusExamples, ::testing::ValuesIn(kPlusExamples));

TEST(EpcPlusDecode, FieldsByNameAndAi)
{
    const Identity identity = decodePlusHex("FD980614141123458046A16465F1876F0D996D8811D5E000");
    ASSERT_NE(identity.scheme(), nullptr);
    // Name, text and AI of each field in order. The filter is listed before the data toggle,
    // although in the bits the toggle comes first: the 9 after the header is 1 001, toggle 1 and
    // filter 1. A further AI has its number as its name, as "10" here.
    const std::vector<std::tuple<std::string, std::string, const char *>> expected = {
        {"filter", "1", nullptr}, {"dataToggle", "1", nullptr},         {"gtin", "80614141123458", "01"},
        {"serial", "6789", "21"}, {"hostname", "example.com", nullptr}, {"10", "ABC", "10"}};
    // ASSERT, because the loop reads a field for each expected entry.
    ASSERT_EQ(identity.fieldCount(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(identity.fieldName(i), std::get<0>(expected[i]));
        EXPECT_EQ(identity.fieldText(i), std::get<1>(expected[i]));
        // A null AI is turned into "" on both sides, so a field without an AI matches its nullptr
        // entry.
        EXPECT_STREQ(identity.fieldAi(i) ? identity.fieldAi(i) : "",
                     std::get<2>(expected[i]) ? std::get<2>(expected[i]) : "");
    }
}

// The PC word's length is in its top five bits, hence the shift by 11. GTIN and serial end at bit
// 90. Six words leave 6 bits after them, fewer than the 8 that the two digits of an AI take; five
// words end at bit 80, inside the serial.
TEST(EpcPlusDecode, ThePcWordsLengthEndsTheEpc)
{
    const char *hex = "F7980614141123458046A14408EAF000"; // SGTIN+ with (10)ABC, 8 words
    EXPECT_EQ(elementString(decodePlusHex(hex, 8 << 11)), "(01)80614141123458(21)6789(10)ABC");
    EXPECT_EQ(elementString(decodePlusHex(hex, 6 << 11)), "(01)80614141123458(21)6789"); // no room for an AI
    EXPECT_EQ(decodePlusHex(hex, 5 << 11).scheme(), nullptr);                            // the serial cut short
}

TEST(EpcPlusDecode, WhatIsMalformedIsNotGs1)
{
    // Two rows in bits: the date 33BE is 0011001 1101 11110, which reads year 25, month 13, day
    // 30. The byte 1F in place of 04 is 000 11111, a length of 31 where a serial may have 20
    // characters.
    const std::pair<const char *, const char *> kMalformed[] = {
        {"F7380614141123458046A1", "the serial cut short"},
        {"F738A614141123458046A140", "a GTIN digit of 1010"},
        {"F7380614141123459046A140", "a wrong GTIN check digit"},
        {"F7380614141123458E46A140", "encoding indicator 111"},
        {"F73806141411234581F6A140", "a serial of 31 characters"},
        {"F7980614141123458046A142300000", "AI 230, which no EPC carries"},
        {"FB2433BE80614141123458046A14", "month 13"},
        {"FD380614141123458046A16465F1876F0D99", "the hostname cut short"},
        {"F7", "the header alone"},
    };
    for (const auto &[hex, why] : kMalformed)
        EXPECT_EQ(decodePlusHex(hex).scheme(), nullptr) << hex << ": " << why;
}

TEST(EpcPlusEncode, RefusalsSayWhy)
{
    // Used twice in one row: even at three bits a character, 180 characters take 540 bits, over
    // the 496 that the PC word's five-bit length can express (31 words of 16 bits).
    const std::string kLong(90, 'x');
    struct Refusal {
        const char *scheme;
        // A std::string and not a pointer, because one row joins its text at run time and a
        // pointer into that temporary would dangle.
        std::string elements;
        int filter;
        const char *hostname;
        // A part of the message that must occur in it, not the whole text.
        const char *reason;
    };
    const Refusal kRefusals[] = {
        {"sgtin+", "(01)80614141123459(21)6789", 3, "", "(01) has a wrong check digit: it should be 8"},
        {"sgtin+", "(01)80614141123458(21)67 89", 3, "", "(21) holds the character ' '"},
        {"cpi+", "(8010)0614141ab(8011)1", 3, "", "(8010) holds the character 'a'"},
        {"sgtin+", "(01)80614141123458(21)123456789012345678901", 3, "", "(21) has 21 characters, more than 20"},
        {"sgtin+", "(230)x(01)80614141123458(21)6789", 3, "", "(230) is not an AI that an EPC can carry"},
        {"sgtin+", "(01)80614141123458", 3, "", "sgtin+ needs the element (21)"},
        {"dsgtin+", "(01)80614141123458(21)6789", 3, "", "dsgtin+ needs one of the dates (11), (13), (15)"},
        {"sgtin+", "(01)80614141123458(21)6789(17)251301", 3, "", "(17) must be a date YYMMDD"},
        {"sgtin+", "(01)80614141123458(21)6789(10)A(10)B", 3, "", "(10) is given twice"},
        {"sgtin+", "(01)80614141123458(21)6789(8008)2501011230", 3, "", "(8008) has an encoding"},
        {"giai+", "(8004)ABC", 3, "", "(8004) must start with digits"},
        {"sgtin+", "(01)80614141123458(21)6789(91)" + kLong + "(92)" + kLong, 3, "", "longer than 496"},
        {"sgtin+", "(01)80614141123458(21)6789", 8, "", "sgtin+ filter must be 0 to 7, not 8"},
        {"sgtin++", "(01)80614141123458(21)6789", 3, "", "sgtin++ needs the hostname of its Digital Link"},
        {"sgtin+", "(01)80614141123458(21)6789", 3, "example.com", "sgtin+ carries no hostname"},
        {"sgtin++", "(01)80614141123458(21)6789", 3, "-example.com", "the hostname '-example.com' must be"},
        {"sgtin+", "01)80614141123458", 3, "", "an element string reads (AI)value(AI)value"},
    };
    for (const Refusal &refusal : kRefusals) {
        const Encoded encoded =
            encodeElementString(refusal.scheme, refusal.elements, refusal.filter, 0, refusal.hostname);
        EXPECT_EQ(encoded.hex, "") << refusal.elements;
        EXPECT_NE(encoded.error.find(refusal.reason), std::string::npos) << encoded.error;
    }
}

TEST(EpcPlusEncode, TheEncodeDialogsCallIgnoresTheCompanyPrefixLength)
{
    // The length 7 must change nothing: the hex is that of the first worked example, which was
    // encoded with 0.
    EXPECT_EQ(encodeElementString("sgtin+", "(01)80614141123458(21)6789", 3, 7).hex, "F7380614141123458046A140");
}

} // namespace
