#include "core/SystemLog.h"

void SystemLog::append(const std::string &line)
{
    lines_.append({QDateTime::currentDateTime(), QString::fromStdString(line)});
    if (listener_.appended)
        listener_.appended(lines_.back());
}

void SystemLog::clear()
{
    lines_.clear();
    if (listener_.cleared)
        listener_.cleared();
}

QStringList SystemLog::lines() const
{
    QStringList result;
    for (const TimedLogLine &line : lines_)
        result << line.text;
    return result;
}
