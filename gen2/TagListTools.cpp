/*
 * Keeps the extras around the tag list in step with its rows: rate, filter, seen times, export and
 * copying. The page reports each new row through rowAdded and later sightings through rowCounted;
 * both feed the rate, which secondTick samples and shows. rowAdded also stores the row's EPC hex
 * and GS1 form by row number, and the filter searches these instead of the cells. So cleared must
 * be called whenever the list is emptied, or new rows would be matched against old tags. Export
 * and copying both take their cells from visibleCells, so they leave out what is hidden.
 */
#include "gen2/TagListTools.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <set>

#include "core/Language.h"
#include "core/ReaderSession.h"
#include "gen2/TagIdentityText.h"
#include "ui/Controls.h"
#include "ui/DialogTemplate.h"
#include "ui/Questions.h"

namespace {
// A seen-time cell keeps its instant beside the clock time it shows: an export gives the date too.
constexpr int kSeenAtRole = Qt::UserRole;
} // namespace

TagListTools::TagListTools(ReaderSession &session, QWidget *page, QTableWidget *list, MonotonicMs clock)
    : QObject(page), session_(session), page_(page), list_(list), rateLabel_(NamedControl<QLabel>(page, "readRate")),
      filter_(NamedControl<QLineEdit>(page, "tagFilter")), clock_(std::move(clock))
{
    rateLabel_->setWordWrap(true);
    // The hint fits the narrow box; its tooltip says it in full.
    filter_->setPlaceholderText(chinese() ? QStringLiteral("过滤EPC/标识") : QStringLiteral("Filter EPC/ID"));
    filter_->setToolTip(chinese() ? QStringLiteral("只显示EPC或标识包含该文字的行")
                                  : QStringLiteral("Shows only the rows whose EPC or identity holds the text"));
    filter_->setClearButtonEnabled(true);
    connect(filter_, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The text is kept in two forms: "e2 80" is searched as E280 in the hex, but as typed,
        // without outer blanks, in the GS1 form.
        filterText_ = text.trimmed();
        filterHex_ = text.toUpper().remove(QLatin1Char(' '));
        for (int row = 0; row < list_->rowCount(); ++row)
            applyFilter(row);
    });
    connect(NamedControl<QPushButton>(page, "tagExport"), &QPushButton::clicked, this, [this] { exportTable(); });
    // Active only while the list or a child of it has the focus, so Ctrl+C in the filter box still
    // copies the box's own text.
    auto *copy = new QShortcut(QKeySequence::Copy, list_, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(copy, &QShortcut::activated, this, [this] { copySelectedRows(); });
}

void TagListTools::rowAdded(int row, const std::string &identityHex, const TagRead &read, PageMode mode)
{
    rate_.read(row, read.seenCount, clock_());
    // Both lists grow together, so applyFilter needs to check the size of only one.
    if (static_cast<int>(identities_.size()) <= row) {
        identities_.resize(row + 1);
        gs1Forms_.resize(row + 1);
    }
    identities_[row] = QString::fromStdString(identityHex);
    if (mode == PageMode::Inventory) {
        SetReportCell(list_, row, kAntennaColumn, AntennaText(read.antenna));
        SetReportCell(list_, row, kRssiColumn, RssiText(read.rssiDbm));
        // The first time comes in microseconds and the cells keep milliseconds: 1500000 becomes
        // 1500.
        setSeenCell(row, kFirstSeenColumn, read.firstSeenUs / 1000);
        setSeenCell(row, kLastSeenColumn, read.lastSeenMs());
    }
    // Read and write records carry the EPC's first 12 bytes, zero-padded: without the PC word's length a
    // short EPC would pass for a 96-bit GS1 one, so only a known length is decoded there.
    if (mode == PageMode::Inventory || read.pc)
        showIdentity(row, IdentityColumn(mode), read);
    // Must come after the identity is stored, since the filter looks there. Without a filter the
    // row simply stays visible.
    if (!filterText_.isEmpty())
        applyFilter(row);
}

// Updates what changes with a further sighting. The first seen time and the identity stay as
// rowAdded set them, so the filter need not run again.
void TagListTools::rowCounted(int row, const TagRead &read, bool detailColumns)
{
    rate_.read(row, read.seenCount, clock_());
    if (!detailColumns)
        return;
    SetReportCell(list_, row, kAntennaColumn, AntennaText(read.antenna));
    SetReportCell(list_, row, kRssiColumn, RssiText(read.rssiDbm));
    setSeenCell(row, kLastSeenColumn, read.lastSeenMs());
}

void TagListTools::setSeenCell(int row, int column, std::int64_t atMs)
{
    SetReportCell(list_, row, column, seenText_.of(atMs));
    // Set after the text, because this line needs the cell's item to exist.
    list_->item(row, column)->setData(kSeenAtRole, QVariant::fromValue<qint64>(atMs));
}

void TagListTools::runStarted() { rate_.start(); }

void TagListTools::secondTick()
{
    const TagRate::Rate rate = rate_.sample(clock_());
    rateLabel_->setText(
        (chinese() ? QStringLiteral("速率: %1 标签/秒, %2 次/秒") : QStringLiteral("Rate: %1 tags/s, %2 reads/s"))
            .arg(rate.tagsPerSecond)
            .arg(rate.readsPerSecond));
}

void TagListTools::runStopped() { rateLabel_->clear(); }

void TagListTools::cleared()
{
    rate_.start();
    rateLabel_->clear();
    identities_.clear();
    gs1Forms_.clear();
}

void TagListTools::showIdentity(int row, int column, const TagRead &read)
{
    // Decoded once, when the row is added: later sightings of the tag only count.
    TagIdentityText identity = IdentityTextOf(read);
    SetReportCell(list_, row, column, identity.shortForm);
    if (QTableWidgetItem *item = list_->item(row, column))
        item->setToolTip(identity.forms);
    // Moved last, once the cell has taken its text from it. In rows that never come here the form
    // stays empty and only the hex can match.
    gs1Forms_[row] = std::move(identity.shortForm);
}

bool TagListTools::chinese() const { return session_.language() == 0; }

void TagListTools::applyFilter(int row)
{
    const bool known = row < static_cast<int>(identities_.size());
    // A match in either form is enough. A row with no stored identity never matches and is hidden
    // while a filter is set.
    const bool matches =
        known && ((!filterHex_.isEmpty() && identities_[row].contains(filterHex_, Qt::CaseInsensitive)) ||
                  gs1Forms_[row].contains(filterText_, Qt::CaseInsensitive));
    list_->setRowHidden(row, !filterText_.isEmpty() && !matches);
}

TextTable TagListTools::visibleCells(bool selectedRowsOnly, bool datedTimes) const
{
    std::vector<int> columns;
    for (int c = 0; c < list_->columnCount(); ++c)
        if (!list_->isColumnHidden(c))
            columns.push_back(c);
    std::set<int> selected;
    // Qt returns only rows selected across all columns here, so a row with just some cells
    // selected is not copied.
    for (const QModelIndex &index : list_->selectionModel()->selectedRows())
        selected.insert(index.row());

    TextTable table;
    // The header belongs to the whole table only. A copy with nothing selected therefore gives an
    // empty table, which copySelectedRows relies on.
    if (!selectedRowsOnly) {
        std::vector<std::string> header;
        for (int c : columns)
            header.push_back(list_->horizontalHeaderItem(c)->text().toStdString());
        table.push_back(header);
    }
    for (int row = 0; row < list_->rowCount(); ++row) {
        // A selected row that the filter hides is left out too.
        if (list_->isRowHidden(row) || (selectedRowsOnly && !selected.count(row)))
            continue;
        std::vector<std::string> cells;
        for (int c : columns) {
            const QTableWidgetItem *item = list_->item(row, c);
            // Only seen-time cells hold a value under this role; for others it is invalid and
            // their text is used. A missing item gives an empty cell, so later cells keep their
            // column.
            const QVariant seenAt = item ? item->data(kSeenAtRole) : QVariant();
            cells.push_back(datedTimes && seenAt.isValid() ? ExportTimeText(seenAt.toLongLong())
                            : item                         ? item->text().toStdString()
                                                           : std::string());
        }
        table.push_back(cells);
    }
    return table;
}

void TagListTools::exportTable()
{
    const TextTable table = visibleCells(false, true);
    const std::string csv = CsvText(table);
    const QString path =
        SaveToChosenFile(page_, QStringLiteral("tags"), QStringLiteral("csv"), QStringLiteral("CSV (*.csv)"),
                         QByteArray::fromStdString(csv), session_.language());
    // Without a path there is no file to report, so nothing is logged.
    if (path.isEmpty())
        return;
    // The header is always there in an export, so it is taken off: 13 table rows are 12 tags, and
    // an empty list gives 0.
    const auto rows = static_cast<int>(table.size()) - 1;
    session_.log().append(
        (chinese() ? QStringLiteral("已导出 %1 个标签到 %2") : QStringLiteral("Exported %1 tags to %2"))
            .arg(rows)
            .arg(path)
            .toStdString());
}

void TagListTools::copySelectedRows() const
{
    const TextTable rows = visibleCells(true);
    // With no rows to copy the clipboard keeps what it held.
    if (!rows.empty())
        QGuiApplication::clipboard()->setText(QString::fromStdString(TabSeparatedText(rows)));
}
