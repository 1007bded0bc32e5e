// Decoding and encoding EPCs: GS1's worked examples, what is not GS1, and
// what cannot be encoded.
#include <gtest/gtest.h>

#include "epc/Decode.h"
#include "epc/Encode.h"

using namespace korvan::epc;

namespace {

// Turns hex text into an Identity through parseHex and decodeEpc, as the decode tests here do for
// their input. The worked examples run both ways: hex to an Identity and its texts, then the tag
// URI through encodeTagUri to the same hex. The other decode tests look at single fields and at
// input that must give a null scheme(). The encode tests compare both members of an Encoded: on
// success error is empty, on refusal hex is. pc stands for the tag's PC word and may be left out.
Identity decodeHex(std::string_view hex, std::optional<std::uint16_t> pc = std::nullopt)
{
    const auto bytes = parseHex(hex);
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and this
    // function has to return an Identity. Execution goes on after a failure, so an empty optional
    // must not be dereferenced below; an empty vector is decoded in its place.
    EXPECT_TRUE(bytes) << hex;
    return decodeEpc(bytes ? *bytes : std::vector<std::uint8_t>(), pc);
}

// One tag in five notations. hex and tagUri must convert into each other exactly; the other three
// are compared as output only. The filter shows in tagUri but not in pureUri:
// 3.0614141.812345.6789 against 0614141.812345.6789.
struct WorkedExample {
    const char *hex;
    const char *tagUri;
    const char *pureUri;
    // Empty, like digitalLink, where the row's scheme has no GS1 key, as with gid-96. In the first
    // row the 8 of item reference 812345 moves ahead of the company prefix and a check digit is
    // added: 8, 0614141, 12345, 8. A '/' stands as it is here, but as %2F in the URIs and the
    // link.
    const char *elementString;
    const char *digitalLink;
};

// The examples of GS1's Tag Data Standard and its Tag Data Translation files.
const WorkedExample kWorkedExamples[] = {
    {"3074257BF7194E4000001A85", "urn:epc:tag:sgtin-96:3.0614141.812345.6789", "urn:epc:id:sgtin:0614141.812345.6789",
     "(01)80614141123458(21)6789", "https://id.gs1.org/01/80614141123458/21/6789"},
    {"3674257BF6B7A659B2C2BF100000000000000000000000000000", "urn:epc:tag:sgtin-198:3.0614141.712345.32a%2Fb",
     "urn:epc:id:sgtin:0614141.712345.32a%2Fb", "(01)70614141123451(21)32a/b",
     "https://id.gs1.org/01/70614141123451/21/32a%2Fb"},
    {"3174257BF4499602D2000000", "urn:epc:tag:sscc-96:3.0614141.1234567890", "urn:epc:id:sscc:0614141.1234567890",
     "(00)106141412345678908", "https://id.gs1.org/00/106141412345678908"},
    {"3274257BF46072000000162E", "urn:epc:tag:sgln-96:3.0614141.12345.5678", "urn:epc:id:sgln:0614141.12345.5678",
     "(414)0614141123452(254)5678", "https://id.gs1.org/414/0614141123452/254/5678"},
    {"3374257BF40C0E400000162E", "urn:epc:tag:grai-96:3.0614141.12345.5678", "urn:epc:id:grai:0614141.12345.5678",
     "(8003)006141411234525678", "https://id.gs1.org/8003/006141411234525678"},
    {"3474257BF400000000BC614E", "urn:epc:tag:giai-96:3.0614141.12345678", "urn:epc:id:giai:0614141.12345678",
     "(8004)061414112345678", "https://id.gs1.org/8004/061414112345678"},
    {"2D74257BF4499602D2000000", "urn:epc:tag:gsrn-96:3.0614141.1234567890", "urn:epc:id:gsrn:0614141.1234567890",
     "(8018)061414112345678902", "https://id.gs1.org/8018/061414112345678902"},
    {"3F74257BF4607200000029B6", "urn:epc:tag:sgcn-96:3.0614141.12345.0678", "urn:epc:id:sgcn:0614141.12345.0678",
     "(255)06141411234520678", "https://id.gs1.org/255/06141411234520678"},
    {"4074257BF7194E40820000006A14", "urn:epc:tag:itip-110:3.0614141.812345.01.02.6789",
     "urn:epc:id:itip:0614141.812345.01.02.6789", "(8006)806141411234580102(21)6789",
     "https://id.gs1.org/8006/806141411234580102/21/6789"},
    {"35000000C000022000000038", "urn:epc:tag:gid-96:12.34.56", "urn:epc:id:gid:12.34.56", "", ""},
    {"3B0E0CF5E76C9047759AD00373DC7602E7200000", "urn:epc:tag:adi-var:3.35962.PQ7VZ4.M37GXB92",
     "urn:epc:id:adi:35962.PQ7VZ4.M37GXB92", "", ""},
    {"3D74257BF75411DEF6B4CC00000003039000", "urn:epc:tag:cpi-var:3.0614141.5PQ7%2FZ43.12345",
     "urn:epc:id:cpi:0614141.5PQ7%2FZ43.12345", "(8010)06141415PQ7/Z43(8011)12345",
     "https://id.gs1.org/8010/06141415PQ7%2FZ43/8011/12345"},
    {"2F320434147455900000162E", "urn:epc:tag:usdod-96:3.CAGEY.5678", "urn:epc:id:usdod:CAGEY.5678", "", ""},
};

class WorkedExamples : public ::testing::TestWithParam<WorkedExample> {};

TEST_P(WorkedExamples, DecodeToEveryFormAndEncodeBack)
{
    const WorkedExample &example = GetParam();
    const Identity identity = decodeHex(example.hex);
    // Ends this case when nothing was decoded, so that one cause does not show up as a failure of
    // each text below.
    ASSERT_NE(identity.scheme(), nullptr);
    EXPECT_EQ(tagUri(identity), example.tagUri);
    EXPECT_EQ(pureIdentityUri(identity), example.pureUri);
    EXPECT_EQ(elementString(identity), example.elementString);
    EXPECT_EQ(digitalLink(identity), example.digitalLink);
    // Encodes the row's own URI and not tagUri(identity), so the encoder's result does not depend
    // on what was decoded above. The hex is compared as text, so upper case and the zero padding
    // at the end count too.
    const Encoded encoded = encodeTagUri(example.tagUri);
    EXPECT_EQ(encoded.error, "");
    EXPECT_EQ(encoded.hex, example.hex);
}

INSTANTIATE_TEST_SUITE_P(Gs1, WorkedExamples, ::testing::ValuesIn(kWorkedExamples));

TEST(EpcDecode, FieldsFilterAndShortForm)
{
    // The second byte, 0x34, is 001 101 00 in bits: filter 1, partition 5, then the first two bits
    // of the company prefix. The worked example has 0x74 there, whose first three bits 011 make
    // filter 3.
    const Identity identity = decodeHex("3034257BF7194E4000001A85");
    // Must stay an ASSERT: the next line reads scheme()->name, which a null scheme would crash.
    ASSERT_NE(identity.scheme(), nullptr);
    EXPECT_STREQ(identity.scheme()->name, "sgtin-96");
    EXPECT_EQ(identity.filter(), 1);
    // The filter counts as field 0, so the company prefix is field 1.
    ASSERT_EQ(identity.fieldCount(), 4u);
    EXPECT_STREQ(identity.fieldName(1), "gs1companyprefix");
    // The bits hold the number 614141. Partition 5 stands for a prefix of 7 digits, which is how
    // the leading zero comes back.
    EXPECT_EQ(identity.fieldText(1), "0614141");
    EXPECT_EQ(identity.fieldText(2), "812345");
    EXPECT_EQ(identity.fieldText(3), "6789");
    // The short form leaves out both the filter and the size "-96" of the scheme's name.
    EXPECT_EQ(shortForm(identity), "SGTIN 0614141.812345.6789");
    EXPECT_EQ(shortForm(decodeHex("3174257BF4499602D2000000")), "SSCC 0614141.1234567890");
}

TEST(EpcDecode, WhatIsNotGs1HasNoScheme)
{
    // Two rows in bits: 0x7C is 011 111 00, so its partition is 7, and the table ends at 6. Twenty
    // one-bits make item reference 1048575, more than the 999999 that six digits can show.
    const struct {
        const char *hex;
        // The top five bits of a PC word count 16-bit words and 0x0100 is the toggle bit. 0x2800
        // thus allows 5 words, 80 bits, too few for a 96-bit scheme; 0x3100 allows 6 words but has
        // the toggle set.
        std::optional<std::uint16_t> pc;
        const char *why;
    } cases[] = {
        {"E2801160600002054C4B3A21", std::nullopt, "unassigned header"},
        {"", std::nullopt, "empty"},
        {"30", std::nullopt, "header only"},
        {"3074257BF7194E4000001A", std::nullopt, "shorter than its scheme"},
        {"307C257BF7194E4000001A85", std::nullopt, "partition 7"},
        {"3074257BF7194E4000001A85", 0x3100, "toggle bit: ISO application family"},
        {"3074257BF7194E4000001A85", 0x2800, "PC length of 5 words"},
        {"3174257BF4499602D2000001", std::nullopt, "SSCC's reserved bits not zero"},
        {"3074257BF7FFFFC000001A85", std::nullopt, "item reference beyond its digits"},
        {"3674257BF7194E70E28000000000000000000000000000000000", std::nullopt, "character after padding"},
    };
    for (const auto &c : cases) {
        // The empty row also needs parseHex to take "" as zero bytes, since decodeHex reports a
        // failure when it gives nothing.
        const Identity identity = decodeHex(c.hex, c.pc);
        EXPECT_EQ(identity.scheme(), nullptr) << c.why;
        // Asking an Identity without a scheme for its texts is allowed and gives empty strings.
        EXPECT_EQ(tagUri(identity), "") << c.why;
        EXPECT_EQ(shortForm(identity), "") << c.why;
    }
    // The counterpart of the two PC rows: the same EPC decodes with a fitting PC word, so those
    // rows fail for the word's value and not because one was given.
    EXPECT_NE(decodeHex("3074257BF7194E4000001A85", 0x3000).scheme(), nullptr) << "PC of 6 words, toggle clear";
}

TEST(EpcDecode, HexTextMustBeWholeBytes)
{
    EXPECT_FALSE(parseHex("307"));
    EXPECT_FALSE(parseHex("30x4"));
    // Lower-case digits are accepted on input, although the encoder writes upper case.
    EXPECT_EQ(parseHex("30ab"), (std::vector<std::uint8_t>{0x30, 0xAB}));
}

TEST(EpcEncode, RefusalsSayWhy)
{
    // Some limits in numbers: 274877906944 is 2 to the power 38, one more than a 38-bit serial
    // holds, and filter 8 needs four bits where there are three. Serial 06789 would be stored as
    // the number 6789 and lose its zero, so it is refused.
    const struct {
        const char *uri;
        const char *error;
    } cases[] = {
        {"urn:epc:id:sgtin:0614141.812345.6789", "a tag URI starts with urn:epc:tag:"},
        {"urn:epc:tag:sgtin-97:3.0614141.812345.6789", "no EPC scheme is called 'sgtin-97'"},
        {"urn:epc:tag:sgtin-96:3.06141.8123456.6789",
         "sgtin-96 has no partition for a company prefix of 5 digits (6 to 12)"},
        {"urn:epc:tag:sgtin-96:3.0614141.81234.6789", "sgtin-96 itemref must have 6 digits with this company prefix"},
        {"urn:epc:tag:sgtin-96:3.0614141.812345.274877906944",
         "sgtin-96 serial 274877906944 is too large for this scheme"},
        {"urn:epc:tag:sgtin-96:8.0614141.812345.6789", "sgtin-96 filter 8 is too large for this scheme"},
        {"urn:epc:tag:sgtin-96:3.0614141.812345.06789",
         "sgtin-96 serial '06789' has leading zeros, which this scheme cannot keep"},
        {"urn:epc:tag:sgtin-96:3.0614141.812345",
         "a sgtin-96 tag URI reads urn:epc:tag:sgtin-96:filter.gs1companyprefix.itemref.serial"},
        {"urn:epc:tag:sgtin-198:3.0614141.812345.abcdefghijklmnopqrstu",
         "sgtin-198 serial must have 1 to 20 characters"},
        {"urn:epc:tag:sgtin-198:3.0614141.812345.a~b", "sgtin-198 serial: the character '~' is not allowed"},
        {"urn:epc:tag:sgtin-198:3.0614141.812345.a%2",
         "a sgtin-198 tag URI reads urn:epc:tag:sgtin-198:filter.gs1companyprefix.itemref.serial"},
        {"urn:epc:tag:usdod-96:3.CAGEYYY.5678", "usdod-96 cageordodaac must have 1 to 6 characters"},
    };
    for (const auto &c : cases) {
        const Encoded encoded = encodeTagUri(c.uri);
        EXPECT_EQ(encoded.hex, "") << c.uri;
        // The whole message is compared, so a change of wording in the encoder has to be made in
        // the table too.
        EXPECT_EQ(encoded.error, c.error) << c.uri;
    }
}

TEST(EpcEncode, FromElementStringFilterAndCompanyPrefixLength)
{
    const struct {
        const char *scheme;
        const char *elements;
        // An element string carries no filter, so the caller supplies it.
        int filter;
        // Nothing in an element string marks where the company prefix ends. With 7 digits,
        // 80614141123458 splits into indicator 8, prefix 0614141, reference 12345 and check digit
        // 8; another length would give another partition and other bits.
        int prefixLength;
        const char *hex;
        const char *error;
    } cases[] = {
        {"sgtin-96", "(01)80614141123458(21)6789", 3, 7, "3074257BF7194E4000001A85", ""},
        {"sgtin-198", "(01)70614141123451(21)32a/b", 3, 7, "3674257BF6B7A659B2C2BF100000000000000000000000000000", ""},
        {"sscc-96", "(00)106141412345678908", 3, 7, "3174257BF4499602D2000000", ""},
        {"sgln-96", "(414)0614141123452(254)5678", 3, 7, "3274257BF46072000000162E", ""},
        {"grai-96", "(8003)006141411234525678", 3, 7, "3374257BF40C0E400000162E", ""},
        {"sgtin-96", "(01)80614141123459(21)6789", 3, 7, "", "(01): the check digit should be 8"},
        {"sgtin-96", "(01)80614141123458", 3, 7, "", "sgtin-96 needs the element (21)"},
        {"sgtin-96", "(01)80614141123458(21)6789", 3, 5, "",
         "sgtin-96 has no partition for a company prefix of 5 digits"},
        {"sgtin-96", "(01)806141411234589(21)6789", 3, 7, "", "(01) has more characters than sgtin-96 takes"},
        {"sgtin-96", "(01)8061414112(21)6789", 3, 7, "", "(01) is too short for sgtin-96 with this company prefix"},
        {"sgtin-96", "01)80614141123458", 3, 7, "",
         "an element string reads (AI)value(AI)value…, not '01)80614141123458'"},
        {"gid-96", "(01)80614141123458(21)6789", 3, 7, "", "gid-96 has no partition for a company prefix of 7 digits"},
    };
    for (const auto &c : cases) {
        const Encoded encoded = encodeElementString(c.scheme, c.elements, c.filter, c.prefixLength);
        EXPECT_EQ(encoded.hex, c.hex) << c.elements;
        EXPECT_EQ(encoded.error, c.error) << c.elements;
    }
}

} // namespace
