// The "not answering" rule of one connection, on a fake clock with scripted
// exchange and probe results.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "reader/ReplyWatch.h"

using korvan::reader::Clock;
using korvan::reader::ReplyWatch;
using namespace std::chrono_literals;

namespace {

// Drives the watch with neither a reader nor real waiting. call() hands it two callbacks that take
// their results from exchanges_ and probes_, and sent_ records which of them ran and in what
// order. Fake time moves only when a test changes now_ or a scripted time-out adds 2 s, so the 10
// s probe interval can be checked to the millisecond. Queues are filled before the calls and must
// hold a result for every callback the watch makes, since front() on an empty deque is undefined.
class ReplyWatchTest : public ::testing::Test {
protected:
    // Runs one call; `exchange` and `probe` results come from the queues, what
    // was sent is logged, and a time-out takes 2 s of the fake clock.
    int call()
    {
        return watch_.run([this] { return next("exchange", exchanges_); }, [this] { return next("probe", probes_); });
    }

    int next(const std::string &what, std::deque<int> &results)
    {
        sent_.push_back(what);
        const int result = results.front();
        results.pop_front();
        if (result == RFID_ERR_TIMEOUT)
            now_ += 2s;
        return result;
    }

    Clock::time_point now_{};
    // The clock reads now_ through this, so now_ is declared first and is initialised before the
    // watch is built.
    ReplyWatch watch_{[this] { return now_; }};
    std::deque<int> exchanges_;
    std::deque<int> probes_;
    std::vector<std::string> sent_;
};

} // namespace

TEST_F(ReplyWatchTest, AnythingButATimeOutLeavesTheConnectionAnswering)
{
    const std::initializer_list<int> results = {RFID_OK, 0x05, RFID_ERR_REPLY, RFID_ERR_CONNECTION, RFID_ERR_ARGUMENT};
    for (const int result : results) {
        SCOPED_TRACE(result);
        exchanges_ = {result, RFID_OK};
        sent_.clear();
        EXPECT_EQ(call(), result);
        EXPECT_EQ(call(), RFID_OK);
        EXPECT_TRUE(watch_.answering());
        EXPECT_EQ(sent_, (std::vector<std::string>{"exchange", "exchange"}));
    }
}

TEST_F(ReplyWatchTest, AfterATimeOutCallsFailAtOnceUntilTheProbeIsDue)
{
    exchanges_ = {RFID_ERR_TIMEOUT};
    EXPECT_EQ(call(), RFID_ERR_TIMEOUT);
    EXPECT_FALSE(watch_.answering());
    // Taken after the call, so the 2 s of the time-out are already in it and 9999 ms is the last
    // moment before a probe is due.
    const Clock::time_point timedOut = now_;
    for (const auto later : {0ms, 1ms, 5000ms, 9999ms}) {
        now_ = timedOut + later;
        EXPECT_EQ(call(), RFID_ERR_NOT_ANSWERING) << later.count() << " ms after the time-out";
    }
    EXPECT_EQ(sent_, (std::vector<std::string>{"exchange"})) << "nothing sent while not answering";
}

TEST_F(ReplyWatchTest, AnAnsweredProbeLetsTheCallGoAhead)
{
    // An error status or a malformed reply to the probe still counts as an answer. The caller gets
    // the exchange's result, not the probe's.
    for (const int probeResult : std::initializer_list<int>{RFID_OK, 0x05, RFID_ERR_REPLY}) {
        SCOPED_TRACE(probeResult);
        exchanges_ = {RFID_ERR_TIMEOUT, RFID_OK, RFID_OK};
        probes_ = {probeResult};
        sent_.clear();
        EXPECT_EQ(call(), RFID_ERR_TIMEOUT);
        now_ += 10s;
        EXPECT_EQ(call(), RFID_OK);
        EXPECT_TRUE(watch_.answering());
        EXPECT_EQ(call(), RFID_OK);
        EXPECT_EQ(sent_, (std::vector<std::string>{"exchange", "probe", "exchange", "exchange"}));
    }
}

TEST_F(ReplyWatchTest, AFailedProbeFailsTheCallAndWaitsAnotherInterval)
{
    exchanges_ = {RFID_ERR_TIMEOUT, RFID_OK};
    probes_ = {RFID_ERR_TIMEOUT, RFID_ERR_CONNECTION, RFID_OK};
    EXPECT_EQ(call(), RFID_ERR_TIMEOUT);
    now_ += 10s;
    EXPECT_EQ(call(), RFID_ERR_TIMEOUT) << "the probe waited out the time-out";
    now_ += 9999ms; // the interval counts from the end of the probe's wait
    EXPECT_EQ(call(), RFID_ERR_NOT_ANSWERING);
    now_ += 1ms;
    // On the fake clock the probes run at 12 s, 24 s and 34 s: the first ends at 14 s, so 23.999 s
    // is too early and 24 s is due.
    EXPECT_EQ(call(), RFID_ERR_CONNECTION);
    EXPECT_FALSE(watch_.answering());
    now_ += 10s;
    EXPECT_EQ(call(), RFID_OK);
    EXPECT_EQ(sent_, (std::vector<std::string>{"exchange", "probe", "probe", "probe", "exchange"}));
}

TEST_F(ReplyWatchTest, AProbedCallThatTimesOutMarksTheConnectionAgain)
{
    exchanges_ = {RFID_ERR_TIMEOUT, RFID_ERR_TIMEOUT};
    // The only probe is answered, so the second time-out is the exchange's own.
    probes_ = {RFID_OK};
    EXPECT_EQ(call(), RFID_ERR_TIMEOUT);
    now_ += 10s;
    EXPECT_EQ(call(), RFID_ERR_TIMEOUT);
    EXPECT_EQ(call(), RFID_ERR_NOT_ANSWERING);
    EXPECT_FALSE(watch_.answering());
}
