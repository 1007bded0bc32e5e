#pragma once
#include <QString>
#include <array>

class QTableWidget;

// Bank data and long identities can be wider than a column's starting width;
// a column grows to fit a new row's text so that nothing is cut off. The
// texts are digits, hex and a little punctuation, which fonts do not kern, so
// a text's width is the sum of its characters' advances, each measured once:
// a new row costs no text layout, also when a cycle adds thousands.
class ColumnFit {
public:
    explicit ColumnFit(QTableWidget *list) : list_(list) {}
    void widenToFit(int row);

private:
    int widthOf(const QString &text);

    QTableWidget *list_;
    std::array<int, 128> asciiAdvance_{}; // 0: not measured yet
};
