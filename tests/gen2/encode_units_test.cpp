// The Encode dialog's form (fields to element string to EPC) and the EPC bank
// write's read-back check, without widgets or a reader.
#include <gtest/gtest.h>

#include "core/EpcBankWrite.h"
#include "epc/Encode.h"
#include "gen2/EncodeForm.h"

namespace {
// Ties one filled-in form to two expectations: the element string it must produce, and a tag URI
// whose EPC it must equal. The inputs are, in order, scheme, key, extra field, serial, filter and
// company prefix length.
struct SameAsUriCase {
    EncodeInputs inputs;
    const char *elementString;
    const char *tagUri; // encodes to the same EPC
};

TEST(EncodeForm, FieldsMakeTheSchemesElementStringAndEpc)
{
    // In the first SSCC row the string is 1, 0614141, 234567890 and a computed check digit: the
    // weighted sum is 132, so 8 completes it to 140. In the second, 42 is filled up to 000000042.
    // The GRAI string has a leading 0 and a check digit around prefix and asset type, while GIAI
    // simply joins prefix and reference.
    const std::vector<SameAsUriCase> cases{
        {{"sgtin-96", "80614141123458", "", "6789", 1, 7},
         "(01)80614141123458(21)6789",
         "urn:epc:tag:sgtin-96:1.0614141.812345.6789"},
        {{"sgtin-198", "80614141123458", "", "A1", 3, 7},
         "(01)80614141123458(21)A1",
         "urn:epc:tag:sgtin-198:3.0614141.812345.A1"},
        // The extension digit leads the serial reference, zeros fill it to its width.
        {{"sscc-96", "0614141", "1", "234567890", 3, 7},
         "(00)106141412345678908",
         "urn:epc:tag:sscc-96:3.0614141.1234567890"},
        {{"sscc-96", "0614141", "0", "42", 0, 7}, "(00)006141410000000425", "urn:epc:tag:sscc-96:0.0614141.0000000042"},
        {{"sgln-96", "0614141123452", "", "5678", 3, 7},
         "(414)0614141123452(254)5678",
         "urn:epc:tag:sgln-96:3.0614141.12345.5678"},
        // The company prefix's own length is the partition's; the field of the dialog is not asked.
        {{"grai-96", "0614141", "12345", "400", 3, 9},
         "(8003)00614141123452400",
         "urn:epc:tag:grai-96:3.0614141.12345.400"},
        {{"giai-96", "0614141", "", "5678", 3, 12}, "(8004)06141415678", "urn:epc:tag:giai-96:3.0614141.5678"},
    };
    for (const SameAsUriCase &c : cases) {
        SCOPED_TRACE(c.tagUri);
        EXPECT_EQ(ElementStringOf(c.inputs).text, c.elementString) << ElementStringOf(c.inputs).error;
        const korvan::epc::Encoded encoded = EncodeInputsToEpc(c.inputs);
        // ASSERT leaves the whole test at the first form that fails to encode; the trace above
        // names the row. The element string is checked with EXPECT, so a wrong one does not hide
        // the EPC's result.
        ASSERT_TRUE(encoded.ok()) << encoded.error;
        // The expected EPC is computed from the URI rather than written out, so the two routes
        // into the codec check each other.
        EXPECT_EQ(encoded.hex, korvan::epc::encodeTagUri(c.tagUri).hex);
    }
}

// SGTIN+ carries the GTIN whole: the company prefix length plays no part.
TEST(EncodeForm, SgtinPlusTakesTheGtinWhole)
{
    // A length of 0 lies outside the 6 to 12 digits that SGTIN-96 has partitions for, so it would
    // be refused if the form passed it on for this scheme.
    for (const int prefixLength : {0, 7, 12}) {
        const EncodeInputs inputs{"sgtin+", "80614141123458", "", "6789", 3, prefixLength};
        EXPECT_EQ(ElementStringOf(inputs).text, "(01)80614141123458(21)6789");
        const korvan::epc::Encoded encoded = EncodeInputsToEpc(inputs);
        ASSERT_TRUE(encoded.ok()) << encoded.error;
        // The filter 3 and the whole GTIN can be read after the first two hex digits. The 24
        // digits make 12 bytes, a whole number of words as the EPC bank needs.
        EXPECT_EQ(encoded.hex, "F7380614141123458046A140");
    }
}

TEST(EncodeForm, RefusalsSayWhy)
{
    // The expected text is only the beginning of the reason, so a row need not repeat all of it.
    // The widths follow from the prefix: with 7 digits, an SSCC leaves 9 for the serial reference
    // and a GRAI leaves 5 for the asset type.
    const std::vector<std::pair<EncodeInputs, std::string>> cases{
        {{"sgtin-96", "80614141123459", "", "1", 1, 7}, "(01): the check digit should be 8"},
        {{"sgtin-96", "", "", "1", 1, 7}, "the GTIN-14 is needed"},
        {{"sgtin-96", "80614141123458", "", "1", 1, 5}, "sgtin-96 has no partition for a company prefix of 5 digits"},
        {{"sscc-96", "0614141", "12", "1", 0, 7}, "the extension digit is one digit, 0 to 9"},
        {{"sscc-96", "0614141", "1", "1234567890", 0, 7},
         "the serial reference takes 1 to 9 digits with a company prefix of 7 digits"},
        {{"sscc-96", "06141A1", "1", "1", 0, 7}, "the company prefix is digits only"},
        {{"grai-96", "0614141", "123", "1", 0, 7}, "the asset type takes 5 digits with a company prefix of 7 digits"},
        {{"giai-96", "", "", "1", 0, 7}, "the company prefix is needed"},
        {{"sgln-96", "0614141123452", "", "", 0, 7}, ""}, // the codec's own words, whatever they are
    };
    for (const auto &[inputs, why] : cases) {
        SCOPED_TRACE(inputs.scheme + " " + inputs.key);
        const korvan::epc::Encoded encoded = EncodeInputsToEpc(inputs);
        EXPECT_FALSE(encoded.ok());
        EXPECT_TRUE(encoded.hex.empty());
        EXPECT_EQ(encoded.error.substr(0, why.size()), why);
        // Each refusal must also have a Chinese wording. An unknown reason comes back unchanged,
        // so equality here means that a translation has to be added; language 1 returns the
        // codec's text as it is.
        EXPECT_NE(EncodeReasonText(encoded.error, 0), encoded.error) << "no Chinese for: " << encoded.error;
        EXPECT_EQ(EncodeReasonText(encoded.error, 1), encoded.error);
    }
}

// The Chinese window gets the codec's reasons in Chinese, its values and GS1's names kept.
TEST(EncodeForm, ReasonsInChinese)
{
    // The numbers, the quoted characters and the scheme names must be carried over into the
    // translated sentence. The last row shows the fallback: a reason without a translation is
    // shown in English rather than dropped.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"(01): the check digit should be 8", "(01): 校验位应为 8"},
        {"the serial reference takes 1 to 9 digits with a company prefix of 7 digits",
         "厂商识别代码为 7 位时，系列代码为 1 至 9 位数字"},
        {"sgtin-96 serial must be decimal digits, not 'A1'", "sgtin-96 序列号 必须是十进制数字，而不是 'A1'"},
        {"sgtin-96 itemref must have 6 digits with this company prefix",
         "sgtin-96 商品项目代码 在此厂商识别代码长度下必须为 6 位数字"},
        {"sgtin-198 serial: the character '~' is not allowed", "sgtin-198 序列号: 不允许使用字符 '~'"},
        {"sgtin-96 has no partition for a company prefix of 5 digits",
         "sgtin-96 没有适用于 5 位厂商识别代码的分区(6 至 12 位)"},
        {"(21) has 21 characters, more than 20", "(21) 有 21 个字符，超过 20 个"},
        {"a reason not known yet", "a reason not known yet"},
    };
    for (const auto &[english, chinese] : cases)
        EXPECT_EQ(EncodeReasonText(english, 0), chinese) << english;
}

TEST(EncodeForm, NextSerialCountsUpKeepingItsWidth)
{
    // Leading zeros are part of a serial, so 0099 becomes 0100 and not 100; 999 has no room left
    // and grows to 1000. A serial with letters has no next one, which is reported as nullopt
    // rather than as a guess.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"1", "2"}, {"0099", "0100"}, {"999", "1000"}, {"6789", "6790"}, {"A1", std::nullopt}, {"", std::nullopt},
    };
    for (const auto &[serial, next] : cases)
        EXPECT_EQ(NextSerial(serial), next) << serial;
}

TEST(EpcBankWrite, PcWordAnnouncesTheEpcWords)
{
    // Four bytes are two words, and 2 shifted left by 11 is 0x1000, the PC word in front of the
    // EPC. With 31 words the top byte is 31 * 8 = 0xF8.
    EXPECT_EQ(PcAndEpcWords({0x30, 0x74, 0x25, 0x7B}), (std::vector<std::uint8_t>{0x10, 0x00, 0x30, 0x74, 0x25, 0x7B}));
    EXPECT_EQ(PcAndEpcWords(std::vector<std::uint8_t>(62, 0xAB))[0], 0xF8); // 31 words, the most it can announce
    EXPECT_TRUE(FitsEpcBank(std::vector<std::uint8_t>(62)));
    // 64 bytes would be 32 words, which five length bits cannot express. Three bytes are refused
    // because the bank is written in whole words.
    EXPECT_FALSE(FitsEpcBank(std::vector<std::uint8_t>(64)));
    EXPECT_FALSE(FitsEpcBank(std::vector<std::uint8_t>(3)));
    EXPECT_FALSE(FitsEpcBank({}));
}

TEST(EpcBankWrite, ConfirmedWhenLengthBitsAndEpcReadBack)
{
    const std::vector<std::uint8_t> written{0x10, 0x00, 0xAB, 0xCD};
    struct Case {
        const char *name;
        std::vector<std::uint8_t> read;
        bool confirmed;
    };
    // Only the top five bits of the PC word count. 0x16 and 0x10 both give 0x10 under the mask
    // 0xF8, so they agree, while 0x20 announces another length. The EPC bytes must match exactly,
    // and an empty read never counts as a match.
    const std::vector<Case> cases{
        {"the same", written, true},
        {"UMI and XI set by the tag", {0x16, 0x00, 0xAB, 0xCD}, true},
        {"other length bits", {0x20, 0x00, 0xAB, 0xCD}, false},
        {"another EPC", {0x10, 0x00, 0xAB, 0xCE}, false},
        {"nothing read", {}, false},
    };
    for (const Case &c : cases) {
        EpcBankWrite write;
        write.written = written;
        write.read = c.read;
        EXPECT_EQ(write.confirmed(), c.confirmed) << c.name;
    }
    EpcBankWrite failed;
    failed.written = failed.read = written;
    // A step marked as failed overrules the data: even identical bytes are not taken as
    // confirmation then.
    failed.failed = EpcBankWrite::Step::ReadBack;
    EXPECT_FALSE(failed.confirmed());
}
} // namespace
