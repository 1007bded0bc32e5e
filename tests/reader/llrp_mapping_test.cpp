// How the library's values map onto LLRP's, the shape of an inventory run's
// ROSpec, and the tag buffer of an LLRP connection.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>

#include "llrp/Validation.h"
#include "reader/RFID_StandardProtocol.h"
#include "reader/llrp_backend/LinkMonitor.h"
#include "reader/llrp_backend/LlrpMapping.h"
#include "reader/llrp_backend/LlrpSpecs.h"
#include "reader/llrp_backend/TagBuffer.h"

using namespace korvan::reader::llrp;
using Bytes = std::vector<std::uint8_t>;

// The cases sit on both sides of each level to pin the direction of rounding. Levels are in
// hundredths of a dBm, so a request for 15 dBm is 1500, which is short of level 2 at 1550 and
// falls back to index 1, while 16 dBm reaches it. A request below the lowest level gets no index,
// and one above the highest gets the highest.
TEST(LlrpMapping, PowerTakesTheNearestLevelNotAboveTheRequest)
{
    // The jump from index 3 to 7 is deliberate: a result must be the index stored in the entry,
    // not its position in the table.
    const std::vector<PowerLevel> table = {{1, 1000}, {2, 1550}, {3, 2000}, {7, 3000}};
    const struct {
        int dbm;
        std::optional<std::uint16_t> index;
    } cases[] = {{9, std::nullopt}, {10, 1}, {15, 1}, {16, 2}, {29, 3}, {30, 7}, {32, 7}};
    for (const auto &c : cases)
        EXPECT_EQ(powerIndexFor(table, c.dbm), c.index) << c.dbm << " dBm";
    // Rounding up keeps the round trip stable: 16 dBm asked for again selects index 2, whereas 15
    // would select index 1.
    EXPECT_EQ(dbmOfIndex(table, 2), 16); // 15.5 dBm rounds up
    // The table has a fourth entry, but its index is 7, so looking up 4 must find nothing.
    EXPECT_EQ(dbmOfIndex(table, 4), std::nullopt);
    // A level of -3 dBm is reported as 0, the floor of the result.
    EXPECT_EQ(dbmOfIndex(std::vector<PowerLevel>{{1, -300}}, 1), 0);
}

TEST(LlrpMapping, VersionIsTheFirstTwoNumbersOfTheFirmwareText)
{
    // Text ahead of the first digit is skipped, a missing number counts as 0, and a number too
    // large for a byte stops at 255 instead of wrapping (1000 would wrap to 232).
    const struct {
        const char *text;
        int major, minor;
    } cases[] = {{"5.12.3", 5, 12}, {"v2.0", 2, 0}, {"Build 7", 7, 0}, {"", 0, 0}, {"1000.300", 255, 255}};
    for (const auto &c : cases) {
        const VersionPair version = versionFromText(c.text);
        EXPECT_EQ(version.major, c.major) << c.text;
        EXPECT_EQ(version.minor, c.minor) << c.text;
    }
}

TEST(LlrpMapping, SerialIsTheLastSixBytesOfTheReaderId)
{
    // Eight bytes lose their first two; an id shorter than six bytes is padded with zeros in
    // front, so its own bytes stay at the end.
    EXPECT_EQ(serialFromReaderId(Bytes{0, 0x16, 0x25, 1, 2, 3, 4, 5}), (Bytes{0x25, 1, 2, 3, 4, 5}));
    EXPECT_EQ(serialFromReaderId(Bytes{0xAA, 0xBB}), (Bytes{0, 0, 0, 0, 0xAA, 0xBB}));
}

TEST(LlrpMapping, LockAreasAndLevelsBecomeDataFieldsAndPrivileges)
{
    // Data fields: 0 kill, 1 access, 2 EPC, 3 TID, 4 user; privileges: 0 Read_Write, 1 Perma_Lock, 2 Perma_Unlock, 3
    // Unlock.
    const struct {
        int area, level, dataField, privilege;
    } cases[] = {{RFID_LOCK_USER, RFID_LOCK_UNLOCK, 4, 3},
                 {RFID_LOCK_TID, RFID_LOCK_UNLOCK_FOREVER, 3, 2},
                 {RFID_LOCK_EPC, RFID_LOCK_SECURED, 2, 0},
                 {RFID_LOCK_ACCESS_PWD, RFID_LOCK_FOREVER, 1, 1},
                 {RFID_LOCK_KILL_PWD, RFID_LOCK_SECURED, 0, 0}};
    for (const auto &c : cases) {
        const auto payload = lockPayloadFor(c.area, c.level);
        ASSERT_TRUE(payload);
        EXPECT_EQ(payload->dataField, c.dataField) << c.area;
        EXPECT_EQ(payload->privilege, c.privilege) << c.level;
    }
    // An unknown area or level yields no payload at all, so no lock is built from a default.
    EXPECT_FALSE(lockPayloadFor(5, 0));
    EXPECT_FALSE(lockPayloadFor(0, 4));
}

TEST(LlrpMapping, OpSpecResultsBecomeOurReaderStatuses)
{
    // The same result code means different things for different operations, so the type has to be
    // part of the lookup: result 1 gives 0x06 for a read or write, 0x08 for a kill and 0x0F for a
    // lock.
    constexpr std::uint16_t kRead = 349, kWrite = 350, kKill = 351, kLock = 352;
    const struct {
        std::uint16_t type;
        std::uint8_t result;
        int status;
    } cases[] = {
        {kRead, 0, 0x00},  {kRead, 1, 0x06},  {kRead, 2, 0x05},  {kRead, 3, 0x0F},  {kWrite, 1, 0x06},
        {kWrite, 2, 0x07}, {kWrite, 3, 0x0F}, {kWrite, 5, 0x05}, {kWrite, 6, 0x0F}, {kKill, 1, 0x08},
        {kKill, 4, 0x05},  {kKill, 2, 0x0F},  {kLock, 2, 0x07},  {kLock, 3, 0x05},  {kLock, 1, 0x0F},
    };
    // The result is cast to int because a std::uint8_t would be printed as a character.
    for (const auto &c : cases)
        EXPECT_EQ(resultOfOpSpec(c.type, c.result), c.status) << c.type << " result " << int(c.result);
}

TEST(LlrpMapping, FrequencyTablesReportAsPointsOrRegions)
{
    using Khz = std::vector<std::uint32_t>;
    const auto report = [](const Khz &khz) { return reportFrequencies(khz); };
    // Points count 0.25 MHz steps from 900 MHz: 902.75 gives 2.75 / 0.25 = 11 and 915.25 gives 61.
    // A count above 0 says the list holds such points.
    EXPECT_EQ(report({902750, 915250})->points, (std::vector<int>{11, 61}));
    EXPECT_EQ(report({902750, 915250})->count, 2);
    const auto china = report({920625, 924375}); // off the 0.25 MHz grid
    ASSERT_TRUE(china);
    // A count of 0 changes the meaning of the list: its single entry is then a region number, so
    // the count must be looked at first. Here 920.625 would be point 82.5, which is why the table
    // falls back to a region.
    EXPECT_EQ(china->count, 0);
    EXPECT_EQ(china->points, std::vector<int>{0});
    EXPECT_EQ(report({865700, 867500})->points, std::vector<int>{2});
    EXPECT_EQ(report({902100, 927900})->points, std::vector<int>{1});
    // The two frequencies lie in different regions' bands, and no single region covers both.
    EXPECT_FALSE(report({865700, 915100}));
    EXPECT_FALSE(report({}));
    // Japan's band lies inside North America's: without the reader's word, such a table is no region of ours.
    EXPECT_FALSE(report({916800, 920400}));
    // The same table that was refused above is accepted as region 1 once the regulation names that
    // region.
    EXPECT_EQ(reportFrequencies(Khz{916800, 920400}, regionOfRegulation(840, 0))->points, std::vector<int>{1});
    EXPECT_FALSE(reportFrequencies(Khz{916800, 920400}, regionOfRegulation(392, 0)));
    // The regulation also overrules the frequencies: this table alone reports region 1, as checked
    // above, but is refused here.
    EXPECT_FALSE(reportFrequencies(Khz{902100, 927900}, regionOfRegulation(0, 6))); // ARIB STD-T89: Japan
    // Order and repeats don't matter, yet the points must cover the whole table; a subset is no
    // match.
    EXPECT_TRUE(pointsMatchTable(std::vector<int>{61, 11, 11}, Khz{902750, 915250}));
    EXPECT_FALSE(pointsMatchTable(std::vector<int>{11}, Khz{902750, 915250}));
}

TEST(LlrpSpecs, AnInventoryRunEndsAfterOneAttemptAtTheFieldWithItsDurationAsTheBound)
{
    const std::uint32_t antennas[] = {1, 3};
    const Element spec = inventoryRoSpec(7, antennas, 200);
    // A false result means that validation found nothing to complain about.
    EXPECT_FALSE(korvan::llrp::validate(spec));
    const auto *roStop = spec.child("ROBoundarySpec")->child("ROSpecStopTrigger");
    // The 200 ms limit appears twice, on the whole ROSpec and as the timeout of the antenna step,
    // so the run is bounded even if the single attempt doesn't finish.
    EXPECT_TRUE(roStop->is("ROSpecStopTriggerType", "Duration"));
    EXPECT_EQ(roStop->field<std::uint32_t>("DurationTriggerValue"), 200u);
    const auto *aiStop = spec.child("AISpec")->child("AISpecStopTrigger");
    ASSERT_NE(aiStop, nullptr);
    EXPECT_TRUE(aiStop->is("AISpecStopTriggerType", "Tag_Observation"));
    const auto *observation = aiStop->child("TagObservationTrigger");
    ASSERT_NE(observation, nullptr);
    EXPECT_TRUE(observation->is("TriggerType", "N_Attempts_To_See_All_Tags_In_FOV_Or_Timeout"));
    EXPECT_EQ(observation->field<std::uint16_t>("NumberOfAttempts"), 1u);
    EXPECT_EQ(observation->field<std::uint32_t>("Timeout"), 200u);
}

namespace {

// Builds a report with every optional value the buffer can flag, so the flags test below can
// expect them all. The two timestamps are 100 ms apart, which makes a swap of first and last
// visible.
Element tagReport(std::uint16_t seenCount)
{
    const std::array<std::uint8_t, 12> epc{0x30, 0x08, 0x33, 0xB2, 0xDD, 0xD9, 0x01, 0x40, 0x00, 0x00, 0x00, 0x01};
    Element report = Element::parameter("TagReportData");
    report.add(Element::parameter("EPC_96").setBytes("EPC", epc));
    report.add(Element::parameter("AntennaID").set("AntennaID", 3));
    report.add(Element::parameter("PeakRSSI").setSigned("PeakRSSI", -58));
    report.add(Element::parameter("ChannelIndex").set("ChannelIndex", 5));
    report.add(Element::parameter("FirstSeenTimestampUTC").set("Microseconds", 1'765'000'000'123'456ull));
    report.add(Element::parameter("LastSeenTimestampUTC").set("Microseconds", 1'765'000'000'223'456ull));
    report.add(Element::parameter("TagSeenCount").set("TagCount", seenCount));
    report.add(Element::parameter("C1G2_PC").set("PC_Bits", 0x3000));
    return report;
}

} // namespace

// A reader that says it saw a tag 65535 times costs one record, which keeps the count and the reader's times.
TEST(LlrpTagBuffer, AReportOfATagSeen65535TimesIsOneReadWithTheReadersCountAndTimes)
{
    const Element report = tagReport(65535);
    const auto tag = readTagReport(report);
    ASSERT_TRUE(tag);
    TagBuffer buffer;
    // The reset chooses the record kind and comes before the first add.
    buffer.reset(korvan::wire::RecordKind::Inventory);
    ASSERT_TRUE(buffer.add(tagReadOf(*tag)));
    EXPECT_EQ(buffer.total(), 1u);

    std::vector<RFID_TagRead> reads(RFID_MAX_RECORDS_PER_FETCH);
    ASSERT_EQ(buffer.fetchReads(reads), 1);
    const RFID_TagRead &read = reads[0];
    EXPECT_EQ(read.seenCount, 65535u);
    EXPECT_EQ(read.firstSeenUs, 1'765'000'000'123'456);
    EXPECT_EQ(read.lastSeenUs, 1'765'000'000'223'456);
    EXPECT_EQ(read.flags, RFID_READ_READER_TIMES | RFID_READ_HAS_RSSI | RFID_READ_HAS_PC | RFID_READ_HAS_CHANNEL);
    EXPECT_EQ(read.antenna, 3);
    EXPECT_EQ(read.rssi, -58);
    EXPECT_EQ(read.channelIndex, 5);
    EXPECT_EQ(read.pc, 0x3000);
    ASSERT_EQ(read.epcLength, 12);
    EXPECT_EQ(Bytes(read.epc, read.epc + 2), (Bytes{0x30, 0x08}));
    EXPECT_EQ(read.dataLength, 0);
    // Fetching consumes: the one read has been handed out, so a second call returns 0.
    EXPECT_EQ(buffer.fetchReads(reads), 0);

    // The 520-byte records of BufferM_GetTagData count the report once as well.
    buffer.reset(korvan::wire::RecordKind::Inventory);
    // The report is added again because the earlier fetch already used up the first copy.
    ASSERT_TRUE(buffer.add(tagReadOf(*tag)));
    std::vector<unsigned char> out(RFID_MAX_RECORDS_PER_FETCH * RFID_TAG_RECORD_SIZE);
    ASSERT_EQ(buffer.fetch(out.data(), RFID_MAX_RECORDS_PER_FETCH), 1);
    RFID_TagRecord record;
    // The record is copied out, since a byte vector is not an RFID_TagRecord object to be read
    // through a cast pointer.
    std::memcpy(&record, out.data(), sizeof record);
    // 12 EPC bytes plus one antenna byte.
    EXPECT_EQ(record.length, 13);
    EXPECT_EQ(record.data[12], 3); // antenna after the EPC
    EXPECT_EQ(record.rssi, -58);
    EXPECT_EQ(buffer.fetch(out.data(), RFID_MAX_RECORDS_PER_FETCH), 0);
}

TEST(LlrpTagBuffer, WithoutTheReadersTimesAReadHasTheHostsAndBothFetchesWalkOnePosition)
{
    Element bare = Element::parameter("TagReportData");
    // This form carries its length in bits, so 16 bits make a two-byte EPC.
    bare.add(Element::parameter("EPCData").setBits("EPC", Bytes{0x30, 0x00}, 16));
    bare.add(Element::parameter("AntennaID").set("AntennaID", 1));
    const auto tag = readTagReport(bare);
    ASSERT_TRUE(tag);
    // Taken before the reads are added, so that it is a lower bound for the host's timestamps.
    const auto before = std::chrono::system_clock::now();
    TagBuffer buffer;
    buffer.reset(korvan::wire::RecordKind::Inventory);
    // Twenty reads are more than one fetch returns, and identical reads are kept apart rather than
    // merged.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(buffer.add(tagReadOf(*tag)));
    // A refused read leaves no trace: the fetches below still add up to 20.
    EXPECT_FALSE(buffer.add(korvan::reader::TagReadFields{.antenna = 1})); // no EPC

    std::vector<unsigned char> out(RFID_MAX_RECORDS_PER_FETCH * RFID_TAG_RECORD_SIZE);
    EXPECT_EQ(buffer.fetch(out.data(), RFID_MAX_RECORDS_PER_FETCH), 16);
    std::vector<RFID_TagRead> reads(RFID_MAX_RECORDS_PER_FETCH);
    // The second fetch form goes on where the first stopped, at read 17, so 20 - 16 = 4 remain.
    ASSERT_EQ(buffer.fetchReads(reads), 4);
    const RFID_TagRead &read = reads[3];
    EXPECT_EQ(read.flags, 0u) << "host times, no RSSI, PC or channel";
    // Without a TagSeenCount in the report, a read counts as one sighting.
    EXPECT_EQ(read.seenCount, 1u);
    EXPECT_EQ(read.firstSeenUs, read.lastSeenUs);
    const auto micros = [](auto time) {
        return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    };
    EXPECT_GE(read.firstSeenUs, micros(before));
    EXPECT_LE(read.firstSeenUs, micros(std::chrono::system_clock::now()));
    EXPECT_EQ(buffer.fetch(out.data(), RFID_MAX_RECORDS_PER_FETCH), 0);
}

TEST(LlrpLinkMonitor, ThreeQuietKeepalivePeriodsBringAProbeAndAnUnansweredProbeMeansSilent)
{
    using korvan::reader::Clock;
    using korvan::reader::llrp::LinkMonitor;
    using Verdict = LinkMonitor::Verdict;
    using std::chrono::milliseconds;
    // Times are offsets from one fixed start and are passed in, so the test never has to sleep.
    const Clock::time_point t0 = Clock::now();
    const auto at = [&](int ms) { return t0 + milliseconds(ms); };

    LinkMonitor quiet; // a reader that sends no keepalives is never judged while idle
    // The second argument is empty because no keepalive has come, which leaves no period to
    // measure silence against.
    EXPECT_EQ(quiet.look(at(0), {}, false), Verdict::Fine);
    EXPECT_EQ(quiet.look(at(60000), {}, false), Verdict::Fine);

    LinkMonitor monitor;
    EXPECT_EQ(monitor.look(at(0), at(0), true), Verdict::Fine);
    EXPECT_EQ(monitor.look(at(100), at(100), true), Verdict::Fine); // period 100 ms
    // Three periods are 300 ms. At 390 the last keepalive is 290 ms old and still fine; at 410 it
    // is 310 ms old and a probe is due.
    EXPECT_EQ(monitor.look(at(390), at(100), false), Verdict::Fine);
    ASSERT_EQ(monitor.look(at(410), at(100), false), Verdict::Probe);
    // The time given is the deadline for the answer, so 700 is still fine and 720 is silent.
    monitor.probed(at(710));
    EXPECT_EQ(monitor.look(at(700), at(100), false), Verdict::Fine);
    EXPECT_EQ(monitor.look(at(720), at(100), false), Verdict::Silent);

    LinkMonitor answered; // the probe is answered, but keepalives stay away: nothing more is asked
    answered.look(at(0), at(0), true);
    answered.look(at(100), at(100), true);
    ASSERT_EQ(answered.look(at(410), at(100), false), Verdict::Probe);
    answered.probed(at(710));
    // The keepalive time is still 100; only the last argument, true, tells the monitor that
    // something was heard, and that settles the probe.
    EXPECT_EQ(answered.look(at(450), at(100), true), Verdict::Fine);
    EXPECT_EQ(answered.look(at(5000), at(100), false), Verdict::Fine);
}
