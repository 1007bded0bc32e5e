/*
 * Drives InventoryRun through cycles that succeed, fail, stay unanswered or lose the connection,
 * first on a scripted reader with a hand-moved clock, then on a virtual reader in a process of its
 * own. A test replaces entries of the fake library, gives slice() or cycle() a function that
 * supplies the next cycle, and compares the returned step, the recorded calls and the session's
 * log. The last tests take the two timing helpers, FailingRunReport and SlowFailureHoldOff, on
 * their own with explicit times.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/InventoryRun.h"
#include "core/ReaderSession.h"
#include "gen2/ScriptedTagReader.h"
#include "support/ProgramLink.h"
#include "support/SimProcess.h"

namespace {
using Outcome = InventoryRun::Outcome;

std::vector<RFID_TagRead> Tags(int count)
{
    std::vector<RFID_TagRead> records;
    for (int n = 0; n < count; ++n)
        records.push_back(InventoryRecord(Epc(n)));
    return records;
}

// A run on a scripted reader whose clock moves only when a test (or a scripted call) moves it.
class RunTest : public testing::Test {
protected:
    // The order of these members matters: they are constructed from top to bottom, and fake,
    // reader and run each take one declared before them.
    ReaderSession session{1};
    FakeReaderLibrary fake{session};
    ScriptedTagReader reader{fake};
    std::int64_t nowMs = 1000;
    InventoryRun run{session, [this] { return nowMs; }};
    int reads = 0;
    int asked = 0; // how often the run asked for a new cycle

    // The returned function uses the fixture's counters, so it must not outlive the test. The last
    // member of the new cycle stays empty, as a plain inventory has no field count to deliver.
    InventoryRun::NextCycle inventories()
    {
        return [this] {
            ++asked;
            return InventoryRun::NewCycle{InventoryCycle::Inventory(session), [this](const TagRead &) { ++reads; }, {}};
        };
    }
    // An entry that a test replaces is counted only if the replacement records the call, as the
    // one in commandTakes does.
    int count(const char *call) const
    {
        return static_cast<int>(std::count(fake.calls().begin(), fake.calls().end(), call));
    }
    int inventoryCommands() const { return count("GEN2_MultiTagInventory"); }
    // The inventory command takes this long and then answers with the result.
    void commandTakes(std::int64_t ms, int result)
    {
        fake.entries().GEN2_MultiTagInventory = [this, ms, result](int, int, int *total, int) {
            fake.record("GEN2_MultiTagInventory");
            // Moving the clock inside the call makes the run see the command itself as lasting
            // this long.
            nowMs += ms;
            *total = 0;
            return result;
        };
    }
};

struct OutcomeCase {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char *name;
    int commandResult;
    int fetchResult; // of every fetch
    Outcome outcome;
    // Tells a failed inventory command from a command that succeeded and was followed by a failing
    // fetch.
    bool commandFailed;
};

class RunOutcome : public RunTest, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(RunOutcome, TellsHowTheCycleEnded)
{
    const OutcomeCase &c = GetParam();
    reader.load(Tags(3));
    reader.commandResult = c.commandResult;
    // Copied before the entry is replaced, so that the replacement can still call the scripted
    // fetch and not itself.
    const auto scripted = fake.entries().BufferM_GetTagReads;
    fake.entries().BufferM_GetTagReads = [&](int serial, int socket, RFID_TagRead *records, int capacity, int *count,
                                             int address) {
        // The scripted fetch runs in either case and fills in its records; only the result it
        // returns is overridden.
        const int scriptedResult = scripted(serial, socket, records, capacity, count, address);
        return c.fetchResult != RFID_OK ? c.fetchResult : scriptedResult;
    };
    const InventoryRun::Step step = run.cycle(inventories());
    EXPECT_EQ(step.outcome, c.outcome);
    // The result of a failed command goes before that of the fetches.
    EXPECT_EQ(step.result, c.commandResult != RFID_OK ? c.commandResult : c.fetchResult);
    EXPECT_EQ(step.commandFailed, c.commandFailed);
    // Three tags are loaded in every case, but a cycle that does not succeed reports none of them.
    EXPECT_EQ(step.records, c.outcome == Outcome::Succeeded ? 3 : 0);
    EXPECT_FALSE(run.cycleUnderWay());
}

// Two codes end as NotAnswering and two as ConnectionLost, whether they come from the command or,
// where tried, from a fetch. Another code, here 0x0F, ends as Failed.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunOutcome,
    testing::Values(OutcomeCase{"Read", RFID_OK, RFID_OK, Outcome::Succeeded, false},
                    OutcomeCase{"CommandTimedOut", RFID_ERR_TIMEOUT, RFID_OK, Outcome::NotAnswering, true},
                    OutcomeCase{"RefusedAsNotAnswering", RFID_ERR_NOT_ANSWERING, RFID_OK, Outcome::NotAnswering, true},
                    OutcomeCase{"ConnectionBroken", RFID_ERR_CONNECTION, RFID_OK, Outcome::ConnectionLost, true},
                    OutcomeCase{"ConnectionClosedUnderTheRun", RFID_ERR_HANDLE, RFID_OK, Outcome::ConnectionLost, true},
                    OutcomeCase{"ReaderRefusedTheCommand", 0x0F, RFID_OK, Outcome::Failed, true},
                    OutcomeCase{"FetchesTimedOut", RFID_OK, RFID_ERR_TIMEOUT, Outcome::NotAnswering, false},
                    OutcomeCase{"ConnectionBrokenWhileFetching", RFID_OK, RFID_ERR_CONNECTION, Outcome::ConnectionLost,
                                false}),
    [](const testing::TestParamInfo<OutcomeCase> &info) { return info.param.name; });

TEST_F(RunTest, SlowFailureHoldsTheNextCycleOffForTwiceItsTime)
{
    commandTakes(SlowFailureHoldOff::kSlowCycleMs + 100, RFID_ERR_TIMEOUT);
    EXPECT_EQ(run.slice(20, inventories()).outcome, Outcome::NotAnswering);
    // The wait counts from the end of the failed cycle, where the clock stands now, so the full
    // double time is still ahead.
    EXPECT_EQ(run.msUntilDue(), 2 * (SlowFailureHoldOff::kSlowCycleMs + 100));

    // One millisecond short of due, both slice() and cycle() are held off. Neither asks for a new
    // cycle nor sends a command, so both counts stay at 1.
    nowMs += run.msUntilDue() - 1;
    EXPECT_EQ(run.slice(20, inventories()).outcome, Outcome::HeldOff);
    EXPECT_EQ(run.cycle(inventories()).outcome, Outcome::HeldOff);
    EXPECT_EQ(run.msUntilDue(), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(inventoryCommands(), 1);

    ++nowMs;
    commandTakes(10, RFID_ERR_TIMEOUT); // a quick failure holds nothing off
    EXPECT_EQ(run.slice(20, inventories()).outcome, Outcome::NotAnswering);
    EXPECT_EQ(run.msUntilDue(), 0);
    EXPECT_EQ(inventoryCommands(), 2);

    // A cycle of exactly kSlowCycleMs already counts as slow, and a refusal holds the next one off
    // just as a timeout does.
    commandTakes(SlowFailureHoldOff::kSlowCycleMs, 0x0F);
    run.slice(20, inventories());
    EXPECT_GT(run.msUntilDue(), 0);
    run.start(); // a new run starts at once
    EXPECT_EQ(run.msUntilDue(), 0);
    EXPECT_EQ(run.slice(20, inventories()).outcome, Outcome::Failed);
    // The four are the slow timeout, the quick timeout, the slow refusal and the cycle after
    // start(); the attempts held off sent nothing.
    EXPECT_EQ(inventoryCommands(), 4);
}

struct ReportCase {
    int language;
    QString notResponding, respondingAgain;
};

class RunFailingReport : public RunTest, public testing::WithParamInterface<ReportCase> {};

TEST_P(RunFailingReport, TellsTheLogOnceAfterSecondsOfFailuresAndOnceWhenACycleSucceeds)
{
    session.setLanguage(GetParam().language);
    run.start();
    commandTakes(10, 0x0F); // the reader refuses every cycle, quickly: no single call marks it silent
    // The first failure begins at 1000. A slice begun before 1000 + kReportAfterMs - 10 lasts 10
    // ms and so ends short of the limit, which keeps the log empty. The loop leaves the clock at a
    // point from which the next slice ends at the limit or just past it.
    for (; nowMs < 1000 + FailingRunReport::kReportAfterMs - 10; nowMs += 50)
        run.slice(20, inventories());
    EXPECT_TRUE(session.log().lines().isEmpty());
    run.slice(20, inventories()); // ends kReportAfterMs after the first failure began
    // One more failure in the same stretch must not repeat the line.
    run.slice(20, inventories());
    EXPECT_EQ(session.log().lines(), QStringList{GetParam().notResponding});
    EXPECT_FALSE(session.responsiveness().responding());

    commandTakes(10, RFID_OK);
    run.slice(20, inventories());
    // The second success finds the failing stretch already over and adds nothing to the log.
    run.slice(20, inventories());
    EXPECT_EQ(session.log().lines(), (QStringList{GetParam().notResponding, GetParam().respondingAgain}));
    EXPECT_TRUE(session.responsiveness().responding());
}

INSTANTIATE_TEST_SUITE_P(Languages, RunFailingReport,
                         testing::Values(ReportCase{0, "读写器无响应!", "读写器恢复响应!"},
                                         ReportCase{1, "Reader not responding!", "Reader responding again!"}));

TEST_F(RunTest, StopEndsTheFailingReportWithoutALine)
{
    // One failed cycle as long as the whole stretch is enough for the report, because the stretch
    // counts from the start of the cycle and not from its end.
    commandTakes(FailingRunReport::kReportAfterMs, 0x0F);
    run.slice(20, inventories());
    EXPECT_FALSE(session.responsiveness().responding());
    run.stop();
    EXPECT_TRUE(session.responsiveness().responding());
    // stop() sets the session back to responding without claiming that the reader answered: the
    // line about responding again is left to a cycle that succeeds.
    EXPECT_EQ(session.log().lines(), QStringList{"Reader not responding!"});
}

TEST_F(RunTest, SlicesGoOnWithTheCycleUnderWayUntilItIsDropped)
{
    fake.entries().BufferM_GetTagReads =
        [this, scripted = fake.entries().BufferM_GetTagReads](int serial, int socket, RFID_TagRead *records,
                                                              int capacity, int *count, int address) {
            nowMs += 5;
            return scripted(serial, socket, records, capacity, count, address);
        };
    // Sized so that one slice ends with records still to fetch: the first leaves the cycle under
    // way and the second collects the remainder.
    constexpr int kSliceRecords = 16 * InventoryCycle::kMinFetchesPerSlice;
    reader.load(Tags(kSliceRecords + 5));
    EXPECT_EQ(run.slice(20, inventories()).outcome, Outcome::UnderWay);
    EXPECT_TRUE(run.cycleUnderWay());
    const InventoryRun::Step last = run.slice(20, inventories());
    EXPECT_EQ(last.outcome, Outcome::Succeeded);
    // The count covers both slices, and asked stays at 1 because the second slice went on with the
    // cycle of the first.
    EXPECT_EQ(last.records, kSliceRecords + 5);
    EXPECT_EQ(asked, 1);

    reader.load(Tags(2 * kSliceRecords));
    EXPECT_EQ(run.slice(20, inventories()).outcome, Outcome::UnderWay);
    run.dropCycle();
    EXPECT_FALSE(run.cycleUnderWay());
    // Removes what the dropped cycle left unfetched, so that the next cycle can find only the one
    // tag loaded below.
    reader.batches.clear();
    reader.load(Tags(1));
    EXPECT_EQ(run.cycle(inventories()).records, 1);
    // Three cycles were asked for and three commands sent: the finished one, the dropped one and
    // the one after it. A dropped cycle is not resumed.
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(inventoryCommands(), 3);
}

TEST_F(RunTest, NoCycleWhenNoneMayBeSent)
{
    // A supplier that returns nullopt says that no cycle may be sent now. The step is Refused, no
    // library call is made, and the next slice may ask again at once.
    const InventoryRun::Step refused = run.slice(20, [] { return std::nullopt; });
    EXPECT_EQ(refused.outcome, Outcome::Refused);
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_FALSE(run.cycleUnderWay());
    EXPECT_EQ(run.slice(20, inventories()).outcome, Outcome::Succeeded);
}

// A run of multi-tag reads over a field of three tags, two of which are read.
class FieldCount : public RunTest {
protected:
    std::vector<std::pair<int, int>> counts; // seen, accessed
    int readResult = RFID_OK;
    int fieldResult = RFID_OK; // of the counting inventory

    FieldCount()
    {
        fake.entries().GEN2_MultiTagRead = [this](int, int, RFID_ReadParams, int *total, int) {
            fake.record("GEN2_MultiTagRead");
            *total = 2;
            // Set by the command itself, so that the fetches after it deliver its own records and
            // not those of the command before.
            reader.batches = {{AccessRecord(Epc(1)), AccessRecord(Epc(2))}};
            return readResult;
        };
        fake.entries().GEN2_MultiTagInventory = [this](int, int, int *total, int) {
            fake.record("GEN2_MultiTagInventory");
            // Epc(3) is reported twice, so these four records stand for three tags; a count of 3
            // shows that repeats are merged.
            const std::vector<RFID_TagRead> field{InventoryRecord(Epc(1)), InventoryRecord(Epc(2)),
                                                  InventoryRecord(Epc(3)), InventoryRecord(Epc(3))};
            *total = static_cast<int>(field.size());
            reader.batches = {field};
            return fieldResult;
        };
    }
    // Unlike inventories(), this supplies the function that receives the field count, and it
    // leaves asked alone.
    InventoryRun::NextCycle reads()
    {
        return [this] {
            return InventoryRun::NewCycle{InventoryCycle::MultiTagRead(session, RFID_ReadParams{}),
                                          [](const TagRead &) {},
                                          [this](int seen, int accessed) { counts.emplace_back(seen, accessed); }};
        };
    }
};

TEST_F(FieldCount, IsTakenOnceARunAfterItsFirstSuccessfulCycleAndTriedAgainWhileItFails)
{
    using Counts = std::vector<std::pair<int, int>>;
    readResult = 0x0F;
    run.cycle(reads());
    EXPECT_EQ(inventoryCommands(), 0) << "a failed cycle counts nothing";

    readResult = RFID_OK;
    // The read succeeds but the inventory that counts the field times out, so no count is
    // delivered and the next successful cycle has to try again.
    fieldResult = RFID_ERR_TIMEOUT;
    run.cycle(reads());
    EXPECT_EQ(counts, Counts{});
    fieldResult = RFID_OK;
    run.cycle(reads());
    run.cycle(reads());
    // Three different tags were seen and two were read. The two inventories are the count that
    // failed and its repeat; the last cycle sent none, as the count had been delivered.
    EXPECT_EQ(counts, (Counts{{3, 2}}));
    EXPECT_EQ(inventoryCommands(), 2);

    run.start();
    run.cycle(reads());
    EXPECT_EQ(counts, (Counts{{3, 2}, {3, 2}}));
    run.cycle(inventories()); // an inventory run has no field count
    // To the two from before come the count after start() and the inventory cycle itself, which is
    // not followed by a count.
    EXPECT_EQ(inventoryCommands(), 4);
}

// The run against the virtual reader: what its faults make of a cycle.
struct SimCase {
    const char *name;
    std::vector<std::string> options;
    int replyTimeoutMs; // of the connection; 0 keeps the default
    Outcome outcome;
    int distinctTags;
};

class RunOnVirtualReader : public testing::TestWithParam<SimCase> {};

TEST_P(RunOnVirtualReader, EndsItsCycleAsTheReaderBehaves)
{
    const SimCase &c = GetParam();
    std::vector<std::string> options{"--random-tags", "20"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    SimProcess sim(options);
    ASSERT_TRUE(sim.ready()) << sim.output();
    ReaderSession session(1);
    ProgramLink link(session, sim);
    ASSERT_TRUE(link.openWithin());
    // Shortened only after the link is open, so that the connection is made with the default
    // timeouts. With 200 ms here and answers delayed by 1500 ms, the inventory then runs out of
    // time.
    if (c.replyTimeoutMs)
        ASSERT_EQ(RFID_SetHandleTimeouts(0, session.handles().socket, 0, c.replyTimeoutMs), RFID_OK);

    // A set, so that a tag reported more than once in the cycle still counts as one.
    std::set<std::vector<std::uint8_t>> seen;
    InventoryRun run(session);
    const InventoryRun::Step step = run.cycle([&] {
        return InventoryRun::NewCycle{
            InventoryCycle::Inventory(session), [&](const TagRead &read) { seen.insert(read.epc); }, {}};
    });
    EXPECT_EQ(step.outcome, c.outcome) << step.result;
    EXPECT_EQ(static_cast<int>(seen.size()), c.distinctTags);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RunOnVirtualReader,
    testing::Values(SimCase{"Answering", {}, 0, Outcome::Succeeded, 20},
                    // The third frame is the inventory (after the version query of the connection and the clear).
                    SimCase{"DropsTheConnection", {"--drop-after", "3"}, 0, Outcome::ConnectionLost, 0},
                    SimCase{"AnswersTooLate", {"--delay-ms", "1500"}, 200, Outcome::NotAnswering, 0}),
    [](const testing::TestParamInfo<SimCase> &info) { return info.param.name; });

// One cycle of a run and whether the report is due after it.
struct ReportStep {
    const char *why;
    bool newRun; // the report is reset before this cycle
    bool succeeded;
    std::int64_t startedMs, endedMs;
    bool reported;
};

TEST(FailingRunReport, ReportsOnceAfterFailingForTheWholeStretch)
{
    constexpr std::int64_t kAfter = FailingRunReport::kReportAfterMs;
    // The steps share one report, so their order matters. The first stretch begins at 1000 and is
    // due at 1000 + kAfter, which the third step meets exactly. After the success a new stretch
    // begins at 11000, and the seventh step, ending at 20010, has to lie past its limit: that
    // holds only while kReportAfterMs is at most 9010.
    const ReportStep steps[] = {
        {"the first failure starts the stretch", false, false, 1000, 1010, false},
        {"a stretch a millisecond short", false, false, 2000, 1000 + kAfter - 1, false},
        {"counted from the start of the first failure", false, false, 3000, 1000 + kAfter, true},
        {"once per stretch", false, false, 9000, 9010, false},
        {"a success", false, true, 10000, 10010, false},
        {"a success starts a new stretch", false, false, 11000, 11000 + kAfter - 1, false},
        {"the new stretch is long enough", false, false, 20000, 20010, true},
        {"a new run starts afresh", true, false, 30000, 30000 + kAfter - 1, false},
    };
    FailingRunReport report;
    for (const ReportStep &step : steps) {
        SCOPED_TRACE(step.why);
        if (step.newRun)
            report.reset();
        EXPECT_EQ(report.cycleEnded(step.succeeded, step.startedMs, step.endedMs), step.reported);
    }
}

TEST(SlowFailureHoldOff, SkipsTicksOnlyAfterSlowFailures)
{
    SlowFailureHoldOff holdOff;
    holdOff.cycleEnded(false, 1000, 1010); // quick failure: no reader connected
    EXPECT_TRUE(holdOff.due(1010));
    // Length matters only for a failure: these 4000 ms with an answer hold nothing off, while half
    // as long without one does below.
    holdOff.cycleEnded(true, 2000, 6000); // slow but answered
    EXPECT_TRUE(holdOff.due(6000));
    // The failure lasted 2000 ms and ended at 12000, so the hold-off of twice that ends at 16000,
    // and 15999 is still too early.
    holdOff.cycleEnded(false, 10000, 12000); // reader silent for 2 s
    EXPECT_FALSE(holdOff.due(12000));
    EXPECT_FALSE(holdOff.due(15999));
    EXPECT_TRUE(holdOff.due(16000));
    // This failure would hold off until 26000; reset() forgets it, so 22000 is due at once.
    holdOff.cycleEnded(false, 20000, 22000);
    holdOff.reset();
    EXPECT_TRUE(holdOff.due(22000));
}
} // namespace
