#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "core/TagRead.h"
#include "reader/RFID_StandardProtocol.h"

class ReaderSession;

// One round of a multi-tag command on a session's reader: the reader's tag
// buffer is cleared, the command (an inventory, a multi-tag read or write)
// fills it and reports its total; the records are fetched until the total is reached or
// the reader says none are left, each handed on as a TagRead. The window's
// runs, korvan-cli and the gateway all read tags this way.
//
// A field of many tags gives more records than a window can wait for, so a
// cycle can be taken in by slices, each going on where the last one stopped.
class InventoryCycle {
public:
    // A lost reader makes every fetch fail; after this many failures in a row the cycle gives up.
    static constexpr int kMaxFailedFetches = 3;
    // A slice makes at least this many fetches (unless the cycle ends first) before it asks whether it is over.
    static constexpr int kMinFetchesPerSlice = 8;

    // Fills in the total, returns the library result.
    using Command = std::function<int(int *total)>;
    using ReadHandler = std::function<void(const TagRead &)>;

    static Command Inventory(ReaderSession &session);
    static Command MultiTagRead(ReaderSession &session, const RFID_ReadParams &params);
    static Command MultiTagWrite(ReaderSession &session, const RFID_WriteParams &params);

    InventoryCycle(ReaderSession &session, Command command, ReadHandler onRead);

    // The first slice runs the command; every slice then fetches and hands the
    // reads on until the cycle ends or, after kMinFetchesPerSlice fetches,
    // sliceOver() is true. The cycle's result once it has ended (0, or the
    // library result of the failed command or of the last fetch when the
    // fetches gave up; a total of 0 is not a failure), nothing while records remain.
    std::optional<int> runSlice(const std::function<bool()> &sliceOver);
    // The whole cycle at once.
    int run();
    int records() const { return fetched_; } // handed on so far
    // Whether the multi-tag command itself failed, so that nothing was fetched.
    bool commandFailed() const { return commandFailed_; }

private:
    ReaderSession &session_;
    Command command_;
    ReadHandler onRead_;
    bool commandSent_ = false;
    bool commandFailed_ = false;
    int total_ = 0;
    int fetched_ = 0;
    int failures_ = 0; // failed fetches in a row
    std::array<RFID_TagRead, RFID_MAX_RECORDS_PER_FETCH> reads_{};
};

// Whether a cycle's result shows that the connection itself is gone (broken,
// or closed under the run), so that a run has to end.
bool ConnectionLost(int cycleResult);

// The EPCs of the distinct tags one inventory cycle saw in the field; nothing when the cycle failed.
std::optional<std::set<std::vector<std::uint8_t>>> TagsInField(ReaderSession &session);
// How many they were.
std::optional<int> CountTagsInField(ReaderSession &session);
