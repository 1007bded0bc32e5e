/*
 * Steps a run of inventory cycles and judges how each one ended. Each step goes on with the cycle
 * under way or, when no hold-off applies, asks the front end for a new one. An ended cycle is
 * turned into an outcome, may trigger the field count, and then feeds the hold-off and the failure
 * report with its times.
 */
#include "core/InventoryRun.h"

#include <chrono>

#include "core/ReaderSession.h"

namespace {
InventoryRun::Outcome outcomeOf(int cycleResult)
{
    using Outcome = InventoryRun::Outcome;
    if (cycleResult == RFID_OK)
        return Outcome::Succeeded;
    if (ConnectionLost(cycleResult))
        return Outcome::ConnectionLost;
    if (cycleResult == RFID_ERR_TIMEOUT || cycleResult == RFID_ERR_NOT_ANSWERING)
        return Outcome::NotAnswering;
    return Outcome::Failed;
}
} // namespace

void SlowFailureHoldOff::cycleEnded(bool succeeded, std::int64_t startedMs, std::int64_t endedMs)
{
    const std::int64_t blockedMs = endedMs - startedMs;
    // A failure that blocked from 1000 to 1500 ms holds new cycles off until 2500; quicker
    // failures leave the hold-off as it was.
    if (!succeeded && blockedMs >= kSlowCycleMs)
        resumeAtMs_ = endedMs + 2 * blockedMs;
}

bool FailingRunReport::cycleEnded(bool succeeded, std::int64_t startedMs, std::int64_t endedMs)
{
    if (succeeded) {
        reset();
        return false;
    }
    // The stretch begins where its first failed cycle started, so that cycle's own blocking time
    // counts towards the 3000 ms.
    if (!failingSinceMs_)
        failingSinceMs_ = startedMs;
    if (reported_ || endedMs - *failingSinceMs_ < kReportAfterMs)
        return false;
    reported_ = true;
    return true;
}

std::int64_t InventoryRun::SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

InventoryRun::InventoryRun(ReaderSession &session, Clock clock) : session_(session), clock_(std::move(clock)) {}

void InventoryRun::start()
{
    holdOff_.reset();
    failingRun_.reset();
    fieldCounted_ = false;
    session_.responsiveness().runEnded();
}

void InventoryRun::stop()
{
    dropCycle();
    session_.responsiveness().runEnded();
}

InventoryRun::Step InventoryRun::slice(std::int64_t sliceMs, const NextCycle &next) { return advance(next, sliceMs); }

InventoryRun::Step InventoryRun::cycle(const NextCycle &next) { return advance(next, std::nullopt); }

InventoryRun::Step InventoryRun::advance(const NextCycle &next, std::optional<std::int64_t> sliceMs)
{
    // Taken anew for each step, so the slice limit and the blocked time cover this call only, not
    // earlier slices.
    const std::int64_t started = clock_();
    if (!cycle_) {
        // The hold-off delays new cycles only; one under way goes on.
        if (!holdOff_.due(started))
            return {Outcome::HeldOff};
        std::optional<NewCycle> fresh = next();
        if (!fresh)
            return {Outcome::Refused};
        cycle_.emplace(session_, std::move(fresh->command), std::move(fresh->onRead));
        onFieldCount_ = std::move(fresh->onFieldCount);
    }
    // Without sliceMs the slice is never over, so a whole cycle cannot end as UnderWay.
    const std::optional<int> result = cycle_->runSlice([&] { return sliceMs && clock_() >= started + *sliceMs; });
    if (!result)
        return {Outcome::UnderWay};
    // Copied out first, because the reset destroys the cycle that holds these counts.
    const Step step{outcomeOf(*result), *result, cycle_->records(), cycle_->commandFailed()};
    cycle_.reset();
    const bool succeeded = step.outcome == Outcome::Succeeded;
    // The count runs an inventory that clears the reader's buffer, so it has to wait until this
    // cycle's records are taken in.
    if (succeeded)
        countFieldOnce(step.records);
    const std::int64_t ended = clock_();
    holdOff_.cycleEnded(succeeded, started, ended);
    if (failingRun_.cycleEnded(succeeded, started, ended))
        session_.responsiveness().runFailing(true);
    else if (succeeded)
        session_.responsiveness().runFailing(false);
    return step;
}

void InventoryRun::countFieldOnce(int accessed)
{
    if (fieldCounted_ || !onFieldCount_)
        return;
    // A failed count leaves the flag unset, which is what lets the next successful cycle try
    // again.
    if (const std::optional<int> seen = CountTagsInField(session_)) {
        onFieldCount_(*seen, accessed);
        fieldCounted_ = true;
    }
}
