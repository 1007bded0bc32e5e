#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "core/InventoryCycle.h"

class ReaderSession;

// Keeps a reader that does not answer from freezing the window: after a
// failed cycle that blocked for a noticeable time, the following ticks are
// skipped for twice that time, so the window is served most of the time.
class SlowFailureHoldOff {
public:
    static constexpr std::int64_t kSlowCycleMs = 200;
    bool due(std::int64_t nowMs) const { return nowMs >= resumeAtMs_; }
    std::int64_t msUntilDue(std::int64_t nowMs) const { return due(nowMs) ? 0 : resumeAtMs_ - nowMs; }
    void cycleEnded(bool succeeded, std::int64_t startedMs, std::int64_t endedMs);
    void reset() { resumeAtMs_ = 0; }

private:
    std::int64_t resumeAtMs_ = 0;
};

// A run whose cycles keep failing: reported once it has failed for
// kReportAfterMs without a success in between, once per such stretch.
class FailingRunReport {
public:
    static constexpr std::int64_t kReportAfterMs = 3000;
    // True when this cycle completes kReportAfterMs of failures.
    bool cycleEnded(bool succeeded, std::int64_t startedMs, std::int64_t endedMs);
    void reset() { *this = {}; }

private:
    std::optional<std::int64_t> failingSinceMs_;
    bool reported_ = false;
};

// A run of multi-tag cycles on a session's reader, the same for every front
// end: the EPC GEN2 page takes a slice per turn of its event loop, korvan-cli
// and the gateway's reader thread take whole cycles. The run keeps the cycle
// under way, holds new cycles off after a slow failure, counts the field once
// in a run of multi-tag reads or writes, tells the session's responsiveness
// when its cycles have failed for seconds (and when one succeeds again), and
// says how each step ended; the front end decides what that means to it (the
// page stops at a lost connection, the gateway reconnects, korvan-cli fails).
// The front end paces the cycles (a timer, a pause, an interval).
class InventoryRun {
public:
    // Milliseconds of a steady clock.
    using Clock = std::function<std::int64_t()>;
    static std::int64_t SteadyMs();

    struct NewCycle {
        InventoryCycle::Command command;
        InventoryCycle::ReadHandler onRead;
        // Given for multi-tag reads and writes: after the run's first successful cycle one inventory counts the
        // tags in the field, handed here beside the tags read or written, so that a tag left out for its access
        // password is not taken for an absent one. Tried again after each successful cycle while the count fails.
        std::function<void(int seen, int accessed)> onFieldCount;
    };
    // The next cycle, or nothing when none may be sent (the front end ends the run then).
    using NextCycle = std::function<std::optional<NewCycle>()>;

    enum class Outcome {
        HeldOff,        // no cycle yet: a slow failure holds the next one off (msUntilDue)
        Refused,        // no cycle: NextCycle gave none
        UnderWay,       // the slice is over, the cycle's records are not all taken in
        Succeeded,      // the cycle ended well (a total of 0 included)
        NotAnswering,   // the reader did not answer in time, or the library refused it as not answering
        ConnectionLost, // the connection broke or was closed under the run: the run cannot go on
        Failed,         // any other failure of the command or of its fetches
    };
    struct Step {
        Outcome outcome = Outcome::Succeeded;
        int result = RFID_OK;       // of the ended cycle
        int records = 0;            // handed on by the ended cycle
        bool commandFailed = false; // the multi-tag command itself failed: nothing was fetched
    };

    explicit InventoryRun(ReaderSession &session, Clock clock = SteadyMs);

    // A new run: nothing held off, reported or counted yet.
    void start();
    // The run ended: its cycle under way is dropped; what it reported no longer holds.
    void stop();
    // Forgets the cycle under way (its records on the reader are about to be replaced).
    void dropCycle() { cycle_.reset(); }
    bool cycleUnderWay() const { return cycle_.has_value(); }
    // How long the hold-off still lasts.
    std::int64_t msUntilDue() const { return holdOff_.msUntilDue(clock_()); }

    // A slice of the cycle under way, or of a new one from `next`: it ends once about sliceMs have passed
    // (InventoryCycle::runSlice), and with UnderWay while records remain.
    Step slice(std::int64_t sliceMs, const NextCycle &next);
    // A whole cycle (the rest of the one under way, or a new one).
    Step cycle(const NextCycle &next);

private:
    // A slice when sliceMs is given, else the whole cycle.
    Step advance(const NextCycle &next, std::optional<std::int64_t> sliceMs);
    void countFieldOnce(int accessed);

    ReaderSession &session_;
    Clock clock_;
    std::optional<InventoryCycle> cycle_;
    std::function<void(int, int)> onFieldCount_; // of the cycle under way
    SlowFailureHoldOff holdOff_;
    FailingRunReport failingRun_;
    bool fieldCounted_ = false;
};
