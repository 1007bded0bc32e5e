#pragma once
// The calls of the LLRP session fuzz target, in order; the seed recorder makes
// the same ones against the llrpjs reader, so that its recording answers them.
#include <vector>

#include "reader/Backend.h"

inline void runLlrpSessionCalls(korvan::reader::Backend &backend)
{
    int total = 0, count = 0;
    std::vector<unsigned char> records(RFID_MAX_RECORDS_PER_FETCH * RFID_TAG_RECORD_SIZE);
    const auto fetchAll = [&] {
        while (backend.fetchTags(count, records.data()) == RFID_OK && count > 0) {
        }
    };
    backend.inventory(total);
    fetchAll();
    const unsigned char password[4] = {0x33, 0x33, 0x44, 0x44};
    unsigned char words[8] = {};
    backend.secRead({RFID_BANK_TID, password, 0, 2}, words);
    RFID_ReadParams read{};
    read.bankMask = 4; // TID
    read.tidWords = 2;
    backend.multiTagRead(read, total);
    fetchAll();
    unsigned char power[4] = {};
    backend.getRfPower(power);
    int points[RFID_MAX_FREQ_POINTS] = {};
    backend.getFreqPoints(count, points);
    int enabled = 0, connected = 0;
    backend.getAntenna(enabled, connected);
    unsigned char serial[6] = {};
    backend.getParameters(16, serial);
}
