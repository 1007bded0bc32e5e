/*
 * Writes log lines straight to a list widget and reads them back from it, so while there is none,
 * appended lines are dropped and lines() returns an empty list.
 */
#include "app/SystemLog.h"

#include <QListWidget>

void SystemLog::append(const std::string &line)
{
    if (!list_)
        return;
    list_->addItem(QString::fromStdString(line));
    list_->scrollToBottom();
}

void SystemLog::clear()
{
    if (list_)
        list_->clear();
}

QStringList SystemLog::lines() const
{
    QStringList result;
    if (list_)
        for (int i = 0; i < list_->count(); ++i)
            result << list_->item(i)->text();
    return result;
}

SystemLog &systemLog()
{
    static SystemLog log;
    return log;
}

void AppendLog(std::string line) { systemLog().append(line); }
