#pragma once
#include <QStringList>
#include <vector>

class QAbstractButton;
class QTableWidget;
class QWidget;

// Small helpers that give Qt controls the behaviour of the dialog controls they stand for.

// Checks or clears a radio button; clearing works also inside an exclusive group.
void SetButtonChecked(QAbstractButton *button, bool checked);

// Shows or hides the controls below root with these identifiers.
void ShowControls(const QWidget *root, std::initializer_list<int> ids, bool visible);

// A report-style list view: grid lines, whole-row selection, no sorting, no editing; the last
// column stretches to the list's right edge.
struct ReportColumn {
    QString heading;
    int width;
};
void ConfigureReportList(QTableWidget *list);
void SetReportColumns(QTableWidget *list, const std::vector<ReportColumn> &columns); // removes all rows
int AppendReportRow(QTableWidget *list, const QStringList &cells);                   // centred cells; returns the row
void SetReportCell(QTableWidget *list, int row, int column, const QString &text);
