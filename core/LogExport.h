#pragma once
#include <QDateTime>
#include <QList>
#include <QString>

// One line of the system log with the local time it was appended.
struct TimedLogLine {
    QDateTime at;
    QString text;
};

// The time as the log shows it in each line's tooltip and writes it to a file.
QString LogTimeText(const QDateTime &at);
// The log as saved by "Save log…": one line each, the local time stamp first.
QString TimestampedLogText(const QList<TimedLogLine> &lines);
