#include "gen2/ColumnFit.h"

#include <QTableWidget>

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

void ColumnFit::widenToFit(int row)
{
    const int padding = 2 * list_->fontMetrics().averageCharWidth();
    for (int column = 0; column < list_->columnCount(); ++column)
        if (const QTableWidgetItem *item = list_->item(row, column)) {
            const int needed = widthOf(item->text()) + padding;
            if (needed > list_->columnWidth(column))
                list_->setColumnWidth(column, needed);
        }
}
