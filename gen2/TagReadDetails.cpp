#include "gen2/TagReadDetails.h"

#include <QDateTime>

TagRead InventoryReadOf(const RFID_TagRecord &record, std::int64_t atMs)
{
    TagRead read{0, record.rssi, atMs};
    if (record.length >= 2 && record.length <= RFID_TAG_RECORD_DATA) {
        const int port = record.data[record.length - 1];
        if (port >= 1 && port <= 4)
            read.antenna = port;
    }
    return read;
}

TagRead AccessReadOf(const RFID_TagRecord &record, std::int64_t atMs) { return {0, record.rssi, atMs}; }

std::vector<ReportColumn> ReadDetailColumns(int languageFlag)
{
    if (languageFlag == 0)
        return {{QStringLiteral("天线"), 50},
                {QStringLiteral("RSSI(dBm)"), 80},
                {QStringLiteral("首次读取"), 100},
                {QStringLiteral("最近读取"), 100}};
    return {{QStringLiteral("Antenna"), 60},
            {QStringLiteral("RSSI(dBm)"), 80},
            {QStringLiteral("First seen"), 100},
            {QStringLiteral("Last seen"), 100}};
}

QString AntennaText(int antenna) { return antenna > 0 ? QString::number(antenna) : QString(); }

QString RssiText(int rssiDbm) { return QString::number(rssiDbm); }

const QString &SeenTimeText::of(std::int64_t atMs)
{
    if (atMs != lastMs_) {
        lastMs_ = atMs;
        lastText_ = QDateTime::fromMSecsSinceEpoch(atMs).toString(QStringLiteral("hh:mm:ss.zzz"));
    }
    return lastText_;
}
