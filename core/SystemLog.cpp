/*
 * Stores log lines with their time and tells the listener after the list has changed. A message
 * pair becomes text first, and with a filter set it may give several lines or none.
 */
#include "core/SystemLog.h"

void SystemLog::append(const std::string &line)
{
    lines_.append({QDateTime::currentDateTime(), QString::fromStdString(line)});
    if (listener_.appended)
        listener_.appended(lines_.back());
}

void SystemLog::append(const MessagePair &message)
{
    if (!filter_) {
        append(message.pick(language_));
        return;
    }
    for (const std::string &line : filter_(message, language_))
        append(line);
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
