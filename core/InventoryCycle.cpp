/*
 * Runs one multi-tag command and drains the reader's tag buffer through a callback. The factory
 * functions wrap the library calls as commands, and runSlice sends the command once, then fetches
 * until the total is reached, the reader has no more or fetches keep failing. Progress lives in
 * the members, so a later slice resumes there; the tag counts are built on a whole cycle.
 */
#include "core/InventoryCycle.h"

#include <algorithm>
#include <set>
#include <vector>

#include "core/ReaderSession.h"

InventoryCycle::Command InventoryCycle::Inventory(ReaderSession &session)
{
    // The session is held by reference and must outlive the command; its handles are read when the
    // command runs, not when it is made.
    return [&session](int *total) {
        const ReaderHandles h = session.handles();
        return session.library().GEN2_MultiTagInventory(h.serial, h.socket, total, kReaderAddress);
    };
}

InventoryCycle::Command InventoryCycle::MultiTagRead(ReaderSession &session, const RFID_ReadParams &params)
{
    // The parameters are copied, so the caller's may go away before the command runs.
    return [&session, params](int *total) {
        const ReaderHandles h = session.handles();
        return session.library().GEN2_MultiTagRead(h.serial, h.socket, params, total, kReaderAddress);
    };
}

InventoryCycle::Command InventoryCycle::MultiTagWrite(ReaderSession &session, const RFID_WriteParams &params)
{
    return [&session, params](int *total) {
        const ReaderHandles h = session.handles();
        return session.library().GEN2_MultiTagWrite(h.serial, h.socket, params, total, kReaderAddress);
    };
}

InventoryCycle::InventoryCycle(ReaderSession &session, Command command, ReadHandler onRead)
    : session_(session), command_(std::move(command)), onRead_(std::move(onRead))
{
}

std::optional<int> InventoryCycle::runSlice(const std::function<bool()> &sliceOver)
{
    const ReaderHandles h = session_.handles();
    if (!commandSent_) {
        // Set before the call, so that a later slice fetches and does not send the command again.
        commandSent_ = true;
        // What an earlier, abandoned round left in the reader's buffer is not this round's.
        session_.library().BufferM_ClearBuffer(h.serial, h.socket, kReaderAddress); // result not needed
        if (const int result = command_(&total_); result != RFID_OK) {
            commandFailed_ = true;
            return result;
        }
    }
    // A total of 0 skips the loop and ends the cycle with RFID_OK.
    for (int fetches = 1; fetched_ < total_; ++fetches) {
        reads_[0].size = sizeof(RFID_TagRead);
        int count = 0;
        const int result = session_.library().BufferM_GetTagReads(
            h.serial, h.socket, reads_.data(), static_cast<int>(reads_.size()), &count, kReaderAddress);
        if (result != RFID_OK) {
            // The third failure in a row ends the cycle; the streak carries over from slice to
            // slice, and one good fetch clears it.
            if (++failures_ == kMaxFailedFetches)
                return result;
        } else {
            failures_ = 0;
            // An empty fetch ends the cycle with RFID_OK even below the announced total.
            if (count <= 0)
                break;
            count = std::min<int>(count, static_cast<int>(reads_.size()));
            fetched_ += count;
            for (int i = 0; i < count; ++i)
                onRead_(DecodeTagRead(reads_[i]));
        }
        // Failed fetches count towards the minimum too. Once the total is reached sliceOver() is
        // not asked, so a finished cycle returns its result and not "records remain".
        if (fetches >= kMinFetchesPerSlice && fetched_ < total_ && sliceOver())
            return std::nullopt;
    }
    return RFID_OK;
}

// A slice that is never over always returns a result, so the dereference holds.
int InventoryCycle::run() { return *runSlice([] { return false; }); }

bool ConnectionLost(int cycleResult) { return cycleResult == RFID_ERR_CONNECTION || cycleResult == RFID_ERR_HANDLE; }

std::optional<std::set<std::vector<std::uint8_t>>> TagsInField(ReaderSession &session)
{
    std::set<std::vector<std::uint8_t>> seen; // a tag read twice in one round is one tag
    const int result = InventoryCycle(session, InventoryCycle::Inventory(session), [&seen](const TagRead &read) {
                           // Records without an EPC cannot be told apart and are left out of the
                           // count.
                           if (!read.epc.empty())
                               seen.insert(read.epc);
                       }).run();
    return result == RFID_OK ? std::optional(std::move(seen)) : std::nullopt;
}

std::optional<int> CountTagsInField(ReaderSession &session)
{
    const auto seen = TagsInField(session);
    return seen ? std::optional<int>(static_cast<int>(seen->size())) : std::nullopt;
}
