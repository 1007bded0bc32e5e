// The protocol library over LLRP against readers with the quirks of readers on
// the market (tests/reader/llrp/quirky_reader.js), through the C calls: a
// refused AISpec stop trigger, Select or report content, a link monitor that
// drops clients with unanswered keepalives, a reader that falls silent while
// idle, LLRP 1.1 and an
// unknown version, regions outside ours, 8 antennas and reports of ports not
// asked for, and all of them at once with the vendor messages, odd tables and
// early reports the library already survived, every frame checked by tshark.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "reader/RFID_StandardProtocol.h"
#include "support/LlrpCapture.h"
#include "support/LlrpReaderScript.h"

namespace {

constexpr int kAny = RFID_ANY_READER;

int count(const std::vector<std::string> &names, const std::string &name)
{
    return static_cast<int>(std::count(names.begin(), names.end(), name));
}

// The received messages of this name, one JSON line each.
std::vector<std::string> linesOf(const LlrpReaderScript &reader, const std::string &name)
{
    std::vector<std::string> found;
    // The closing quote is part of the pattern, so ADD_ROSPEC does not also find
    // ADD_ROSPEC_RESPONSE. The lines stay in the order the reader received them, which lets the
    // tests tell the first request from the later ones.
    for (const std::string &line : reader.messages())
        if (line.find("\"name\":\"" + name + "\"") != std::string::npos)
            found.push_back(line);
    return found;
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Polls for a condition with short intervals and a generous bound.
template <class Condition> bool eventually(Condition condition)
{
    // 500 rounds of 10 ms bound the wait at about five seconds plus the time the condition itself
    // takes.
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One more look after the last sleep, so that a change during that sleep still counts.
    return condition();
}

// What the tests compare of an RFID_TagRead, with the EPC as upper-case hex so that it can be held
// against the scenario's text.
struct Read {
    std::string epc;
    int antenna = 0;
    std::uint32_t flags = 0; // RFID_READ_*
};

// A handle_ of 0 means that no connection is open. A test that closes the connection itself has to
// set it back to 0, or TearDown closes it a second time.
class LlrpQuirksTest : public ::testing::Test {
protected:
    // Generous: the reader is a node process on a busy machine.
    void SetUp() override { RFID_SetTimeouts(0, 5000); }
    void TearDown() override
    {
        // reader_ is still empty if a test ended before it started a reader. In a test that starts
        // several, this looks at the last one, as each start destroys the reader before it.
        if (reader_ && reader_->available())
            EXPECT_EQ(count(reader_->messageNames(), "BAD_FRAME_SENT"), 0); // llrpjs could not read back a frame
        if (handle_ != 0)
            Socket_CloseSocket(handle_);
        // The time-outs are set without a handle and so outlive the test; they are put back for
        // whichever test runs next in the process.
        RFID_SetTimeouts(0, 0);
    }

    // Starts the quirky reader; false (and the test skipped) without node.
    bool startReader(const std::string &scenario)
    {
        // emplace ends a reader left from an earlier case before it starts the new one, so a
        // connection to the old one should be closed first. reader_ stays filled even when the
        // start fails, because the caller then asks it for whyNot().
        reader_.emplace(scenario, 20000, KORVAN_QUIRKY_READER_SCRIPT);
        if (!reader_->available())
            return false;
        return true;
    }

    std::string address() const { return "llrp://127.0.0.1:" + std::to_string(reader_->port()); }

    // The handle goes into the fixture, so TearDown closes it even when an assertion ends the test
    // early.
    int open() { return RFID_Open(address().c_str(), &handle_); }

    // Makes one run, then fetches its records until none are left. It uses EXPECT and not ASSERT
    // because a function that returns a value cannot hold a fatal assertion.
    std::vector<Read> inventory()
    {
        int total = 0;
        EXPECT_EQ(GEN2_MultiTagInventory(0, handle_, &total, kAny), RFID_OK);
        std::vector<Read> reads;
        std::vector<RFID_TagRead> entries(RFID_MAX_RECORDS_PER_FETCH);
        // -1 lets the loop begin; a fetch that gives 0 records ends it.
        for (int fetched = -1; fetched != 0;) {
            // The library takes the size of the caller's record from the first entry alone. It is
            // set again for each fetch because the fetch before has written into the same array.
            entries[0].size = sizeof(RFID_TagRead);
            EXPECT_EQ(BufferM_GetTagReads(0, handle_, entries.data(), static_cast<int>(entries.size()), &fetched, kAny),
                      RFID_OK);
            for (int i = 0; i < fetched; ++i) {
                std::string epc;
                for (int b = 0; b < entries[i].epcLength; ++b) {
                    // Two digits and the terminating zero. The padding matters: byte 0x0A has to
                    // give "0A", or the text would no longer line up with the EPC in the scenario.
                    char hex[3];
                    std::snprintf(hex, sizeof hex, "%02X", entries[i].epc[b]);
                    epc += hex;
                }
                reads.push_back({epc, entries[i].antenna, entries[i].flags});
            }
        }
        // Reports may arrive in a different order from run to run. Sorted by port, a run can be
        // compared with a fixed list, as the scenarios here place one tag at a port.
        std::sort(reads.begin(), reads.end(), [](const Read &a, const Read &b) { return a.antenna < b.antenna; });
        return reads;
    }

    std::optional<LlrpReaderScript> reader_;
    int handle_ = 0;
};

// A macro and not a function, since GTEST_SKIP and ASSERT_EQ return from the function they stand
// in and here have to leave the test itself. It expands to two statements, so it cannot be the
// body of an if without braces.
#define START(scenario)                                                                                                \
    if (!startReader(scenario))                                                                                        \
        GTEST_SKIP() << reader_->whyNot();                                                                             \
    ASSERT_EQ(open(), RFID_OK)

// A piece of a JSON object without its braces, to be joined to the quirks of a scenario. Its ports
// 1 and 3 are the {1, 3} that the tests expect from a full inventory.
const char *const kTwoTags = R"("tags": [{"epc": "E20000172210012345678901", "antenna": 1},
                                         {"epc": "E20000172210012345678902", "antenna": 3}])";

std::vector<int> antennasOf(const std::vector<Read> &reads)
{
    std::vector<int> antennas;
    for (const Read &read : reads)
        antennas.push_back(read.antenna);
    return antennas;
}

} // namespace

TEST_F(LlrpQuirksTest, ARefusedTagObservationStopFallsBackOnceToADurationStopForTheRestOfTheConnection)
{
    START(std::string(R"({"quirks": {"refuseTagObservation": true}, )") + kTwoTags + "}");
    // The frame trace goes to stderr. Only the first run is captured, as that is where the refusal
    // happens.
    testing::internal::CaptureStderr();
    EXPECT_EQ(antennasOf(inventory()), (std::vector<int>{1, 3}));
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(antennasOf(inventory()), (std::vector<int>{1, 3}));
    unsigned char tid[4] = {};
    const unsigned char password[4] = {};
    // Two words from word 2 of the EPC bank, past the CRC and PC words, fill the 4 bytes. An
    // access operation builds its own ROSpec, so it shows that the fallback is not kept for
    // inventories alone.
    EXPECT_EQ(GEN2_SecRead(0, handle_, RFID_BANK_EPC, password, 2, 2, tid, kAny), RFID_OK);

    // Four in all: the first inventory sends the refused form and its replacement, the second
    // inventory one, the read one.
    const auto adds = linesOf(*reader_, "ADD_ROSPEC");
    ASSERT_EQ(adds.size(), 4u); // the refused one, then the plainer form for every run
    EXPECT_TRUE(contains(adds[0], "Tag_Observation"));
    for (std::size_t i = 1; i < adds.size(); ++i)
        EXPECT_TRUE(contains(adds[i], "\"AISpecStopTriggerType\":\"Duration\"")) << adds[i];
    // Said in the frame trace for whoever debugs the reader, not to the caller.
    EXPECT_TRUE(contains(trace, "-- llrp ADD_ROSPEC refused (status 100)")) << trace;
}

// Dropping the filter and trying again, as is done for other refused parts, would hand the caller
// tags it had excluded. So the run fails, and the connection remembers why.
TEST_F(LlrpQuirksTest, ARefusedSelectFailsTheRunUnsupportedForTheRestOfTheConnectionRatherThanReadEveryTag)
{
    START(std::string(R"({"quirks": {"refuseSelect": true}, )") + kTwoTags + "}");
    RFID_InventorySettings settings{};
    ASSERT_EQ(GEN2_GetInventorySettings(0, handle_, &settings, kAny), RFID_OK);
    settings.filterCount = 1;
    // Bit 32 is where the EPC begins, after 16 bits of CRC and 16 of PC. Both tags start with 0xE2
    // and would pass the filter, so the tag list could not show that it had been ignored; the
    // result code has to.
    settings.filters[0] = {RFID_BANK_EPC, 32, 8, 0, {0xE2}};
    // Accepted, because the library learns of the refusal only when the first run sends its
    // ADD_ROSPEC.
    ASSERT_EQ(GEN2_SetInventorySettings(0, handle_, &settings, kAny), RFID_OK);
    int total = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(GEN2_MultiTagInventory(0, handle_, &total, kAny), RFID_ERR_UNSUPPORTED);
    const std::string trace = testing::internal::GetCapturedStderr();
    // Refused from memory: the count of two ADD_ROSPECs below leaves no room for one from this
    // run.
    EXPECT_EQ(GEN2_MultiTagInventory(0, handle_, &total, kAny), RFID_ERR_UNSUPPORTED);
    // The very settings that were accepted before the refusal was known.
    EXPECT_EQ(GEN2_SetInventorySettings(0, handle_, &settings, kAny), RFID_ERR_UNSUPPORTED);
    // Without a filter the connection is fully usable again; the refusal is tied to the Select and
    // not to the handle.
    settings.filterCount = 0;
    ASSERT_EQ(GEN2_SetInventorySettings(0, handle_, &settings, kAny), RFID_OK);
    EXPECT_EQ(antennasOf(inventory()), (std::vector<int>{1, 3}));

    const auto adds = linesOf(*reader_, "ADD_ROSPEC");
    ASSERT_EQ(adds.size(), 2u); // the refused one, then only the run without a filter
    EXPECT_TRUE(contains(adds[0], "C1G2Filter"));
    EXPECT_FALSE(contains(adds[1], "C1G2Filter"));
    EXPECT_TRUE(contains(trace, "-- llrp ADD_ROSPEC refused (status 100) for its C1G2Filter")) << trace;
}

// One report content that the reader refuses, and what the library is expected to say and leave
// out because of it. The refused text is searched for literally in the reader's JSON lines.
struct ContentRefusal {
    const char *quirk;
    const char *refused; // in the first ADD_ROSPEC, in none after it
    const char *note;    // in the frame trace
    bool readerDetails;  // the records still carry the reader's RSSI and times
};

class ReportContentRefusal : public LlrpQuirksTest, public ::testing::WithParamInterface<ContentRefusal> {};

TEST_P(ReportContentRefusal, FallsBackOnceToThePlainerContentWhoseFieldsTheRecordsLeaveUnknown)
{
    const ContentRefusal &c = GetParam();
    START(std::string(R"({"quirks": {")") + c.quirk + R"(": true}, )" + kTwoTags + "}");
    testing::internal::CaptureStderr();
    // These records come from the retry inside the first run, so the caller sees a successful
    // inventory although its first ADD_ROSPEC was refused.
    const std::vector<Read> reads = inventory();
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(antennasOf(reads), (std::vector<int>{1, 3}));
    EXPECT_EQ(antennasOf(inventory()), (std::vector<int>{1, 3}));

    for (const Read &read : reads) {
        // A missing field must show as a cleared flag, or a caller would take a zero for a
        // measured value. Without the PC word alone, RSSI and the reader's times have to remain.
        EXPECT_EQ((read.flags & RFID_READ_HAS_RSSI) != 0, c.readerDetails) << read.epc;
        EXPECT_EQ((read.flags & RFID_READ_READER_TIMES) != 0, c.readerDetails) << read.epc;
    }
    const auto adds = linesOf(*reader_, "ADD_ROSPEC");
    // Two from the first inventory, one from the second.
    ASSERT_EQ(adds.size(), 3u); // the refused one, then the plainer form for every run
    EXPECT_TRUE(contains(adds[0], c.refused)) << adds[0];
    for (std::size_t i = 1; i < adds.size(); ++i)
        EXPECT_FALSE(contains(adds[i], c.refused)) << adds[i];
    EXPECT_TRUE(contains(trace, std::string("-- llrp ADD_ROSPEC refused (status 100): ") + c.note)) << trace;
}

// GoogleTest takes only letters, digits and underscores in these names, which the quirk keys
// satisfy.
INSTANTIATE_TEST_SUITE_P(Parts, ReportContentRefusal,
                         ::testing::Values(ContentRefusal{"refuseReportDetails", "\"EnablePeakRSSI\":1",
                                                          "reports carry no channel, peak RSSI or seen times", false},
                                           ContentRefusal{"refusePcBits", "C1G2EPCMemorySelector",
                                                          "reports carry no PC word", true}),
                         [](const auto &info) { return std::string(info.param.quirk); });

// A library that answered keepalives only during calls would be cut off after three unanswered
// ones, about 300 ms into the wait. Ten answers take about a second.
TEST_F(LlrpQuirksTest, KeepalivesAreAnsweredWhileTheCallerIsIdleSoTheLinkMonitorKeepsTheConnection)
{
    START(std::string(R"({"quirks": {"keepaliveMs": 100, "dropAfterUnanswered": 3}, )") + kTwoTags + "}");
    // Idle for ten keepalive periods: a reader thread must answer them.
    ASSERT_TRUE(eventually([&] { return count(reader_->messageNames(), "KEEPALIVE_ACK") >= 10; }));
    EXPECT_EQ(count(reader_->messageNames(), "DROPPED"), 0);
    EXPECT_EQ(antennasOf(inventory()), (std::vector<int>{1, 3}));
}

TEST_F(LlrpQuirksTest, AReaderThatFallsSilentWhileIdleFailsTheNextCallAtOnce)
{
    START(std::string(R"({"quirks": {"keepaliveMs": 100, "silentAfterMs": 400}, )") + kTwoTags + "}");
    // With 300 ms the detection fits into the sleep below: three periods of 100 ms and one reply
    // time-out make 600 ms, well under 1500. The fixture's 5000 ms would not.
    ASSERT_EQ(RFID_SetHandleTimeouts(0, handle_, 0, 300), RFID_OK);
    ASSERT_TRUE(eventually([&] { return count(reader_->messageNames(), "SILENT") == 1; }));
    // Three periods without a keepalive, then a probe left unanswered for the reply time-out.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int total = 0;
    // A call that waited would give RFID_ERR_TIMEOUT; this one knows before it sends.
    EXPECT_EQ(GEN2_MultiTagInventory(0, handle_, &total, kAny), RFID_ERR_NOT_ANSWERING);
    // The verdict stays with the connection; a second call does not start a new wait.
    EXPECT_EQ(GEN2_MultiTagInventory(0, handle_, &total, kAny), RFID_ERR_NOT_ANSWERING);
}

TEST_F(LlrpQuirksTest, AnLlrp11ReaderIsSpokenToInVersion2AfterNegotiating)
{
    RFID_SetTimeouts(0, 20000); // a wait for a reply that never comes would end in RFID_ERR_TIMEOUT
    START(std::string(R"({"quirks": {"version": 2}, )") + kTwoTags + "}");
    EXPECT_EQ(antennasOf(inventory()), (std::vector<int>{1, 3}));
    const auto set = linesOf(*reader_, "SET_PROTOCOL_VERSION");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_TRUE(contains(set[0], "\"ProtocolVersion\":2"));
    const auto names = reader_->messageNames();
    // The version has to be settled before anything else is sent, so these two are the first
    // messages the reader received.
    EXPECT_EQ(names[0], "GET_SUPPORTED_VERSION");
    EXPECT_EQ(names[1], "SET_PROTOCOL_VERSION");
    EXPECT_EQ(count(names, "WRONG_VERSION"), 0); // every frame the library sent was version 2
}

TEST_F(LlrpQuirksTest, AReaderOfAnUnknownVersionFailsTheOpenAtOnceWithUnsupportedVersion)
{
    RFID_SetTimeouts(0, 20000);
    // START does not fit here, as it asserts that the open succeeds.
    if (!startReader(R"({"quirks": {"version": 3}})"))
        GTEST_SKIP() << reader_->whyNot();
    // The LLRP status code comes through as the result. With the time-out at 20 seconds, a lost
    // answer would show as RFID_ERR_TIMEOUT instead.
    EXPECT_EQ(open(), 110);
    EXPECT_TRUE(contains(RFID_ResultText(110), "M_UnsupportedVersion"));
    // Also when the library had to find out the protocol by itself.
    int handle = 0;
    ASSERT_EQ(Socket_ConnectSocket(&handle, "127.0.0.1", reader_->port()), RFID_OK);
    // The second greeting, as the failed open above took the first. It is out before the first
    // call, so the library has it to recognise LLRP by.
    ASSERT_TRUE(reader_->waitForGreeting(2));
    unsigned char power[4] = {};
    EXPECT_EQ(Config_GetRfPower(0, handle, power, kAny), 110);
    Socket_CloseSocket(handle);
}

TEST_F(LlrpQuirksTest, AFrequencyTableOutsideOurRegionsIsNeverReportedAsOneOfThem)
{
    // For a refused table the points stay empty and are not compared.
    struct Case {
        const char *name;
        std::string regulation; // scenario keys
        int result;
        std::vector<int> points; // count 0: the region code
    };
    const std::string japan = R"("hopTables": [{"id": 1, "freqs": [916800, 918000, 919200, 920400]}])";
    // The expected points 68 and 72 fit steps of 250 kHz from 900 MHz: 17000 / 250 = 68 and 18000
    // / 250 = 72. The table above starts at 916800, which would be 67.2 and so lies between two
    // points.
    const std::string japanOnGrid = R"("hopTables": [{"id": 1, "freqs": [917000, 918000]}])";
    const std::string china = R"("hopTables": [{"id": 1, "freqs": [920625, 924375]}])";
    const std::string europe = R"("hopTables": [{"id": 1, "freqs": [865700, 867500]}])";
    const std::string unspecified = R"("countryCode": 0, "communicationsStandard": "Unspecified")";
    const std::vector<Case> cases = {
        {"Japan by country code",
         japan + R"(, "countryCode": 392, "communicationsStandard": "Japan_ARIB_STD_T89")",
         RFID_ERR_UNSUPPORTED,
         {}},
        {"Japan without a word of its region", japan + ", " + unspecified, RFID_ERR_UNSUPPORTED, {}},
        {"Japan on our point grid", japanOnGrid + R"(, "countryCode": 392)", RFID_OK, {68, 72}},
        {"China by country code",
         china + R"(, "countryCode": 156, "communicationsStandard": "Unspecified")",
         RFID_OK,
         {0}},
        {"Germany", europe + R"(, "countryCode": 276, "communicationsStandard": "ETSI_302_208")", RFID_OK, {2}},
        {"a table outside the country's band", china + R"(, "countryCode": 276)", RFID_ERR_UNSUPPORTED, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!startReader("{" + c.regulation + "}"))
            GTEST_SKIP() << reader_->whyNot();
        ASSERT_EQ(open(), RFID_OK);
        int pointCount = -1, points[RFID_MAX_FREQ_POINTS] = {};
        ASSERT_EQ(Config_GetFreqPoint(0, handle_, &pointCount, points, kAny), c.result);
        if (c.result == RFID_OK) {
            // A count of 0 means that points[0] holds a region code, so one entry is still
            // compared. Germany gives count 0 and code 2, a list of points gives as many entries
            // as its count.
            const int shown = pointCount == 0 ? 1 : pointCount;
            EXPECT_EQ(std::vector<int>(points, points + shown), c.points);
        }
        Socket_CloseSocket(handle_);
        // The next case replaces the reader, and TearDown must not close this handle again.
        handle_ = 0;
    }
}

TEST_F(LlrpQuirksTest, EveryAntennaOfAnEightPortReaderIsUsableAndKeepsItsNumber)
{
    START(R"({"antennas": 8, "connected": [true, true, false, true, false, true, false, true],
              "tags": [{"epc": "E20000172210012345678902", "antenna": 2},
                       {"epc": "E20000172210012345678906", "antenna": 6},
                       {"epc": "E20000172210012345678908", "antenna": 8}]})");
    int enabled = 0, connected = 0;
    ASSERT_EQ(Config_GetAntenna(0, handle_, &enabled, &connected, kAny), RFID_OK);
    EXPECT_EQ(enabled, 0xFF); // every port the reader has, from the start
    // Bit 0 stands for port 1. Ports 1, 2, 4, 6 and 8 give 0x01 + 0x02 + 0x08 + 0x20 + 0x80 =
    // 0xAB.
    EXPECT_EQ(connected, 0xAB);
    EXPECT_EQ(antennasOf(inventory()), (std::vector<int>{2, 6, 8}));

    ASSERT_EQ(Config_SetAntenna(0, handle_, 0x22, kAny), RFID_OK); // ports 2 and 6
    const auto reads = inventory();
    EXPECT_EQ(antennasOf(reads), (std::vector<int>{2, 6}));
    // The reads are sorted by port, so the last is that of port 6, whose tag has an EPC ending in
    // 06.
    EXPECT_EQ(reads.back().epc, "E20000172210012345678906");
    EXPECT_TRUE(contains(linesOf(*reader_, "ADD_ROSPEC").back(), "\"AntennaIDs\":[2,6]"));
    EXPECT_EQ(Config_SetAntenna(0, handle_, 0x100, kAny), RFID_ERR_ARGUMENT); // the mask holds ports 1-8
}

TEST_F(LlrpQuirksTest, ReportsOfPortsNotAskedForAreKeptAndDoNotEndTheRun)
{
    START(std::string(R"({"quirks": {"strayPorts": true}, "antennas": 8, )") + kTwoTags + R"(, "tagsPerReport": 1})");
    ASSERT_EQ(Config_SetAntenna(0, handle_, 0x01, kAny), RFID_OK);
    EXPECT_EQ(antennasOf(inventory()), (std::vector<int>{1, 3}));
    // The request named port 1 alone, so the tag of port 3 came from the reader unasked and was
    // still kept.
    EXPECT_TRUE(contains(linesOf(*reader_, "ADD_ROSPEC").back(), "\"AntennaIDs\":[1]"));
}

TEST_F(LlrpQuirksTest, AllQuirksAtOnceWithVendorMessagesOddTablesAndEarlyReportsPassTsharkFrameByFrame)
{
    struct Case {
        const char *name;
        const char *tables;
    };
    // 216 power levels of 0.1 dB; or a fixed-frequency reader in Japan.
    std::string levels;
    // From [1, 1010] to [216, 3160], in hundredths of a dBm: 10.1 to 31.6 dBm.
    for (int i = 1; i <= 216; ++i)
        levels += (i > 1 ? ", [" : "[") + std::to_string(i) + ", " + std::to_string(1000 + 10 * i) + "]";
    const std::string powerTable = "\"powerTable\": [" + levels + "]";
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"216 power levels, hopping", powerTable},
        {"fixed frequencies", R"("fixedFreqs": [916800, 918000, 919200], "countryCode": 392)"},
    };
    for (const auto &[name, tables] : cases) {
        SCOPED_TRACE(name);
        if (!startReader(std::string(R"({"quirks": {"refuseTagObservation": true, "keepaliveMs": 100,
            "dropAfterUnanswered": 3, "version": 2, "strayPorts": true, "customMessages": true,
            "earlyReports": true}, "antennas": 8, "tagsPerReport": 1, "tags": [
            {"epc": "E20000172210012345678902", "antenna": 2}, {"epc": "E20000172210012345678907", "antenna": 7}], )") +
                         tables + "}"))
            GTEST_SKIP() << reader_->whyNot();
        // Started before the open, so that the greeting and the version negotiation are captured
        // too.
        LlrpCapture capture(reader_->port());
        if (!capture.capturing())
            GTEST_SKIP() << capture.whyNot();
        ASSERT_EQ(open(), RFID_OK);
        // Port 2 alone is asked for; the tag of port 7 in the runs below is a stray report.
        ASSERT_EQ(Config_SetAntenna(0, handle_, 0x02, kAny), RFID_OK);
        EXPECT_EQ(antennasOf(inventory()), (std::vector<int>{2, 7}));
        unsigned char power[4] = {};
        EXPECT_EQ(Config_GetRfPower(0, handle_, power, kAny), RFID_OK);
        EXPECT_EQ(power[0], 10);
        // Makes sure that keepalives and their answers are in the capture, and that the second run
        // comes after a stretch of idling.
        ASSERT_TRUE(eventually([&] { return count(reader_->messageNames(), "KEEPALIVE_ACK") >= 3; }));
        EXPECT_EQ(antennasOf(inventory()), (std::vector<int>{2, 7}));
        ASSERT_EQ(Socket_CloseSocket(handle_), RFID_OK);
        handle_ = 0;
        // The reader has to see the connection end before the capture is finished, or the last
        // frames could be missing from it.
        ASSERT_TRUE(eventually([&] { return count(reader_->messageNames(), "DISCONNECTED") == 1; }));
        EXPECT_EQ(count(reader_->messageNames(), "DROPPED"), 0);
        EXPECT_EQ(count(reader_->messageNames(), "WRONG_VERSION"), 0);

        const LlrpCapture::Report report = capture.finish();
        EXPECT_TRUE(report.problems.empty()) << report.describe();
        // An empty capture would have no problems either. These types show that tshark decoded the
        // negotiation, the vendor messages, keepalives with their answers, tag reports and the
        // ADD_ROSPEC exchange.
        for (unsigned type : {46u, 56u, 47u, 57u, 1023u /* CUSTOM_MESSAGE */, 62u, 72u, 61u, 20u, 30u})
            EXPECT_NE(std::find(report.messageTypes.begin(), report.messageTypes.end(), type),
                      report.messageTypes.end())
                << "message type " << type << "\n"
                << report.describe();
    }
}
