#include "ui/LogView.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QtMath>

#include "core/SystemLog.h"

namespace {
// Lays a log line out to the list's width, a long address or hex run broken anywhere rather than run past
// the list's edge: the narrow log shows every line whole, without a horizontal scroll bar.
class WrappedLineDelegate : public QStyledItemDelegate {
public:
    explicit WrappedLineDelegate(QListWidget *list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        QTextLayout layout(item.text, item.font);
        const int width = list_->viewport()->width();
        return {width, layOut(layout, width - 2 * margin(item)) + 2};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        QTextLayout layout(item.text, item.font);
        item.text.clear(); // the style draws the background, selection and focus; the text is laid out here
        const QStyle *style = item.widget ? item.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
        const QRect text = item.rect.adjusted(margin(item), 1, -margin(item), -1);
        layOut(layout, text.width());
        painter->save();
        painter->setPen(
            item.palette.color(item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                               item.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        layout.draw(painter, text.topLeft());
        painter->restore();
    }

private:
    static int margin(const QStyleOptionViewItem &item)
    {
        const QStyle *style = item.widget ? item.widget->style() : QApplication::style();
        return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1;
    }

    // Lines of the layout at most `width` wide, one below the other; their height.
    static int layOut(QTextLayout &layout, int width)
    {
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(wrap);
        qreal height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition({0, height});
            height += line.height();
        }
        layout.endLayout();
        return qCeil(height);
    }

    QListWidget *list_;
};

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
    if (!dynamic_cast<WrappedLineDelegate *>(list->itemDelegate())) {
        list->setItemDelegate(new WrappedLineDelegate(list));
        list->setResizeMode(QListView::Adjust); // the lines are laid out again when the list's width changes
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
