/*
 * Formats a table of text cells as CSV or tab-separated text, and times for its cells. Both
 * formats share joined and differ in separator, row end and the function that makes a cell fit.
 */
#include "gen2/TagExport.h"

#include <QDateTime>

namespace {
std::string csvCell(const std::string &cell)
{
    if (cell.find_first_of(",\"\r\n") == std::string::npos)
        return cell;
    std::string quoted = "\"";
    for (char c : cell) {
        // Adds the second quote: a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string tabCell(std::string cell)
{
    for (char &c : cell)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return cell;
}

template <class CellText>
std::string joined(const TextTable &rows, char separator, const char *rowEnd, CellText cellText)
{
    std::string text;
    for (const std::vector<std::string> &row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0)
                text += separator;
            text += cellText(row[c]);
        }
        text += rowEnd;
    }
    return text;
}
} // namespace

std::string CsvText(const TextTable &rows) { return joined(rows, ',', "\r\n", csvCell); }

std::string TabSeparatedText(const TextTable &rows) { return joined(rows, '\t', "\n", tabCell); }

std::string ExportTimeText(std::int64_t msSinceEpoch)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msSinceEpoch);
    // Qt writes no offset for a plain local time, so the time is first tied to the offset valid at
    // that instant, summer time included.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs).toStdString();
}
