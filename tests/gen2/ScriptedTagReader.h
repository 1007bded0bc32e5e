#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "support/FakeReaderLibrary.h"

// A reader whose multi-tag commands and tag buffer are scripted: each command
// reports `total`, each BufferM_GetTagReads hands out the next batch (or a
// count of 0 once the batches are used up).
struct ScriptedTagReader {
    explicit ScriptedTagReader(FakeReaderLibrary &fake) : fake(fake)
    {
        ReaderLibrary &lib = fake.entries();
        lib.BufferM_ClearBuffer = [this](int, int, int) {
            this->fake.record("BufferM_ClearBuffer");
            return 0;
        };
        lib.GEN2_MultiTagInventory = [this](int, int, int *count, int) {
            return command("GEN2_MultiTagInventory", count);
        };
        lib.GEN2_MultiTagRead = [this](int, int, RFID_ReadParams params, int *count, int) {
            lastRead = params;
            return command("GEN2_MultiTagRead", count);
        };
        lib.GEN2_MultiTagWrite = [this](int, int, RFID_WriteParams params, int *count, int) {
            lastWrite = params;
            return command("GEN2_MultiTagWrite", count);
        };
        lib.BufferM_GetTagReads = [this](int, int, RFID_TagRead *reads, int capacity, int *count, int) {
            this->fake.record("BufferM_GetTagReads");
            if (failingFetches > 0) {
                --failingFetches;
                return 1;
            }
            *count = 0;
            if (batches.empty())
                return 0;
            const std::vector<RFID_TagRead> batch = batches.front();
            batches.pop_front();
            *count = std::min(static_cast<int>(batch.size()), capacity);
            std::copy_n(batch.begin(), *count, reads);
            return 0;
        };
    }

    int command(const char *name, int *count)
    {
        fake.record(name);
        *count = total;
        return commandResult;
    }

    // Splits records into batches of at most 16 and sets the total to their number.
    void load(const std::vector<RFID_TagRead> &records)
    {
        total = static_cast<int>(records.size());
        for (std::size_t i = 0; i < records.size(); i += 16)
            batches.emplace_back(records.begin() + i, records.begin() + std::min(records.size(), i + 16));
    }

    FakeReaderLibrary &fake;
    int total = 0;
    int commandResult = 0;
    int failingFetches = 0; // this many fetches fail before the next succeeds
    std::deque<std::vector<RFID_TagRead>> batches;
    std::optional<RFID_ReadParams> lastRead;
    std::optional<RFID_WriteParams> lastWrite;
};

using Bytes = std::vector<std::uint8_t>;

// A 12-byte EPC numbered n.
inline Bytes Epc(int n)
{
    Bytes epc{0xE2, 0x00, 0x34, 0x12};
    epc.resize(12);
    for (int i = 0; i < 4; ++i)
        epc[11 - i] = static_cast<std::uint8_t>(n >> (8 * i));
    return epc;
}

// An inventory record as the library reports it: the EPC, its antenna, the host's time now.
inline RFID_TagRead InventoryRecord(const Bytes &identity, std::uint16_t antenna = 1)
{
    RFID_TagRead record{};
    record.size = sizeof record;
    record.epcLength = static_cast<std::uint16_t>(std::min<std::size_t>(identity.size(), RFID_TAG_READ_EPC));
    std::copy_n(identity.begin(), record.epcLength, record.epc);
    record.antenna = antenna;
    record.seenCount = 1;
    record.flags = RFID_READ_HAS_RSSI;
    record.firstSeenUs = record.lastSeenUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return record;
}

// A multi-tag read or write record: the 12 identity bytes, and the bank data of a read.
inline RFID_TagRead AccessRecord(const Bytes &identity, const Bytes &bankData = {})
{
    RFID_TagRead record = InventoryRecord(identity, 0);
    record.dataLength = static_cast<std::uint16_t>(std::min<std::size_t>(bankData.size(), RFID_TAG_READ_DATA));
    std::copy_n(bankData.begin(), record.dataLength, record.data);
    return record;
}
