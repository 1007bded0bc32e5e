#pragma once
#include <QString>
#include <cstdint>
#include <vector>

#include "core/TagRead.h"
#include "ui/Controls.h"

// The inventory list's columns after its first three: antenna and RSSI of
// the latest read, first and last seen (local time); the GS1 identity follows
// them (IdentityColumn, TagList.h). Headings: 0 Chinese, else English.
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
