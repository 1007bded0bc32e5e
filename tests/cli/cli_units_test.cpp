/*
 * Pins the exact text the command line accepts and prints, by calling its helpers directly with
 * fixed tag records and hex strings, with no reader attached. The parsing tests go from raw words
 * through Arguments to typed values or a UsageError, and the reader options go one step further,
 * to a library address. The output tests compare whole lines, so field order, separators and the
 * final newline are part of what is checked. One test instead compares the setting keys with the
 * manual page on disk, so that a key can't be added without being listed there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "cli/Arguments.h"
#include "cli/EpcCommands.h"
#include "cli/Failure.h"
#include "cli/ReaderLink.h"
#include "cli/TagOutput.h"
#include "core/ReaderSettings.h"
#include "epc/Decode.h"

namespace {
TEST(Arguments, OptionsFlagsAndPositionals)
{
    // The first list names the options that take a value, the second the bare flags. A value may
    // follow "=" or be the next word, and after a lone "--" even "--x" is positional.
    const Arguments arguments({"get", "--tcp=127.0.0.1:9", "--unique", "--baud", "9600", "--", "--x"}, {"tcp", "baud"},
                              {"unique"});
    EXPECT_EQ(arguments.value("tcp"), "127.0.0.1:9");
    EXPECT_TRUE(arguments.has("unique"));
    EXPECT_EQ(arguments.integer("baud", 300, 115200, 0), 9600);
    EXPECT_EQ(arguments.positional(), (std::vector<std::string>{"get", "--x"}));
    // Refused in turn: an unknown option, an option whose value is missing, and a flag that is
    // given a value.
    EXPECT_THROW(Arguments({"--nope"}, {}, {}), UsageError);
    EXPECT_THROW(Arguments({"--tcp"}, {"tcp"}, {}), UsageError);
    EXPECT_THROW(Arguments({"--unique=1"}, {}, {"unique"}), UsageError);
    // 9 alone would lie within 1 to 10, so it is the trailing "x" that has to be refused: the
    // whole word must be a number.
    EXPECT_THROW(Arguments({"--baud", "9x"}, {"baud"}, {}).integer("baud", 1, 10, 0), UsageError);
}

TEST(ReadLine, EachFormat)
{
    TagRead read;
    read.epc = {0x30, 0x00, 0xAB, 0xCD};
    read.antenna = 2;
    read.rssiDbm = -51;
    read.seenCount = 2;
    // 1'700'000'000 seconds after 1970 is 2023-11-14T22:13:20Z. The two times differ by 123'456
    // microseconds, which print as .123, so the csv line shows that its single time column is the
    // last sighting.
    read.firstSeenUs = 1'700'000'000'000'000;
    read.lastSeenUs = 1'700'000'000'123'456;
    EXPECT_EQ(ReadLine(OutputFormat::Csv, read), "3000ABCD,2,-51,2023-11-14T22:13:20.123Z\n");
    EXPECT_EQ(
        ReadLine(OutputFormat::Jsonl, read),
        "{\"epc\":\"3000ABCD\",\"antenna\":2,\"rssi\":-51,\"count\":2,\"first_seen\":\"2023-11-14T22:13:20.000Z\","
        "\"last_seen\":\"2023-11-14T22:13:20.123Z\"}\n");
    EXPECT_EQ(ReadHeader(OutputFormat::Csv), "epc,antenna,rssi,time\n");
    EXPECT_EQ(ReadHeader(OutputFormat::Jsonl), "");
}

TEST(ReadLine, WithIdentity)
{
    TagRead read;
    // An SGTIN-96: the header byte is 0x30 and the serial sits in the low bits, where 0x1A85 is
    // 6789.
    read.epc = {0x30, 0x74, 0x25, 0x7B, 0xF7, 0x19, 0x4E, 0x40, 0x00, 0x00, 0x1A, 0x85};
    read.antenna = 1;
    read.rssiDbm = -60;
    read.lastSeenUs = 1'700'000'000'123'456;
    EXPECT_EQ(ReadHeader(OutputFormat::Csv, true), "epc,antenna,rssi,time,identity\n");
    EXPECT_EQ(ReadLine(OutputFormat::Csv, read, true),
              "3074257BF7194E4000001A85,1,-60,2023-11-14T22:13:20.123Z,urn:epc:id:sgtin:0614141.812345.6789\n");
    EXPECT_NE(ReadLine(OutputFormat::Jsonl, read, true).find(",\"identity\":\"urn:epc:id:sgtin:0614141.812345.6789\"}"),
              std::string::npos);
    // The last argument adds the identity column to csv, but JSON lines carry the identity whether
    // it is set or not.
    EXPECT_EQ(ReadLine(OutputFormat::Jsonl, read, false), ReadLine(OutputFormat::Jsonl, read, true));
    EXPECT_NE(ReadLine(OutputFormat::Table, read, true).find(" SGTIN 0614141.812345.6789\n"), std::string::npos);

    read.pc = 0x3100; // toggle bit: not a GS1 EPC
    // The csv row keeps its trailing comma: an absent identity leaves an empty field, so that rows
    // still match the header.
    EXPECT_EQ(ReadLine(OutputFormat::Csv, read, true), "3074257BF7194E4000001A85,1,-60,2023-11-14T22:13:20.123Z,\n");
    EXPECT_NE(ReadLine(OutputFormat::Jsonl, read, true).find(",\"pc\":\"3100\"}"), std::string::npos); // no identity

    // An SGTIN-198 serial "a,b\"": the URI escapes the quote, csv quotes the comma.
    read.pc.reset();
    // The serial is in 7-bit characters, starting at bit 58: 1100001, 0101100, 1100010 and 0100010
    // are a, comma, b and the quote. The pc is cleared first, since its toggle bit would suppress
    // the identity.
    read.epc = *korvan::epc::parseHex("3674257BF7194E70ACC488000000000000000000000000000000");
    EXPECT_NE(ReadLine(OutputFormat::Csv, read, true).find(",\"urn:epc:id:sgtin:0614141.812345.a,b%22\"\n"),
              std::string::npos);
}

TEST(EpcJson, OneObjectAnEpc)
{
    // Lower-case input comes back in upper case. In the GTIN the first digit of item reference
    // 812345 moves to the front and a check digit ends it: 8, 0614141, 12345, then 8.
    EXPECT_EQ(
        EpcJson("3074257bf7194e4000001a85"),
        "{\"hex\":\"3074257BF7194E4000001A85\",\"scheme\":\"sgtin-96\",\"filter\":3,"
        "\"uri\":\"urn:epc:id:sgtin:0614141.812345.6789\",\"tag_uri\":\"urn:epc:tag:sgtin-96:3.0614141.812345.6789\","
        "\"element_string\":\"(01)80614141123458(21)6789\","
        "\"digital_link\":\"https://id.gs1.org/01/80614141123458/21/6789\","
        "\"fields\":{\"gs1companyprefix\":\"0614141\",\"itemref\":\"812345\",\"serial\":\"6789\"}}");
    // A GID has no filter value, element string or digital link, and those keys are left out
    // rather than set to null.
    EXPECT_EQ(EpcJson("35000000C000022000000038"),
              "{\"hex\":\"35000000C000022000000038\",\"scheme\":\"gid-96\",\"uri\":\"urn:epc:id:gid:12.34.56\","
              "\"tag_uri\":\"urn:epc:tag:gid-96:12.34.56\","
              "\"fields\":{\"generalmanager\":\"12\",\"objectclass\":\"34\",\"serial\":\"56\"}}");
    // Well-formed hex that is no known EPC scheme still gives an object, with a null scheme. Five
    // digits don't make whole bytes and give no object.
    EXPECT_EQ(EpcJson("E20034120000000000001001"), "{\"hex\":\"E20034120000000000001001\",\"scheme\":null}");
    EXPECT_EQ(EpcJson("E2003"), std::nullopt);
}

TEST(TidJson, ChipOrNumbers)
{
    // After the class byte E2 (226) come three flag bits, a 9-bit mdid and a 12-bit tmn. 0x801
    // sets only the first flag and leaves mdid 1, and 0x160 is 352.
    EXPECT_EQ(TidJson("E2801160200074CF"),
              "{\"hex\":\"E2801160200074CF\",\"class\":226,\"xtid\":true,\"security\":false,\"file\":false,"
              "\"mdid\":1,\"tmn\":352,\"manufacturer\":\"Impinj\",\"model\":\"Monza R6\",\"chip\":\"Impinj Monza R6\","
              "\"serial\":null}");
    // 0x3FF is the third flag plus mdid 0x1FF. With no name known for these numbers, the chip text
    // falls back to them in hex.
    EXPECT_EQ(TidJson("E23FF123"),
              "{\"hex\":\"E23FF123\",\"class\":226,\"xtid\":false,\"security\":false,\"file\":true,"
              "\"mdid\":511,\"tmn\":291,\"manufacturer\":null,\"model\":null,\"chip\":\"MDID 0x1FF TMN 0x123\","
              "\"serial\":null}");
    // Sixteen bits end before the model number, so there is nothing to describe.
    EXPECT_EQ(TidJson("E280"), std::nullopt);
}

TEST(TagSummaries, CountEverySightingOfARecord)
{
    TagRead read;
    read.epc = {0xE2, 0x00};
    read.seenCount = 65535; // one record for a tag the reader saw that often
    read.firstSeenUs = 1'000'000;
    read.lastSeenUs = 2'000'000;
    TagSummaries summaries;
    summaries.record(read);
    read.seenCount = 1;
    read.lastSeenUs = 3'000'000;
    // 65535 + 1 must give 65536, so the total needs more than 16 bits, and each record adds its
    // seenCount rather than one.
    summaries.record(read);
    EXPECT_EQ(summaries.lines(OutputFormat::Csv), "E200,65536,1970-01-01T00:00:01.000Z,1970-01-01T00:00:03.000Z\n");
    EXPECT_EQ(summaries.lines(OutputFormat::Jsonl),
              "{\"epc\":\"E200\",\"count\":65536,\"first_seen\":\"1970-01-01T00:00:01.000Z\","
              "\"last_seen\":\"1970-01-01T00:00:03.000Z\"}\n");
}
} // namespace

TEST(ConfigKeys, EveryKeyIsInTheManualPage)
{
    std::ifstream file(KORVAN_CLI_MANUAL);
    // Stops here when the page can't be opened; otherwise every key would be reported as unlisted.
    ASSERT_TRUE(file) << KORVAN_CLI_MANUAL;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string manual((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (const SettingGroup &group : SettingGroups())
        for (const SettingKey &key : group.keys) {
            std::string name = key.name;
            // "antenna." is eight characters long, so index 8 is the antenna number. This relies
            // on that number being one digit.
            if (name.rfind("antenna.", 0) == 0)
                name[8] = '1';   // listed as antenna.1.enabled ... antenna.4.enabled
            bool listed = false; // as a whole word
            // Searches on from each partial hit until one has a space before it and a space,
            // newline or quote after it. Indexing one past the last character is allowed and
            // yields a null character, which doesn't count as an end.
            for (std::size_t at = manual.find(name); at != std::string::npos && !listed; at = manual.find(name, at + 1))
                listed = at > 0 && manual[at - 1] == ' ' &&
                         std::string(" \n\"").find(manual[at + name.size()]) != std::string::npos;
            EXPECT_TRUE(listed) << key.name;
        }
}

// --tcp and --serial are short forms of --reader's addresses, checked by the same grammar; the message
// names the option that is wrong.
TEST(ReaderOptions, EachOptionNamesAnAddressOfTheLibrary)
{
    // Each row fills either the address or the problem. The problem is only searched for within
    // the message, so the start of a sentence is enough.
    const struct {
        std::vector<std::string> words;
        const char *address; // empty: a usage error that says `problem`
        const char *problem;
    } cases[] = {
        {{"--reader", "llrp://[::1]:5085"}, "llrp://[::1]:5085", ""},
        {{"--tcp", "127.0.0.1"}, "tcp://127.0.0.1", ""},
        {{"--tcp", "reader.local:5084"}, "tcp://reader.local:5084", ""},
        {{"--tcp", "[fe80::1]:4001"}, "tcp://[fe80::1]:4001", ""},
        {{"--serial", "/dev/ttyUSB0"}, "serial:///dev/ttyUSB0?baud=115200", ""},
        {{"--serial", "/dev/ttyS1", "--baud", "14400"}, "serial:///dev/ttyS1?baud=14400", ""},
        {{"--tcp", "fe80::1"}, "", "--tcp: an IPv6 address goes in brackets"},
        {{"--tcp", "10.0.0.5:"}, "", "--tcp: no port after ':'"},
        {{"--reader", "korvan://10.0.0.5:0"}, "", "--reader: the port must be"},
        {{"--serial", "ttyUSB0"}, "", "--serial: serial:// needs an absolute device path"},
        {{"--serial", "/dev/ttyUSB0", "--baud", "4800"}, "", "--baud: the baud rate must be"},
        {{"--tcp", "10.0.0.5", "--baud", "9600"}, "", "--baud goes with --serial only"},
        {{"--reader", "korvan://10.0.0.5", "--tcp", "10.0.0.5"}, "", "name one reader"},
        {{}, "", "no reader named"},
    };
    for (const auto &c : cases) {
        // Built outside the try block: these words must all parse, and the error has to come from
        // ReaderAddressFrom.
        const Arguments arguments(c.words, ReaderOptions(), {});
        if (*c.address != '\0') {
            EXPECT_EQ(ReaderAddressFrom(arguments).text, c.address);
            continue;
        }
        try {
            ReaderAddressFrom(arguments);
            // Reached only when nothing was thrown, so a bad address that is accepted fails the
            // test instead of passing silently.
            ADD_FAILURE() << "taken: " << c.problem;
        } catch (const UsageError &error) {
            EXPECT_NE(std::string(error.what()).find(c.problem), std::string::npos) << error.what();
        }
    }
}
