// The reader settings keys: which values they accept, what an export keeps,
// and their reads and writes through a reader session whose library calls
// are scripted here (the window's operations on them are the page tests').
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "core/ParameterBlock.h"
#include "core/ReaderFailure.h"
#include "core/ReaderSession.h"
#include "core/ReaderSettings.h"

namespace {
// One key and value, and whether CheckAssignments should take the pair.
struct ValueCase {
    const char *key;
    const char *value;
    bool accepted;
};

class ConfigValueTable : public testing::TestWithParam<ValueCase> {};

TEST_P(ConfigValueTable, AcceptsWhatTheReaderCanHold)
{
    const ValueCase &c = GetParam();
    // CheckAssignments returns a list of problems, so an empty list means the value is accepted.
    // Each case passes a single pair, so a problem can only come from that pair.
    EXPECT_EQ(CheckAssignments({{c.key, c.value}}).empty(), c.accepted) << c.key << '=' << c.value;
}

// Numeric limits are tried from both sides: power 32 passes and 33 fails, population 65535 passes
// and 65536 fails. Other rows pin the spelling: " 5" fails for its blank, "ab" for its case, a
// frequency list for a repeated point or a trailing comma. "15" for output.time-interval fails
// though the larger 2550 passes, so that key has more than an upper limit. A change to an accepted
// range needs both of its neighbours here changed.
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
                    ValueCase{"antenna.8.enabled", "off", true}, ValueCase{"antenna.8.power", "32", true},
                    ValueCase{"antenna.5.power", "33", false}, ValueCase{"antenna.9.power", "30", false},
                    ValueCase{"gen2.session", "3", true}, ValueCase{"gen2.session", "4", false},
                    ValueCase{"gen2.target", "AB", true}, ValueCase{"gen2.target", "ab", false},
                    ValueCase{"gen2.population", "65535", true}, ValueCase{"gen2.population", "65536", false},
                    ValueCase{"gen2.mode", "reader", true}, ValueCase{"gen2.mode", "2", true},
                    ValueCase{"gen2.mode", "-1", false}, ValueCase{"gen2.select.1", "none", true},
                    ValueCase{"gen2.select.2", "tid:0:E28:4", true}, ValueCase{"gen2.select.1", "epc:32:XY", false},
                    ValueCase{"gen2.select.1", "", false}, ValueCase{"no.such.key", "1", false}));

TEST(CheckAssignments, ReportsEveryProblem)
{
    // Three of the four are wrong: led has an unknown word, bogus is no key, and the power is no
    // number. Only buzzer passes. A count of 3 shows that checking goes on after the first
    // problem.
    const auto problems =
        CheckAssignments({{"led", "maybe"}, {"bogus", "1"}, {"buzzer", "on"}, {"antenna.1.power", "x"}});
    EXPECT_EQ(problems.size(), 3u);
}

TEST(ExportedValues, LeavesOutSettingsWhoseSwitchIsOff)
{
    // Traced by switch: mode is not trigger, so its interval goes; Wiegand is off, so its format
    // goes; relay is on, so the hold time stays; the filter is off, so its time goes. The switches
    // themselves stay even when off. output.bank has no switch here and is left out because its
    // value is empty.
    const SettingValues all{{"mode", "command"},          {"mode.trigger-interval", "5"},
                            {"interface.wiegand", "off"}, {"interface.wiegand-format", "wiegand26"},
                            {"interface.relay", "on"},    {"interface.relay-hold-time", "3"},
                            {"output.filter", "off"},     {"output.filter-time", "9"},
                            {"output.bank", ""}};
    const SettingValues expected{{"mode", "command"},
                                 {"interface.wiegand", "off"},
                                 {"interface.relay", "on"},
                                 {"interface.relay-hold-time", "3"},
                                 {"output.filter", "off"}};
    EXPECT_EQ(ExportedValues(all), expected);
}

// A dependent setting with the values its switch was read with: whether the export keeps it.
struct DependencyCase {
    // The values present besides the dependent one; an empty map stands for a switch that was not
    // read at all.
    SettingValues switches;
    const char *dependent;
    bool kept;
};

class DependencyTable : public testing::TestWithParam<DependencyCase> {};

TEST_P(DependencyTable, DependentSettingCountsOnlyWithItsSwitchOn)
{
    const DependencyCase &c = GetParam();
    SettingValues all = c.switches;
    // The value only has to be non-empty, since an export drops empty ones; just the key's
    // presence is checked below.
    all[c.dependent] = "3";
    EXPECT_EQ(ExportedValues(all).count(c.dependent) == 1, c.kept) << c.dependent;
}

// The Wiegand and relay rows set the other switch the opposite way, so a setting tied to the wrong
// switch would fail. A switch that is missing or holds a word like "maybe" counts as off.
// output.start is the counterexample: it stays with mode "command", since it does not depend on
// the mode.
INSTANTIATE_TEST_SUITE_P(
    Cases, DependencyTable,
    testing::Values(
        DependencyCase{{{"mode", "trigger"}}, "mode.trigger-interval", true},
        DependencyCase{{{"mode", "timing"}}, "mode.trigger-interval", false},
        DependencyCase{{}, "mode.trigger-interval", false},
        DependencyCase{{{"interface.wiegand", "on"}}, "interface.wiegand-format", true},
        DependencyCase{{{"interface.wiegand", "off"}, {"interface.relay", "on"}}, "interface.wiegand-format", false},
        DependencyCase{{{"interface.relay", "on"}, {"interface.wiegand", "off"}}, "interface.relay-hold-time", true},
        DependencyCase{{{"interface.relay", "off"}, {"interface.wiegand", "on"}}, "interface.relay-hold-time", false},
        DependencyCase{{{"output.filter", "on"}}, "output.filter-time", true},
        DependencyCase{{{"output.filter", "off"}}, "output.filter-time", false},
        DependencyCase{{{"output.filter", "maybe"}}, "output.filter-time", false},
        DependencyCase{{{"mode", "command"}}, "output.start", true}));

TEST(SettingGroups, EveryDependencyOfTheParameterBlockHasItsKeys)
{
    // Counts the groups that sit on one parameter address; each match adds 1.
    const auto groupAt = [](int address) {
        int found = 0;
        for (const SettingGroup &group : SettingGroups())
            found += group.parameter == address;
        return found;
    };
    // Exactly one group is wanted for both ends of a dependency. 0 would mean that a dependency
    // has no keys to apply to, and 2 that two groups claim the same byte. An entry added to
    // kDependencies is checked here without further changes.
    for (const ParameterBlock::Dependency &dependency : ParameterBlock::kDependencies) {
        EXPECT_EQ(groupAt(dependency.setting), 1) << dependency.setting;
        EXPECT_EQ(groupAt(dependency.switchAddress), 1) << dependency.switchAddress;
    }
}

// A reader on handles (0, 7) holding antennas (ports_ of them, ports 5-8 with
// their own power), network access, parameter bytes and Gen2 inventory
// settings; every call it takes is noted, with what it was given.
class ScriptedReader : public testing::Test {
protected:
    // The entries read the fields at the time of each call, so a test may change ports_, gen2_ or
    // memory_ between two operations and the next call follows.
    ScriptedReader()
    {
        session_.connection().handles = {0, kSocket};
        ReaderLibrary &library = session_.library();
        library.Config_GetAntenna = [this](int serial, int socket, int *enabled, int *status, int reader) {
            note("Config_GetAntenna", serial, socket, reader);
            *enabled = enabledMask_;
            *status = 0;
            // The outputs are filled in before the scripted failure is returned, so a caller must
            // go by the result and not by the data.
            return failing_ == "Config_GetAntenna" ? failure_ : 0;
        };
        library.Config_SetAntenna = [this](int serial, int socket, int mask, int reader) {
            // The mask is noted in decimal, so 0b1001 appears as 9. enabledMask_ is not changed: a
            // later read still gives the old mask.
            note("Config_SetAntenna " + std::to_string(mask), serial, socket, reader);
            return 0;
        };
        library.Config_GetPortRfPower = [this](int serial, int socket, int port, int *dbm, int reader) {
            note("Config_GetPortRfPower " + std::to_string(port), serial, socket, reader);
            // The call was noted before this refusal, so questions about ports the reader lacks
            // show up in calls_ too. The cast matters because all returns of a lambda without a
            // declared type must have the same type, here int.
            if (port > ports_)
                return static_cast<int>(RFID_ERR_NO_PORT);
            *dbm = 20 + port;
            // The power tells the port: port 6 reads as 26, so a value filed under the wrong port
            // would be noticed.
            return 0;
        };
        library.Config_SetPortRfPower = [this](int serial, int socket, int port, int dbm, int reader) {
            note("Config_SetPortRfPower " + std::to_string(port) + '=' + std::to_string(dbm), serial, socket, reader);
            return port > ports_ ? static_cast<int>(RFID_ERR_NO_PORT) : 0;
        };
        library.Config_GetRfPower = [this](int serial, int socket, unsigned char *power, int reader) {
            note("Config_GetRfPower", serial, socket, reader);
            // Fills four bytes, so the caller's buffer must hold at least that many.
            std::fill(power, power + 4, 30);
            return 0;
        };
        library.Config_GetFreqPoint = [this](int serial, int socket, int *count, int *points, int reader) {
            note("Config_GetFreqPoint", serial, socket, reader);
            *count = 0;
            points[0] = 2;
            return 0;
        };
        library.Config_GetInPort = [this](int serial, int socket, unsigned char port, unsigned char *level,
                                          int reader) {
            note("Config_GetInPort " + std::to_string(port), serial, socket, reader);
            *level = 1;
            return 0;
        };
        library.GEN2_GetInventorySettings = [this](int serial, int socket, RFID_InventorySettings *settings,
                                                   int reader) {
            note("GEN2_GetInventorySettings", serial, socket, reader);
            *settings = inventory_;
            // As with a real query, the result decides: the settings are written out even when
            // gen2_ is false and the call is refused.
            return gen2_ ? 0 : static_cast<int>(RFID_ERR_UNSUPPORTED);
        };
        library.GEN2_SetInventorySettings = [this](int serial, int socket, const RFID_InventorySettings *settings,
                                                   int reader) {
            note("GEN2_SetInventorySettings", serial, socket, reader);
            // Stored, so tests can look at inventory_ to see what was sent, and a later read
            // returns it.
            inventory_ = *settings;
            return gen2_ ? 0 : static_cast<int>(RFID_ERR_UNSUPPORTED);
        };
        library.Config_GetIntrnetAccess = [this](int serial, int socket, unsigned char *ip, unsigned char *mask,
                                                 unsigned char *gateway, unsigned char *port, int reader) {
            note("Config_GetIntrnetAccess", serial, socket, reader);
            std::copy(network_[0].begin(), network_[0].end(), ip);
            std::copy(network_[1].begin(), network_[1].end(), mask);
            std::copy(network_[2].begin(), network_[2].end(), gateway);
            // These two bytes are the 15 and 161 that the network write must send back unchanged.
            port[0] = 0x0F;
            port[1] = 0xA1;
            return 0;
        };
        library.Config_SetIntrnetAccess = [this](int serial, int socket, const unsigned char *ip,
                                                 const unsigned char *mask, const unsigned char *gateway,
                                                 const unsigned char *port, int reader) {
            // Prints four address bytes as dotted decimal, so that an expected call can be written
            // as readable text.
            const auto text = [](const unsigned char *b) {
                return std::to_string(b[0]) + '.' + std::to_string(b[1]) + '.' + std::to_string(b[2]) + '.' +
                       std::to_string(b[3]);
            };
            note("Config_SetIntrnetAccess " + text(ip) + ' ' + text(mask) + ' ' + text(gateway) + " port " +
                     std::to_string(port[0]) + ',' + std::to_string(port[1]),
                 serial, socket, reader);
            return 0;
        };
        library.Parameter_GetReader = [this](int serial, int socket, int address, int length, unsigned char *buffer,
                                             int reader) {
            note("Parameter_GetReader " + std::to_string(address) + '/' + std::to_string(length), serial, socket,
                 reader);
            // An address no test has set reads as 0, because the map creates the missing entry.
            // One byte is written whatever the length; the length goes into the note, so a request
            // for more than one byte would fail the comparison.
            buffer[0] = memory_[address];
            return failing_ == "Parameter_GetReader" ? failure_ : 0;
        };
        library.Parameter_SetReader = [this](int serial, int socket, int address, int length,
                                             const unsigned char *buffer, int reader) {
            note("Parameter_SetReader " + std::to_string(address) + '=' + std::to_string(buffer[0]) + '/' +
                     std::to_string(length),
                 serial, socket, reader);
            // Kept for later reads, so a second partial write would start from what the first one
            // left.
            memory_[address] = buffer[0];
            return 0;
        };
    }

    // Every scripted call passes through here, so each test also checks the handles and the reader
    // address without saying so. The checks are not fatal: the call is recorded even when one
    // fails, and the list of calls stays complete.
    void note(const std::string &call, int serial, int socket, int reader)
    {
        EXPECT_EQ(serial, 0) << call;
        EXPECT_EQ(socket, kSocket) << call;
        EXPECT_EQ(reader, 255) << call;
        calls_.push_back(call);
    }

    // What the antenna group's read asks to learn the ports of a reader with the first four only.
    static std::vector<std::string> probedFourPorts()
    {
        return {"Config_GetPortRfPower 8", "Config_GetPortRfPower 7", "Config_GetPortRfPower 6",
                "Config_GetPortRfPower 5"};
    }

    static constexpr int kSocket = 7;
    ReaderSession session_{1};
    // Built from session_, so it must be declared after it: members are initialised in the order
    // of their declaration.
    ReaderSettings settings_{session_};
    std::vector<std::string> calls_;
    // Bit 0 is port 1, so 0b1011 means ports 1, 2 and 4 on and port 3 off.
    int enabledMask_ = 0b1011;
    int ports_ = 4;
    bool gen2_ = true; // an LLRP reader has the Gen2 inventory settings
    // In the order of the keys: session 2, target B, population 40, mode 3, and no select filters.
    RFID_InventorySettings inventory_{2, RFID_TARGET_B, 40, 3, 0, {}};
    // Address, mask and gateway, in the order in which the network entries copy them.
    std::array<std::array<unsigned char, 4>, 3> network_{{{192, 168, 1, 200}, {255, 255, 255, 0}, {192, 168, 1, 1}}};
    std::map<int, unsigned char> memory_;
    // The name of the entry that is to return failure_. Only Config_GetAntenna and
    // Parameter_GetReader look at it; naming another entry has no effect.
    std::string failing_;
    int failure_ = 0;
};

TEST_F(ScriptedReader, GroupGivenInPartIsReadFirstAndKeepsItsOtherKeys)
{
    // One key of the antenna group is given, so the others come from the reader: mask 0b1011 with
    // port 2's bit cleared is 0b1001, sent as 9. The port questions come between the read and the
    // write, since the mask must cover each port the reader has.
    settings_.write({{"antenna.2.enabled", "off"}});
    std::vector<std::string> expected{"Config_GetAntenna"};
    for (const std::string &probe : probedFourPorts())
        expected.push_back(probe);
    expected.push_back("Config_SetAntenna 9");
    EXPECT_EQ(calls_, expected);
}

TEST_F(ScriptedReader, WholeGroupIsWrittenWithoutReading)
{
    // With all eight keys given nothing is missing, so neither the mask nor the ports are asked
    // for. Ports 2, 4 and 6 are on: 2 + 8 + 32 = 42.
    settings_.write({{"antenna.1.enabled", "off"},
                     {"antenna.2.enabled", "on"},
                     {"antenna.3.enabled", "off"},
                     {"antenna.4.enabled", "on"},
                     {"antenna.5.enabled", "off"},
                     {"antenna.6.enabled", "on"},
                     {"antenna.7.enabled", "off"},
                     {"antenna.8.enabled", "off"}});
    EXPECT_EQ(calls_, (std::vector<std::string>{"Config_SetAntenna 42"}));
}

// A reader's antenna ports, what is set, and the mask sent: every port the reader has keeps its state.
struct AntennaCase {
    const char *name;
    int ports;
    int enabled;
    SettingValues assignments;
    // The mask expected in the last call, with port 1 in the lowest bit.
    int sent;
};

class AntennaWrite : public ScriptedReader, public testing::WithParamInterface<AntennaCase> {};

TEST_P(AntennaWrite, KeepsEveryPortTheReaderHas)
{
    ports_ = GetParam().ports;
    enabledMask_ = GetParam().enabled;
    settings_.write(GetParam().assignments);
    // Only the last call is compared, because the port questions before it differ with the number
    // of ports.
    EXPECT_EQ(calls_.back(), "Config_SetAntenna " + std::to_string(GetParam().sent));
}

// On eight ports, 0xF3 has all but 3 and 4 on. Turning off port 2 clears 0x02 and gives 0xF1;
// turning off port 6 clears 0x20 and gives 0xD3. Turning on port 8 adds 0x80 to 0x01, giving 0x81.
// A mask cut down to four bits would fail all three rows. The names become part of the test names,
// so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, AntennaWrite,
    testing::Values(AntennaCase{"FourPorts", 4, 0b1011, {{"antenna.2.enabled", "off"}}, 0b1001},
                    AntennaCase{"EightPortsOneOfTheFirstFour", 8, 0xF3, {{"antenna.2.enabled", "off"}}, 0xF1},
                    AntennaCase{"EightPortsOneAboveThem", 8, 0xF3, {{"antenna.6.enabled", "off"}}, 0xD3},
                    AntennaCase{"EightPortsTurnedOn", 8, 0x01, {{"antenna.8.enabled", "on"}}, 0x81}),
    [](const testing::TestParamInfo<AntennaCase> &info) { return std::string(info.param.name); });

TEST_F(ScriptedReader, EveryPortHasItsKeysOnlyWhereTheReaderHasIt)
{
    // Ports 5 and 6 exist beyond the first four, 7 and 8 do not, so the keys have to stop in the
    // middle of the upper half.
    ports_ = 6;
    const SettingValues six = settings_.read({"antenna.1.enabled", "antenna.6.power"});
    EXPECT_EQ(six.count("antenna.6.enabled"), 1u);
    EXPECT_EQ(six.count("antenna.7.enabled"), 0u);
    EXPECT_EQ(six.at("antenna.6.power"), "26");
    settings_.write({{"antenna.6.power", "12"}});
    EXPECT_EQ(calls_.back(), "Config_SetPortRfPower 6=12");

    // The same settings_ object now meets a smaller reader; the results below hold only if the
    // ports are asked for again and not remembered from the reads above.
    ports_ = 4;
    const SettingValues all = settings_.read(); // every key the reader has: a port it lacks is no failure
    EXPECT_EQ(all.count("antenna.4.enabled"), 1u);
    EXPECT_EQ(all.count("antenna.5.enabled") + all.count("antenna.5.power"), 0u);
    // Named outright, a missing port does count as lacking, unlike in a read of everything.
    // antenna.4.power exists and so is not listed.
    const SettingsReading named = settings_.readAvailable({"antenna.5.enabled", "antenna.5.power", "antenna.4.power"});
    EXPECT_EQ(named.lacking, (std::vector<std::string>{"antenna.5.enabled", "antenna.5.power"}));
    try {
        // read() has no list of lacking keys to return, so a named port that is missing ends in a
        // ReaderFailure carrying the key and the library's result.
        settings_.read({"antenna.7.power"});
        FAIL() << "no failure";
    } catch (const ReaderFailure &failure) {
        EXPECT_EQ(failure.what(), "antenna.7.power query: " + ResultText(RFID_ERR_NO_PORT));
    }
    EXPECT_THROW(settings_.write({{"antenna.7.power", "12"}}), ReaderFailure);
}

TEST_F(ScriptedReader, ReadingEverythingLeavesOutAndNamesWhatTheProtocolLacks)
{
    // Two causes at once: the Gen2 query is refused through gen2_, and every parameter byte
    // through failing_. The antenna group still answers, so there is something left to read.
    gen2_ = false;
    failing_ = "Parameter_GetReader";
    failure_ = RFID_ERR_UNSUPPORTED;
    const SettingsReading reading = settings_.readAvailable();
    EXPECT_EQ(reading.values.count("antenna.1.enabled"), 1u);
    EXPECT_EQ(reading.values.count("led") + reading.values.count("gen2.session"), 0u);
    // Keys from several groups, including dependent ones such as output.filter-time: a refused
    // group must name its keys as lacking and not drop them silently.
    for (const char *key : {"led", "mode", "output.filter-time", "gen2.session", "gen2.select.2"})
        EXPECT_NE(std::find(reading.lacking.begin(), reading.lacking.end(), key), reading.lacking.end()) << key;
    EXPECT_EQ(std::find(reading.lacking.begin(), reading.lacking.end(), "antenna.5.power"), reading.lacking.end())
        << "a port the reader lacks is not a setting it lacks";
    // A read of everything leaves the unsupported groups out as well and does not throw; it only
    // lacks the list of what is missing.
    EXPECT_EQ(settings_.read(), reading.values);
}

TEST_F(ScriptedReader, Gen2KeysAreTheInventorySettingsInWords)
{
    inventory_.filterCount = 1;
    // 16 bits from bit 32 take both bytes, 0x30 and 0x34, which gives "3034"; the bank comes first
    // and the action 0 last: epc:32:3034:0.
    inventory_.filters[0] = RFID_SelectFilter{RFID_BANK_EPC, 32, 16, 0, {0x30, 0x34}};
    // Naming one key returns its whole group, since a single call delivers all six values.
    EXPECT_EQ(settings_.read({"gen2.mode"}), (SettingValues{{"gen2.session", "2"},
                                                            {"gen2.target", "B"},
                                                            {"gen2.population", "40"},
                                                            {"gen2.mode", "3"},
                                                            {"gen2.select.1", "epc:32:3034:0"},
                                                            {"gen2.select.2", "none"}}));
    // Drops the call made by the read above, so that the list below holds only what the write
    // does.
    calls_.clear();
    // Given in part: read first, the rest kept; a second filter without a first is sent as the first.
    settings_.write({{"gen2.mode", "reader"}, {"gen2.select.1", "none"}, {"gen2.select.2", "tid:0:E28:4"}});
    // Three keys of one group cost one read and one write, not a pair for each key.
    EXPECT_EQ(calls_, (std::vector<std::string>{"GEN2_GetInventorySettings", "GEN2_SetInventorySettings"}));
    // Session was not given, so the 2 that was read must come back.
    EXPECT_EQ(inventory_.session, 2);
    EXPECT_EQ(inventory_.rfMode, RFID_READER_RF_MODE);
    // The cleared first filter leaves no gap: the TID filter given as the second moves to index 0
    // and the count stays 1.
    ASSERT_EQ(inventory_.filterCount, 1);
    EXPECT_EQ(inventory_.filters[0].bank, RFID_BANK_TID);
    EXPECT_EQ(inventory_.filters[0].action, 4);

    gen2_ = false; // a reader of our own protocol
    try {
        settings_.write({{"gen2.session", "1"}});
        FAIL() << "no failure";
    } catch (const ReaderFailure &failure) {
        // The partial write has to read first, so the failure names the query; the set is not
        // reached.
        EXPECT_EQ(failure.what(), "inventory settings query: " + ResultText(RFID_ERR_UNSUPPORTED));
    }
}

TEST_F(ScriptedReader, ParameterByteGivenInPartKeepsItsOtherBits)
{
    // The relay joins Wiegand in one byte: 0x02 becomes 0x12, the 18 in the expected call.
    memory_[ParameterBlock::kOutputInterfaces] = 0x02; // Wiegand on
    // Turning the LED on adds 0x01 to the buzzer's 0x02, which gives 3.
    memory_[ParameterBlock::kLedBuzzer] = 0x02;        // buzzer on
    // Given in a different order from the one in which the calls go out. Mode and its interval are
    // written without a read, as one key fills each of those bytes; the other two bytes are shared
    // with a key not given and are read first.
    settings_.write({{"interface.relay", "on"}, {"led", "on"}, {"mode", "trigger"}, {"mode.trigger-interval", "3"}});
    // In table order: LED and buzzer, mode, its trigger interval, then the interfaces.
    EXPECT_EQ(calls_, (std::vector<std::string>{"Parameter_GetReader 27/1", "Parameter_SetReader 27=3/1",
                                                "Parameter_SetReader 144=2/1", "Parameter_SetReader 146=3/1",
                                                "Parameter_GetReader 151/1", "Parameter_SetReader 151=18/1"}));
}

TEST_F(ScriptedReader, NetworkWriteSendsTheReadersOwnPortBack)
{
    // The mask and gateway are not given and are filled in from the reader. There are two queries
    // before the write; the gateway test below stops after one, so filling in takes the first. The
    // port is part of the same library call, and a write that sent anything but the 15,161 it read
    // would change it unasked.
    settings_.write({{"network.ip", "10.0.0.9"}});
    EXPECT_EQ(calls_,
              (std::vector<std::string>{"Config_GetIntrnetAccess", "Config_GetIntrnetAccess",
                                        "Config_SetIntrnetAccess 10.0.0.9 255.255.255.0 192.168.1.1 port 15,161"}));
}

TEST_F(ScriptedReader, ValueReadThatCannotBeWrittenBackStopsTheGroup)
{
    network_[2] = {0, 0, 0, 0};
    try {
        settings_.write({{"network.ip", "10.0.0.9"}});
        FAIL() << "no failure";
    } catch (const ReaderFailure &failure) {
        // Both sides are C strings here, and EXPECT_EQ would compare their pointers; elsewhere the
        // expected text is a std::string, which makes EXPECT_EQ compare contents.
        EXPECT_STREQ(failure.what(),
                     "the reader holds a value for network.gateway that cannot be written back; set it as well");
    }
    // The one query and no set: the new address is not sent on its own either.
    EXPECT_EQ(calls_, (std::vector<std::string>{"Config_GetIntrnetAccess"}));
}

struct FailureCase {
    const char *key;
    // Goes into failing_, so it must be one of the two entries that look at it.
    const char *call;
    int result;
    // The words before the colon; the test adds the library's text for the result.
    const char *message;
};

class ScriptedReaderFailure : public ScriptedReader, public testing::WithParamInterface<FailureCase> {};

// A failed call ends the read with its own words and the library's; the session hears of it
// (an unsupported setting is told once in its log).
TEST_P(ScriptedReaderFailure, EndsTheReadWithWhatFailedAndWhy)
{
    const FailureCase &c = GetParam();
    failing_ = c.call;
    failure_ = c.result;
    try {
        // A named key whose group fails ends the read even when the result is
        // RFID_ERR_UNSUPPORTED, whereas a read of everything would leave it out.
        settings_.read({c.key});
        FAIL() << "no failure";
    } catch (const ReaderFailure &failure) {
        EXPECT_EQ(failure.what(), std::string(c.message) + ": " + ResultText(c.result));
    }
    // Checks both directions: the line must be there for the unsupported setting and must be
    // absent for the time-out and for result 3.
    EXPECT_EQ(session_.log().lines().contains("This reader does not support this setting"),
              c.result == RFID_ERR_UNSUPPORTED);
}

// A parameter failure names the address and not the key: output.filter is read from 147, and
// buzzer from 27, the byte it shares with the LED.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptedReaderFailure,
    testing::Values(FailureCase{"antenna.3.enabled", "Config_GetAntenna", RFID_ERR_TIMEOUT, "antenna query"},
                    FailureCase{"output.filter", "Parameter_GetReader", RFID_ERR_UNSUPPORTED, "reading parameter 147"},
                    FailureCase{"buzzer", "Parameter_GetReader", 3, "reading parameter 27"}));

TEST_F(ScriptedReader, ReadsOnlyTheGroupsOfTheKeysNamed)
{
    // Bit 0 alone: LED on, buzzer off.
    memory_[ParameterBlock::kLedBuzzer] = 0x01;
    const SettingValues values = settings_.read({"buzzer", "antenna.4.enabled"});
    // Each named key brings its whole group: buzzer brings led, and antenna.4.enabled the other
    // ports. Mask 0b1011 leaves port 3 off, and ports 5 to 8 do not appear because the reader
    // refuses them.
    EXPECT_EQ(values, (SettingValues{{"led", "on"},
                                     {"buzzer", "off"},
                                     {"antenna.1.enabled", "on"},
                                     {"antenna.2.enabled", "on"},
                                     {"antenna.3.enabled", "off"},
                                     {"antenna.4.enabled", "on"}}));
    std::vector<std::string> expected{"Config_GetAntenna"};
    for (const std::string &probe : probedFourPorts())
        expected.push_back(probe);
    // The parameter byte comes last although buzzer was named first, so the groups are read in
    // their own order. No other group is asked.
    expected.push_back("Parameter_GetReader 27/1");
    EXPECT_EQ(calls_, expected);
    // An unknown key is an error in the request, not an answer from the reader, so it is reported
    // as std::invalid_argument.
    EXPECT_THROW(settings_.read({"no.such.key"}), std::invalid_argument);
}
} // namespace
