/*
 * Joins timed log lines into plain text, each ending in a newline; an empty list gives empty text.
 */
#include "core/LogExport.h"

QString LogTimeText(const QDateTime &at) { return at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")); }

QString TimestampedLogText(const QList<TimedLogLine> &lines)
{
    QString text;
    for (const TimedLogLine &line : lines)
        text += LogTimeText(line.at) + QStringLiteral("  ") + line.text + QLatin1Char('\n');
    return text;
}
