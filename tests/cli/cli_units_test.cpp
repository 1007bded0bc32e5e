#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "cli/Arguments.h"
#include "cli/ConfigKeys.h"
#include "cli/Failure.h"
#include "cli/TagOutput.h"

namespace {
struct ValueCase {
    const char *key;
    const char *value;
    bool accepted;
};

class ConfigValueTable : public testing::TestWithParam<ValueCase> {};

TEST_P(ConfigValueTable, AcceptsWhatTheReaderCanHold)
{
    const ValueCase &c = GetParam();
    EXPECT_EQ(CheckAssignments({{c.key, c.value}}).empty(), c.accepted) << c.key << '=' << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigValueTable,
    testing::Values(ValueCase{"antenna.1.enabled", "on", true}, ValueCase{"antenna.4.enabled", "yes", false},
                    ValueCase{"antenna.2.power", "32", true}, ValueCase{"antenna.2.power", "33", false},
                    ValueCase{"antenna.2.power", "-1", false}, ValueCase{"antenna.2.power", " 5", false},
                    ValueCase{"frequency", "europe", true}, ValueCase{"frequency", "900.00,930.75", true},
                    ValueCase{"frequency", "902.80", false}, ValueCase{"frequency", "902.75,902.75", false},
                    ValueCase{"frequency", "902.75,", false}, ValueCase{"frequency", "", false},
                    ValueCase{"network.ip", "10.0.0.9", true}, ValueCase{"network.mask", "255.255.255.256", false},
                    ValueCase{"network.gateway", "0.0.0.0", false}, ValueCase{"mode", "trigger", true},
                    ValueCase{"mode.trigger-interval", "0", false}, ValueCase{"mode.trigger-interval", "255", true},
                    ValueCase{"interface.relay-hold-time", "256", false},
                    ValueCase{"interface.wiegand-format", "wiegand34", true},
                    ValueCase{"output.time-interval", "2550", true}, ValueCase{"output.time-interval", "15", false},
                    ValueCase{"output.bank", "tid", true}, ValueCase{"output.data", "buffer", true},
                    ValueCase{"output.filter-time", "255", true}, ValueCase{"io.relay", "high", true},
                    ValueCase{"no.such.key", "1", false}));

TEST(CheckAssignments, ReportsEveryProblem)
{
    const auto problems =
        CheckAssignments({{"led", "maybe"}, {"bogus", "1"}, {"buzzer", "on"}, {"antenna.1.power", "x"}});
    EXPECT_EQ(problems.size(), 3u);
}

TEST(ExportedValues, LeavesOutSettingsWhoseSwitchIsOff)
{
    const ConfigValues all{{"mode", "command"},          {"mode.trigger-interval", "5"},
                           {"interface.wiegand", "off"}, {"interface.wiegand-format", "wiegand26"},
                           {"interface.relay", "on"},    {"interface.relay-hold-time", "3"},
                           {"output.filter", "off"},     {"output.filter-time", "9"},
                           {"output.bank", ""}};
    const ConfigValues expected{{"mode", "command"},
                                {"interface.wiegand", "off"},
                                {"interface.relay", "on"},
                                {"interface.relay-hold-time", "3"},
                                {"output.filter", "off"}};
    EXPECT_EQ(ExportedValues(all), expected);
}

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

TEST(ReadFromRecord, IdentityAndAntennaInsideTheRecord)
{
    RFID_TagRecord record{};
    record.rssi = -40;
    const unsigned char bytes[] = {0xE2, 0x00, 0x01, 3};
    std::memcpy(record.data, bytes, sizeof bytes);
    for (int length : {0, 1, -5, RFID_TAG_RECORD_DATA + 1}) {
        record.length = length;
        EXPECT_FALSE(ReadFromRecord(record, {})) << length;
    }
    record.length = 4;
    const auto read = ReadFromRecord(record, {});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->epc, "E20001");
    EXPECT_EQ(read->antenna, 3);
    EXPECT_EQ(read->rssi, -40);
}

TEST(ReadLine, EachFormat)
{
    const TagRead read{"3000ABCD", 2, -51, WallTime(std::chrono::milliseconds(1'700'000'000'123))};
    EXPECT_EQ(ReadLine(OutputFormat::Csv, read), "3000ABCD,2,-51,2023-11-14T22:13:20.123Z\n");
    EXPECT_EQ(ReadLine(OutputFormat::Jsonl, read),
              "{\"epc\":\"3000ABCD\",\"antenna\":2,\"rssi\":-51,\"time\":\"2023-11-14T22:13:20.123Z\"}\n");
    EXPECT_EQ(ReadHeader(OutputFormat::Csv), "epc,antenna,rssi,time\n");
    EXPECT_EQ(ReadHeader(OutputFormat::Jsonl), "");
}
} // namespace

TEST(ConfigKeys, EveryKeyIsInTheManualPage)
{
    std::ifstream file(KORVAN_CLI_MANUAL);
    ASSERT_TRUE(file) << KORVAN_CLI_MANUAL;
    const std::string manual((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (const ConfigGroup &group : ConfigGroups())
        for (const ConfigKey &key : group.keys) {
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
