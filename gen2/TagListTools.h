#pragma once
#include <QObject>
#include <QString>
#include <string>
#include <vector>

#include "gen2/TagExport.h"
#include "gen2/TagList.h"
#include "gen2/TagRate.h"
#include "gen2/TagReadDetails.h"

class QLabel;
class QLineEdit;
class QTableWidget;
class QWidget;
class ReaderSession;

// The EPC GEN2 page's tools around its tag list: the rate label (readRate),
// the identity filter (tagFilter, on the hex and the GS1 short form), CSV export (tagExport), Ctrl+C, and the
// antenna, RSSI and seen-time cells of the inventory list. The page tells it
// about rows, reads, run seconds and resets; counting stays with the page.
class TagListTools : public QObject {
public:
    // clock: when reads happen and the rate is sampled.
    TagListTools(ReaderSession &session, QWidget *page, QTableWidget *list, MonotonicMs clock);

    // The row's identity is shown in every mode, the read details in the inventory list only.
    void rowAdded(int row, const std::string &identityHex, const TagRead &read, PageMode mode);
    void rowCounted(int row, const TagRead &read, bool detailColumns);
    void runStarted();
    void secondTick(); // shows the rate of the last second
    void runStopped(); // no run, no rate: a last figure would pass for a live one
    void cleared();    // the list was emptied

    // Header and visible rows in the visible columns; only the selected rows when asked. datedTimes: the
    // seen times with their date (ExportTimeText), else as the list shows them.
    TextTable visibleCells(bool selectedRowsOnly, bool datedTimes = false) const;
    void exportTable();
    void copySelectedRows() const;

private:
    void applyFilter(int row);
    void setSeenCell(int row, int column, std::int64_t atMs);
    void showIdentity(int row, int column, const TagRead &read);
    bool chinese() const;

    ReaderSession &session_;
    QWidget *page_;
    QTableWidget *list_;
    QLabel *rateLabel_;
    QLineEdit *filter_;
    QString filterText_;
    QString filterHex_;               // upper case, without blanks
    std::vector<QString> identities_; // per row: the identity hex the filter looks at (read rows do not show it)
    std::vector<QString> gs1Forms_;   // per row: the GS1 short form, where the row has one
    MonotonicMs clock_;
    TagRate rate_;
    SeenTimeText seenText_;
};
