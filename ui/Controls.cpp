/*
 * Small helpers for checking buttons, showing controls by number and filling report tables. A
 * table is set up once with ConfigureReportList, gets its columns from SetReportColumns, and then
 * takes rows; AppendReportRow passes its cells to SetReportCell. Columns must come before rows,
 * since cells beyond the column count are dropped.
 */
#include "ui/Controls.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHeaderView>
#include <QTableWidget>

#include "ui/DialogTemplate.h"

void SetButtonChecked(QAbstractButton *button, bool checked)
{
    if (checked || !button->isChecked()) {
        button->setChecked(checked);
        return;
    }
    // Qt ignores unchecking the checked button while its group or its autoExclusive property is
    // exclusive. Both are lifted for the change and then put back as found.
    QButtonGroup *group = button->group();
    const bool exclusive = group && group->exclusive();
    const bool autoExclusive = button->autoExclusive();
    if (exclusive)
        group->setExclusive(false);
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(autoExclusive);
    if (exclusive)
        group->setExclusive(true);
}

void ShowControls(const QWidget *root, std::initializer_list<int> ids, bool visible)
{
    for (int id : ids)
        if (QWidget *control = FindControl(root, id))
            control->setVisible(visible);
}

void ConfigureReportList(QTableWidget *list)
{
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With sorting on, a row could move while its cells are still being filled, and the index from
    // AppendReportRow would no longer match.
    list->setSortingEnabled(false);
    list->verticalHeader()->setVisible(false);
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 4);
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setStretchLastSection(true); // fills a list that grew with its window
    list->setWordWrap(false);
}

void SetReportColumns(QTableWidget *list, const std::vector<ReportColumn> &columns)
{
    list->clear();
    // clear() empties cells and headings but keeps the table's size, so the old rows must be
    // removed separately.
    list->setRowCount(0);
    list->setColumnCount(static_cast<int>(columns.size()));
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        auto *header = new QTableWidgetItem(columns[c].heading);
        header->setTextAlignment(Qt::AlignCenter);
        list->setHorizontalHeaderItem(c, header);
        list->setColumnWidth(c, columns[c].width);
    }
}

int AppendReportRow(QTableWidget *list, const QStringList &cells)
{
    const int row = list->rowCount();
    list->insertRow(row);
    // Surplus cells are ignored: five texts in a three-column table fill three. Columns without a
    // text get no item.
    for (int c = 0; c < cells.size() && c < list->columnCount(); ++c)
        SetReportCell(list, row, c, cells[c]);
    return row;
}

void SetReportCell(QTableWidget *list, int row, int column, const QString &text)
{
    // An existing item keeps its alignment and other settings; only a cell without one gets a new
    // centred item, which the table then owns.
    if (QTableWidgetItem *item = list->item(row, column)) {
        item->setText(text);
        return;
    }
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    list->setItem(row, column, item);
}
