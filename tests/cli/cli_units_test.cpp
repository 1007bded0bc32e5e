#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "cli/Arguments.h"
#include "cli/Failure.h"
#include "cli/TagOutput.h"
#include "core/ReaderSettings.h"

namespace {
TEST(Arguments, OptionsFlagsAndPositionals)
{
    const Arguments arguments({"get", "--tcp=127.0.0.1:9", "--unique", "--baud", "9600", "--", "--x"}, {"tcp", "baud"},
                              {"unique"});
    EXPECT_EQ(arguments.value("tcp"), "127.0.0.1:9");
    EXPECT_TRUE(arguments.has("unique"));
    EXPECT_EQ(arguments.integer("baud", 300, 115200, 0), 9600);
    EXPECT_EQ(arguments.positional(), (std::vector<std::string>{"get", "--x"}));
    EXPECT_THROW(Arguments({"--nope"}, {}, {}), UsageError);
    EXPECT_THROW(Arguments({"--tcp"}, {"tcp"}, {}), UsageError);
    EXPECT_THROW(Arguments({"--unique=1"}, {}, {"unique"}), UsageError);
    EXPECT_THROW(Arguments({"--baud", "9x"}, {"baud"}, {}).integer("baud", 1, 10, 0), UsageError);
}

TEST(ReadLine, EachFormat)
{
    TagRead read;
    read.epc = {0x30, 0x00, 0xAB, 0xCD};
    read.antenna = 2;
    read.rssiDbm = -51;
    read.lastSeenUs = 1'700'000'000'123'456;
    EXPECT_EQ(ReadLine(OutputFormat::Csv, read), "3000ABCD,2,-51,2023-11-14T22:13:20.123Z\n");
    EXPECT_EQ(ReadLine(OutputFormat::Jsonl, read),
              "{\"epc\":\"3000ABCD\",\"antenna\":2,\"rssi\":-51,\"time\":\"2023-11-14T22:13:20.123Z\"}\n");
    EXPECT_EQ(ReadHeader(OutputFormat::Csv), "epc,antenna,rssi,time\n");
    EXPECT_EQ(ReadHeader(OutputFormat::Jsonl), "");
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
    summaries.record(read);
    EXPECT_EQ(summaries.lines(OutputFormat::Csv), "E200,65536,1970-01-01T00:00:01.000Z,1970-01-01T00:00:03.000Z\n");
}
} // namespace

TEST(ConfigKeys, EveryKeyIsInTheManualPage)
{
    std::ifstream file(KORVAN_CLI_MANUAL);
    ASSERT_TRUE(file) << KORVAN_CLI_MANUAL;
    const std::string manual((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (const SettingGroup &group : SettingGroups())
        for (const SettingKey &key : group.keys) {
            std::string name = key.name;
            if (name.rfind("antenna.", 0) == 0)
                name[8] = '1';   // listed as antenna.1.enabled ... antenna.4.enabled
            bool listed = false; // as a whole word
            for (std::size_t at = manual.find(name); at != std::string::npos && !listed; at = manual.find(name, at + 1))
                listed = at > 0 && manual[at - 1] == ' ' &&
                         std::string(" \n\"").find(manual[at + name.size()]) != std::string::npos;
            EXPECT_TRUE(listed) << key.name;
        }
}
