#pragma once
#include <QString>
#include <cstdint>
#include <vector>

#include "ui/Controls.h"
#include "reader/RFID_StandardProtocol.h"

// What a tag data record tells besides the tag's identity.
struct TagRead {
    int antenna = 0; // port 1 to 4; 0 where the record does not say (multi-tag read and write)
    int rssiDbm = 0;
    std::int64_t atMs = 0; // wall-clock time, milliseconds since the epoch
};

// An inventory record carries its antenna port in the data byte after the identity.
TagRead InventoryReadOf(const RFID_TagRecord &record, std::int64_t atMs);
TagRead AccessReadOf(const RFID_TagRecord &record, std::int64_t atMs);

// The inventory list's columns after its first three: antenna and RSSI of
// the latest read, first and last seen (local time). Headings: 0 Chinese, else English.
std::vector<ReportColumn> ReadDetailColumns(int languageFlag);
inline constexpr int kAntennaColumn = 3, kRssiColumn = 4, kFirstSeenColumn = 5, kLastSeenColumn = 6;

QString AntennaText(int antenna); // empty for an unknown port
QString RssiText(int rssiDbm);    // the reader reports whole dBm

// Local time as hh:mm:ss.zzz. Reads of one cycle mostly share a millisecond,
// so the last text is kept and reused.
class SeenTimeText {
public:
    const QString &of(std::int64_t atMs);

private:
    std::int64_t lastMs_ = -1;
    QString lastText_;
};
