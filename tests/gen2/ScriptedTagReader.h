#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "support/FakeReaderLibrary.h"

// A reader whose multi-tag commands and tag buffer are scripted: each command
// reports `total`, each BufferM_GetTagData hands out the next batch (or a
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
        lib.BufferM_GetTagData = [this](int, int, int *count, unsigned char *buffer, int) {
            this->fake.record("BufferM_GetTagData");
            if (failingFetches > 0) {
                --failingFetches;
                return 1;
            }
            *count = 0;
            if (batches.empty())
                return 0;
            const std::vector<RFID_TagRecord> batch = batches.front();
            batches.pop_front();
            *count = static_cast<int>(batch.size());
            std::memcpy(buffer, batch.data(), batch.size() * sizeof(RFID_TagRecord));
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
    void load(const std::vector<RFID_TagRecord> &records)
    {
        total = static_cast<int>(records.size());
        for (std::size_t i = 0; i < records.size(); i += 16)
            batches.emplace_back(records.begin() + i, records.begin() + std::min(records.size(), i + 16));
    }

    FakeReaderLibrary &fake;
    int total = 0;
    int commandResult = 0;
    int failingFetches = 0; // this many fetches fail before the next succeeds
    std::deque<std::vector<RFID_TagRecord>> batches;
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

inline RFID_TagRecord InventoryRecord(const Bytes &identity, std::uint8_t antenna = 1)
{
    RFID_TagRecord record{};
    record.length = static_cast<std::int32_t>(identity.size()) + 1;
    std::copy(identity.begin(), identity.end(), record.data);
    record.data[identity.size()] = antenna;
    return record;
}

// A multi-tag read or write record: 12 identity bytes, then the bank data back to back.
inline RFID_TagRecord AccessRecord(const Bytes &identity, const Bytes &bankData = {})
{
    RFID_TagRecord record{};
    record.length = static_cast<std::int32_t>(identity.size() + bankData.size());
    std::copy(identity.begin(), identity.end(), record.data);
    std::copy(bankData.begin(), bankData.end(), record.data + identity.size());
    return record;
}
