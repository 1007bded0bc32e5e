#include "gen2/MultiTagRun.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "core/HexText.h"
#include "core/ReaderConnection.h"
#include "core/ReaderLibrary.h"
#include "gen2/TagTable.h"

namespace {
constexpr int kAccessIdentityLength = 12;
}

const RunModeTraits &RunModeOf(PageMode mode)
{
    static const RunModeTraits inventory{1, {"开始盘询!", "Start query!"}, {"停止盘询!", "Stop query!"}};
    static const RunModeTraits read{
        2, {"开始多标签读取!", "Start multi-tag read!"}, {"停止多标签读取!", "Stop multi-tag read!"}};
    static const RunModeTraits write{
        3, {"开始多标签写入!", "Start multi-tag write!"}, {"停止多标签写入!", "Stop multi-tag write!"}};
    switch (mode) {
    case PageMode::Read:
        return read;
    case PageMode::Write:
        return write;
    case PageMode::Inventory:
        break;
    }
    return inventory;
}

int IntervalMs(int index)
{
    static constexpr std::array<int, 8> intervals{10, 20, 50, 100, 200, 300, 400, 500};
    return index >= 0 && index < static_cast<int>(intervals.size()) ? intervals[index] : 50;
}

RFID_ReadParams BuildReadParams(const std::array<BankRequest, 4> &banks)
{
    RFID_ReadParams params{};
    int32_t *fields[4][2] = {{&params.reserveStart, &params.reserveWords},
                             {&params.epcStart, &params.epcWords},
                             {&params.tidStart, &params.tidWords},
                             {&params.userStart, &params.userWords}};
    for (int bank = 0; bank < 4; ++bank) {
        if (!banks[bank].asked)
            continue;
        params.bankMask |= 1 << bank;
        *fields[bank][0] = banks[bank].start;
        *fields[bank][1] = banks[bank].words;
    }
    return params;
}

RFID_WriteParams BuildWriteParams(int bank, int start, int wordsIndex, const std::string &dataText)
{
    RFID_WriteParams params{};
    params.bank = bank;
    params.startWord = start;
    params.wordCount = wordsIndex + 1;
    HexToBytes(params.data, sizeof params.data, dataText);
    return params;
}

bool WriteDataCoversWords(const std::string &dataText, int wordsIndex)
{
    const std::size_t bytesGiven = (dataText.size() + 1) / 2; // an odd last digit still makes a byte
    return bytesGiven >= 2 * static_cast<std::size_t>(std::max(wordsIndex + 1, 0));
}

TagIdentity InventoryIdentity(const RFID_TagRecord &record)
{
    const int64_t length = int64_t{record.length} - 1;
    if (length < 1 || !TagTable::isValidLength(static_cast<std::size_t>(length)))
        return {};
    return {record.data, static_cast<std::size_t>(length)};
}

TagIdentity AccessIdentity(const RFID_TagRecord &record) { return {record.data, kAccessIdentityLength}; }

BankTexts ReadBankTexts(const RFID_TagRecord &record, const RFID_ReadParams &params)
{
    const int32_t words[4] = {params.reserveWords, params.epcWords, params.tidWords, params.userWords};
    BankTexts texts;
    int offset = kAccessIdentityLength;
    for (int bank = 0; bank < 4; ++bank) {
        if (!(params.bankMask & (1 << bank)))
            continue;
        // Never read past the record, whatever word counts were asked for.
        const int bytes = std::clamp(2 * words[bank], 0, RFID_TAG_RECORD_DATA - offset);
        texts[bank] = BytesToHex(record.data + offset, bytes);
        offset += bytes;
    }
    return texts;
}

MultiTagCycle::MultiTagCycle(FetchBuffer &buffer, MultiTagCommand command, RecordHandler onRecord)
    : buffer_(buffer), command_(std::move(command)), onRecord_(std::move(onRecord))
{
}

std::optional<int> MultiTagCycle::runSlice(const std::function<bool()> &sliceOver)
{
    if (!commandSent_) {
        commandSent_ = true;
        buffer_.zero();
        if (const int result = command_(&total_); result != RFID_OK)
            return result;
    }
    const ReaderHandles handles = readerConnection().handles;
    for (int fetches = 1; fetched_ < total_; ++fetches) {
        int count = 0;
        const int result =
            readerLibrary().BufferM_GetTagData(handles.serial, handles.socket, &count, buffer_.bytes(), kReaderAddress);
        if (result != RFID_OK) {
            if (++failures_ == kMaxFailedFetches)
                return result;
        } else {
            failures_ = 0;
            if (count <= 0)
                break;
            count = std::min<int>(count, RFID_MAX_RECORDS_PER_FETCH);
            fetched_ += count;
            for (int j = 0; j < count; ++j)
                onRecord_(buffer_.record(j));
            buffer_.zero();
        }
        if (fetches >= kMinFetchesPerSlice && fetched_ < total_ && sliceOver())
            return std::nullopt;
    }
    return RFID_OK;
}

int RunMultiTagCycle(FetchBuffer &buffer, const MultiTagCommand &command, const RecordHandler &onRecord)
{
    return *MultiTagCycle(buffer, command, onRecord).runSlice([] { return false; });
}

std::optional<int> CountTagsInField(FetchBuffer &buffer, const MultiTagCommand &inventory)
{
    std::set<std::vector<std::uint8_t>> seen; // a tag read twice in one round is one tag
    const bool ok = RunMultiTagCycle(buffer, inventory, [&seen](const RFID_TagRecord &record) {
                        if (const TagIdentity identity = InventoryIdentity(record); !identity.empty())
                            seen.emplace(identity.begin(), identity.end());
                    }) == RFID_OK;
    return ok ? std::optional<int>(static_cast<int>(seen.size())) : std::nullopt;
}

std::string FieldCountLine(PageMode mode, int seen, int accessed)
{
    const bool write = mode == PageMode::Write;
    char line[160];
    if (LanguageFlag == 0)
        std::snprintf(line, sizeof line,
                      write ? "多标签写入: 场内发现%d个标签，已写入%d个!" : "多标签读取: 场内发现%d个标签，已读取%d个!",
                      seen, accessed);
    else
        std::snprintf(line, sizeof line,
                      write ? "Multi-tag write: %d tag(s) seen in the field, %d written!"
                            : "Multi-tag read: %d tag(s) seen in the field, %d read!",
                      seen, accessed);
    return line;
}

bool ConnectionLost(int cycleResult) { return cycleResult == RFID_ERR_CONNECTION || cycleResult == RFID_ERR_HANDLE; }

void SlowFailureHoldOff::cycleEnded(bool succeeded, std::int64_t startedMs, std::int64_t endedMs)
{
    const std::int64_t blockedMs = endedMs - startedMs;
    if (!succeeded && blockedMs >= kSlowCycleMs)
        resumeAtMs_ = endedMs + 2 * blockedMs;
}

bool FailingRunReport::cycleEnded(bool succeeded, std::int64_t startedMs, std::int64_t endedMs)
{
    if (succeeded) {
        reset();
        return false;
    }
    if (!failingSinceMs_)
        failingSinceMs_ = startedMs;
    if (reported_ || endedMs - *failingSinceMs_ < kReportAfterMs)
        return false;
    reported_ = true;
    return true;
}
