/*
 * Supplies the text side of the read details: column headings with widths, antenna and RSSI cells,
 * and a clock time that is formatted again only when its millisecond changes.
 */
#include "gen2/TagReadDetails.h"

#include <QDateTime>

std::vector<ReportColumn> ReadDetailColumns(int languageFlag)
{
    if (languageFlag == 0)
        return {{QStringLiteral("天线"), 50},
                {QStringLiteral("RSSI(dBm)"), 80},
                {QStringLiteral("首次读取"), 88},
                {QStringLiteral("最近读取"), 88}};
    return {{QStringLiteral("Antenna"), 58},
            {QStringLiteral("RSSI(dBm)"), 80},
            {QStringLiteral("First seen"), 88},
            {QStringLiteral("Last seen"), 88}};
}

QString AntennaText(int antenna) { return antenna > 0 ? QString::number(antenna) : QString(); }

QString RssiText(int rssiDbm) { return QString::number(rssiDbm); }

// The returned reference is to the kept text, so a later call with another time changes what it
// shows.
const QString &SeenTimeText::of(std::int64_t atMs)
{
    if (atMs != lastMs_) {
        lastMs_ = atMs;
        lastText_ = QDateTime::fromMSecsSinceEpoch(atMs).toString(QStringLiteral("hh:mm:ss.zzz"));
    }
    return lastText_;
}
