#include "gen2/ColumnFit.h"

#include <QEvent>
#include <QTableWidget>
#include <algorithm>
#include <numeric>

namespace {
// A yielding column shows at least this many hex digits, the first and the last ten of a longer EPC.
constexpr int kYieldingDigits = 20;
} // namespace

ColumnFit::ColumnFit(QTableWidget *list) : QObject(list), list_(list) { list_->viewport()->installEventFilter(this); }

void ColumnFit::start(const std::vector<ReportColumn> &columns, int yielding)
{
    starting_.clear();
    for (const ReportColumn &column : columns)
        starting_.push_back(column.width);
    fitted_ = starting_;
    yielding_ = yielding;
    list_->setTextElideMode(Qt::ElideMiddle);
    fitYieldingColumn();
}

int ColumnFit::widthOf(const QString &text)
{
    const QFontMetrics metrics = list_->fontMetrics();
    int width = 0;
    for (QChar c : text) {
        if (c.unicode() >= asciiAdvance_.size())
            return metrics.horizontalAdvance(text); // not a text of digits and hex: lay it out
        int &advance = asciiAdvance_[c.unicode()];
        if (advance == 0)
            advance = metrics.horizontalAdvance(c);
        width += advance;
    }
    return width;
}

int ColumnFit::padding() const { return 2 * list_->fontMetrics().averageCharWidth(); }

void ColumnFit::widenToFit(int row)
{
    const int padding = this->padding();
    const int columns = std::min<int>(list_->columnCount(), static_cast<int>(fitted_.size()));
    for (int column = 0; column < columns; ++column)
        if (QTableWidgetItem *item = list_->item(row, column)) {
            const int needed = widthOf(item->text()) + padding;
            if (column == yielding_)
                item->setToolTip(item->text());
            if (needed <= fitted_[column])
                continue;
            fitted_[column] = needed;
            if (column != yielding_)
                list_->setColumnWidth(column, needed);
        }
    fitYieldingColumn();
}

void ColumnFit::fitYieldingColumn()
{
    if (yielding_ < 0 || yielding_ >= static_cast<int>(fitted_.size()))
        return;
    const int others = std::accumulate(fitted_.begin(), fitted_.end(), 0) - fitted_[yielding_];
    const int room = list_->viewport()->width() - others;
    // A list on screen yields from the starting width too: all the starting widths need not fit its width.
    // One not shown yet keeps them, since its width is not the one it will show at.
    const int least = std::min(starting_[yielding_], widthOf(QString(kYieldingDigits, QLatin1Char('0'))) + padding());
    const bool atStart = fitted_[yielding_] <= starting_[yielding_] && !list_->isVisible();
    const int width = atStart ? starting_[yielding_] : std::min(fitted_[yielding_], std::max(least, room));
    if (list_->columnWidth(yielding_) != width)
        list_->setColumnWidth(yielding_, width);
}

bool ColumnFit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        fitYieldingColumn();
    return QObject::eventFilter(watched, event);
}
