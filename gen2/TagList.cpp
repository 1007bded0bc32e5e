/*
 * Defines how the tag list is laid out in each mode: headings and widths, where the count and
 * identity columns stand, and the cells of a new row. These functions depend on each other: a
 * column added to TagListColumns also shifts CountColumn, IdentityColumn and the order in
 * TagRowCells.
 */
#include "gen2/TagList.h"

std::vector<ReportColumn> TagListColumns(PageMode mode, int languageFlag)
{
    const bool chinese = languageFlag == 0;
    const QString number = chinese ? QStringLiteral("序号") : QStringLiteral("No.");
    switch (mode) {
    case PageMode::Read:
        if (chinese)
            return {{number, 40},
                    {QStringLiteral("Reserve区"), 83},
                    {QStringLiteral("Epc区"), 100},
                    {QStringLiteral("Tid区"), 100},
                    {QStringLiteral("User区"), 100},
                    {QStringLiteral("次数"), 40}};
        return {{number, 40},
                {QStringLiteral("Reserve"), 83},
                {QStringLiteral("Epc"), 100},
                {QStringLiteral("Tid"), 90},
                {QStringLiteral("User"), 100},
                {QStringLiteral("Times"), 50}};
    case PageMode::Inventory:
    case PageMode::Write:
        break;
    }
    const QString data = chinese                       ? QStringLiteral("EPC盘询数据")
                         : mode == PageMode::Inventory ? QStringLiteral("EPCData")
                                                       : QStringLiteral("EPC Data");
    // The data column widens to fit longer identities (ColumnFit); 24 hex digits fit at first.
    return {{number, 40}, {data, 240}, {chinese ? QStringLiteral("次数") : QStringLiteral("Times"), 56}};
}

// A read row is number, four banks, count, so the count is at 5; the other lists have number, EPC,
// count, so it is at 2.
int CountColumn(PageMode mode) { return mode == PageMode::Read ? 5 : 2; }

int IdentityColumn(PageMode mode)
{
    constexpr int kLastReadDetail = 6; // the last seen time
    // Gives 7 for the inventory list, whose read details come between count and identity, 6 for
    // the read list and 3 for the write list.
    return mode == PageMode::Inventory ? kLastReadDetail + 1 : CountColumn(mode) + 1;
}

ReportColumn IdentityColumnHeading(int languageFlag)
{
    return {languageFlag == 0 ? QStringLiteral("标识") : QStringLiteral("Identity"), 160};
}

QStringList TagRowCells(PageMode mode, int number, const std::string &identityHex, const BankTexts &banks)
{
    QStringList cells{QString::number(number)};
    if (mode == PageMode::Read)
        for (const std::string &bank : banks)
            cells << QString::fromStdString(bank);
    else
        cells << QString::fromStdString(identityHex);
    // The count comes last, at the index CountColumn gives for the mode.
    cells << QStringLiteral("1");
    return cells;
}
