#include "ui/LogView.h"

#include <QListWidget>
#include <QPointer>

#include "core/SystemLog.h"

namespace {
void addItem(QListWidget *list, const TimedLogLine &line)
{
    auto *item = new QListWidgetItem(line.text);
    item->setToolTip(LogTimeText(line.at));
    list->addItem(item);
}
} // namespace

void ShowLogIn(SystemLog &log, QListWidget *list)
{
    if (!list) {
        log.setListener({});
        return;
    }
    list->clear();
    for (const TimedLogLine &line : log.timedLines())
        addItem(list, line);
    list->scrollToBottom();
    // The list may go before the log does.
    const QPointer<QListWidget> shown(list);
    log.setListener({[shown](const TimedLogLine &line) {
                         if (!shown)
                             return;
                         addItem(shown, line);
                         shown->scrollToBottom();
                     },
                     [shown] {
                         if (shown)
                             shown->clear();
                     }});
}
