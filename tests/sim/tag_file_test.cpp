// The tag file loader and the generated tags.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sim/TagFile.h"

using namespace sim;

namespace {

// Feeds tag tables to the loader and checks either the tags or the error that comes back, then
// checks the generated tags. parse() wraps a string in a stream, so the format tests need no file
// on disk; loadTagFile is used where a path matters. A result holds either a list of TagSpec or a
// TagFileError, so each test settles which one it has before taking it out.
const std::string kHeader = "epc,tid,user,access_password,kill_password,antennas\n";

TagFileResult parse(const std::string &text)
{
    std::istringstream in(text);
    return parseTagFile(in);
}

} // namespace

TEST(TagFile, ReadsEveryField)
{
    // The first row fills every column and ends in CRLF, the blank line yields no tag, and the
    // last row has spaces around a lower-case EPC.
    TagFileResult result =
        parse(kHeader + "300833B2DDD9014000000000,E2801105200000000001,0102,11223344,55667788,1|3\r\n"
                        "\n"
                        " abcd , , ,,,\n");
    // The text after << is evaluated only when the assertion fails, which is when the result does
    // hold an error; otherwise std::get would throw.
    ASSERT_TRUE(std::holds_alternative<std::vector<TagSpec>>(result)) << std::get<TagFileError>(result).message;
    const auto &tags = std::get<std::vector<TagSpec>>(result);
    ASSERT_EQ(tags.size(), 2u);
    // Four hex digits make one 16-bit word, first digit highest: 24 digits give six words,
    // starting with 3008.
    EXPECT_EQ(tags[0].epc, (std::vector<uint16_t>{0x3008, 0x33B2, 0xDDD9, 0x0140, 0x0000, 0x0000}));
    EXPECT_EQ(tags[0].tid, (std::vector<uint16_t>{0xE280, 0x1105, 0x2000, 0x0000, 0x0001}));
    EXPECT_EQ(tags[0].user, (std::vector<uint16_t>{0x0102}));
    EXPECT_EQ(tags[0].accessPassword, 0x11223344u);
    EXPECT_EQ(tags[0].killPassword, 0x55667788u);
    // Antenna n sets bit n - 1, so 1|3 sets bits 0 and 2.
    EXPECT_EQ(tags[0].antennas, 0b0101);
    EXPECT_FALSE(tags[0].pathLossDb);

    EXPECT_EQ(tags[1].epc, (std::vector<uint16_t>{0xABCD}));
    EXPECT_TRUE(tags[1].tid.empty());
    EXPECT_TRUE(tags[1].user.empty());
    EXPECT_EQ(tags[1].accessPassword, 0u);
    EXPECT_EQ(tags[1].killPassword, 0u);
    // An empty antenna field means all ports, not none.
    EXPECT_EQ(tags[1].antennas, kEveryPort);
}

TEST(TagFile, OptionalPathLossColumn)
{
    TagFileResult result = parse("epc,tid,user,access_password,kill_password,antennas,path_loss\n"
                                 "1111,,,,,,12.5\n"
                                 "2222,,,,,4,\n");
    ASSERT_TRUE(std::holds_alternative<std::vector<TagSpec>>(result)) << std::get<TagFileError>(result).message;
    const auto &tags = std::get<std::vector<TagSpec>>(result);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].pathLossDb, 12.5);
    // An empty path loss stays unset, which differs from a loss of 0.
    EXPECT_FALSE(tags[1].pathLossDb);
    // The field holds an antenna number, not a mask: 4 becomes bit 3.
    EXPECT_EQ(tags[1].antennas, 0b1000);
}

struct BadFileCase {
    const char *name;
    std::string text;
    int line;
    // Only a part of the message, so its wording may change as long as this text stays in it.
    const char *mentions;
};

TEST(TagFile, BadRowsNameTheirLine)
{
    const std::string good = "1111,,,,,\n";
    // Several rows break just one rule: 128 digits are 32 words, one too many, and 1234567X has
    // the eight characters of a password but is not hex.
    const BadFileCase cases[] = {
        {"no header", "1111,,,,,\n", 1, "header"},
        {"empty file", "", 1, "header"},
        {"wrong header", "epc,tid\n", 1, "header"},
        {"too few fields", kHeader + good + "1111,,,,\n", 3, "expected 6 fields"},
        {"too many fields", kHeader + "1111,,,,,,\n", 2, "expected 6 fields"},
        {"empty epc", kHeader + ",,,,,\n", 2, "epc"},
        {"epc not whole words", kHeader + good + good + "11112,,,,,\n", 4, "epc"},
        {"epc not hex", kHeader + "11G1,,,,,\n", 2, "epc"},
        {"epc longer than 31 words", kHeader + std::string(128, 'A') + ",,,,,\n", 2, "epc"},
        {"tid not whole words", kHeader + "1111,E28,,,,\n", 2, "tid"},
        {"user not hex", kHeader + "1111,,zz00,,,\n", 2, "user"},
        {"short access password", kHeader + "1111,,,1234567,,\n", 2, "access_password"},
        {"access password not hex", kHeader + "1111,,,1234567X,,\n", 2, "access_password"},
        {"long kill password", kHeader + "1111,,,,123456789,\n", 2, "kill_password"},
        {"antenna 9", kHeader + "1111,,,,,1|9\n", 2, "antennas"},
        {"antenna list with a gap", kHeader + "1111,,,,,1||2\n", 2, "antennas"},
        {"antenna list with commas", kHeader + "1111,,,,,1 2\n", 2, "antennas"},
        {"path loss not a number", "epc,tid,user,access_password,kill_password,antennas,path_loss\n1111,,,,,,far\n", 2,
         "path_loss"},
        {"negative path loss", "epc,tid,user,access_password,kill_password,antennas,path_loss\n1111,,,,,,-3\n", 2,
         "path_loss"},
    };
    for (const BadFileCase &c : cases) {
        TagFileResult result = parse(c.text);
        // Stops the whole test at the first row that is accepted, because the std::get below would
        // throw on a list of tags.
        ASSERT_TRUE(std::holds_alternative<TagFileError>(result)) << c.name;
        const TagFileError &error = std::get<TagFileError>(result);
        EXPECT_EQ(error.line, c.line) << c.name;
        EXPECT_NE(error.message.find(c.mentions), std::string::npos) << c.name << ": " << error.message;
    }
}

TEST(TagFile, MissingFileIsAnError)
{
    TagFileResult result = loadTagFile("/nonexistent/korvan/tags.csv");
    ASSERT_TRUE(std::holds_alternative<TagFileError>(result));
    EXPECT_EQ(std::get<TagFileError>(result).line, 0);
}

TEST(TagFile, TheDemoFileLoads)
{
    // KORVAN_SOURCE_DIR has to be a string literal, as it is joined to the path at compile time.
    TagFileResult result = loadTagFile(KORVAN_SOURCE_DIR "/sim/tags/demo.csv");
    ASSERT_TRUE(std::holds_alternative<std::vector<TagSpec>>(result)) << std::get<TagFileError>(result).message;
    // A lower bound, so tags can be added to the demo file without touching this test.
    EXPECT_GE(std::get<std::vector<TagSpec>>(result).size(), 12u);
}

TEST(RandomTags, SameSeedSameTagsOtherSeedOtherTags)
{
    // Both runs with seed 7 happen in one process, so state carried over from the first call would
    // show as a difference.
    const auto first = randomTags(20, 7), again = randomTags(20, 7), other = randomTags(20, 8);
    ASSERT_EQ(first.size(), 20u);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].epc.size(), 6u);
        EXPECT_EQ(first[i].epc, again[i].epc);
        EXPECT_EQ(first[i].tid, again[i].tid);
        EXPECT_EQ(first[i].user, again[i].user);
    }
    EXPECT_NE(first[0].epc, other[0].epc);
    // Compares the first two tags only; it catches a generator that repeats one EPC, not every
    // possible duplicate.
    EXPECT_NE(first[0].epc, first[1].epc);
}
