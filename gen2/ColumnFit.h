#pragma once
#include <QObject>
#include <QString>
#include <array>
#include <vector>

#include "ui/Controls.h"

class QTableWidget;

// Bank data and long identities can be wider than a column's starting width;
// a column grows to fit a new row's text so that nothing is cut off. The
// texts are digits, hex and a little punctuation, which fonts do not kern, so
// a text's width is the sum of its characters' advances, each measured once:
// a new row costs no text layout, also when a cycle adds thousands.
//
// One column may yield (the EPC data): it is only as wide as the list's
// width leaves every other column its room, down to the width of 20 hex
// digits, up to its widest text, and follows the list's width; a text it
// cannot show whole is elided in the middle and shows whole in its tooltip.
// So the columns after the longest EPCs stay in view, in a list narrower
// than all the columns' starting widths too.
class ColumnFit : public QObject {
public:
    explicit ColumnFit(QTableWidget *list);

    // After the list was given these columns; yielding is -1 for none.
    void start(const std::vector<ReportColumn> &columns, int yielding);
    void widenToFit(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int widthOf(const QString &text);
    int padding() const;
    void fitYieldingColumn();

    QTableWidget *list_;
    std::array<int, 128> asciiAdvance_{}; // 0: not measured yet
    std::vector<int> fitted_;             // per column: its starting width or its widest text, if wider
    std::vector<int> starting_;
    int yielding_ = -1;
};
