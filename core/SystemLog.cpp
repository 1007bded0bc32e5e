#include "core/SystemLog.h"

#include <QListWidget>

namespace {
constexpr int kTimeRole = Qt::UserRole;
}

void SystemLog::append(const std::string &line)
{
    if (!list_)
        return;
    auto *item = new QListWidgetItem(QString::fromStdString(line));
    const QDateTime now = QDateTime::currentDateTime();
    item->setData(kTimeRole, now);
    item->setToolTip(LogTimeText(now));
    list_->addItem(item);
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

QList<TimedLogLine> SystemLog::timedLines() const
{
    QList<TimedLogLine> result;
    if (list_)
        for (int i = 0; i < list_->count(); ++i)
            result.append({list_->item(i)->data(kTimeRole).toDateTime(), list_->item(i)->text()});
    return result;
}

SystemLog &systemLog()
{
    static SystemLog log;
    return log;
}

void AppendLog(std::string line) { systemLog().append(line); }
