#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "core/Language.h"
#include "gen2/TagList.h"
#include "reader/RFID_StandardProtocol.h"

// The pieces of a multi-tag run that need no window: timers and messages of
// each mode, the parameter blocks, the tag data records and the fetch loop.

inline constexpr int kSecondsTimer = 4;
inline constexpr int kFetchTimer = 5; // the next slice of a cycle under way

struct RunModeTraits {
    int timerId;
    MessagePair start;
    MessagePair stop;
};
const RunModeTraits &RunModeOf(PageMode mode);
inline constexpr int kReadWritePeriodMs = 100;
// The inventory period for an index of the interval list; 50 ms for an index outside it.
int IntervalMs(int index);

// One bank of a multi-tag read, in the order RESERVE, EPC, TID, USER.
struct BankRequest {
    bool asked = false;
    int start = 0;
    int words = 0;
};
RFID_ReadParams BuildReadParams(const std::array<BankRequest, 4> &banks);
// The data area holds 20 bytes; text beyond them is dropped and bytes the text does not give stay zero.
RFID_WriteParams BuildWriteParams(int bank, int start, int wordsIndex, const std::string &dataText);

// Whether the write data text gives the 2 bytes of every word the write sends: shorter text
// would write zero bytes to every tag in the field.
bool WriteDataCoversWords(const std::string &dataText, int wordsIndex);

using TagIdentity = std::span<const std::uint8_t>;
// Identity of an inventory record: its first length-1 data bytes (empty when that is outside 1 to 510).
TagIdentity InventoryIdentity(const RFID_TagRecord &record);
// Identity of a multi-tag read or write record: its first 12 data bytes.
TagIdentity AccessIdentity(const RFID_TagRecord &record);
// The bank data of a multi-tag read record, laid out back to back after the identity.
BankTexts ReadBankTexts(const RFID_TagRecord &record, const RFID_ReadParams &params);

// The block BufferM_GetTagData fills: 16 records of 520 bytes, reused for every fetch.
class FetchBuffer {
public:
    FetchBuffer() { zero(); }
    void zero() { records_.fill(RFID_TagRecord{}); }
    unsigned char *bytes() { return reinterpret_cast<unsigned char *>(records_.data()); }
    const RFID_TagRecord &record(int index) const { return records_[index]; }

private:
    std::array<RFID_TagRecord, RFID_MAX_RECORDS_PER_FETCH> records_;
};
static_assert(sizeof(RFID_TagRecord) == RFID_TAG_RECORD_SIZE);

// A lost reader makes every fetch fail; after this many failures in a row the cycle gives up.
inline constexpr int kMaxFailedFetches = 3;

using RecordHandler = std::function<void(const RFID_TagRecord &)>;
// The multi-tag command of one cycle: fills in the total, returns the library result.
using MultiTagCommand = std::function<int(int *total)>;

// One cycle: zero the buffer, run the command, fetch its records until the
// total is reached or a fetch reports none left. Its result is 0, or the
// library result of the failed command or of the last fetch when the fetches
// gave up; a total of 0 is not a failure.
//
// A field of many tags gives more records than the window can wait for, so a
// cycle is taken in by slices: each slice goes on where the last one stopped.
class MultiTagCycle {
public:
    // A slice makes at least this many fetches (unless the cycle ends first) before it asks whether
    // it is over, so that it gets on even when the command alone took the slice's time.
    static constexpr int kMinFetchesPerSlice = 8;

    MultiTagCycle(FetchBuffer &buffer, MultiTagCommand command, RecordHandler onRecord);
    // The first slice zeroes the buffer and runs the command; every slice then fetches and hands
    // the records on until the cycle ends or, after kMinFetchesPerSlice fetches, sliceOver() is true.
    // The cycle's result once it has ended, nothing while records remain.
    std::optional<int> runSlice(const std::function<bool()> &sliceOver);
    int records() const { return fetched_; } // handed on so far

private:
    FetchBuffer &buffer_;
    MultiTagCommand command_;
    RecordHandler onRecord_;
    bool commandSent_ = false;
    int total_ = 0;
    int fetched_ = 0;
    int failures_ = 0; // failed fetches in a row
};

// A whole cycle at once.
int RunMultiTagCycle(FetchBuffer &buffer, const MultiTagCommand &command, const RecordHandler &onRecord);

// Whether a cycle's result shows that the connection itself is gone (broken,
// or closed under the run), so that the run has to end.
bool ConnectionLost(int cycleResult);

// The distinct tags one inventory cycle saw in the field; nothing when the cycle failed.
std::optional<int> CountTagsInField(FetchBuffer &buffer, const MultiTagCommand &inventory);

// Logged once in a read or write run: the tags seen in the field beside those read or written, so
// that a tag left out for its access password is not taken for an absent one.
std::string FieldCountLine(PageMode mode, int seen, int accessed);

// Keeps a reader that does not answer from freezing the window: after a
// failed cycle that blocked for a noticeable time, the following ticks are
// skipped for twice that time, so the window is served most of the time.
class SlowFailureHoldOff {
public:
    static constexpr std::int64_t kSlowCycleMs = 200;
    bool due(std::int64_t nowMs) const { return nowMs >= resumeAtMs_; }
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
