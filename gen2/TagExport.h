#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A table as text cells (UTF-8), the header row first.
using TextTable = std::vector<std::vector<std::string>>;

// Comma-separated values after RFC 4180: CRLF after every row; a cell with a
// comma, a double quote, CR or LF is put in double quotes, its quotes doubled.
std::string CsvText(const TextTable &rows);
// Tab-separated rows ending in LF, as spreadsheets paste them. Tabs and line
// breaks inside a cell become blanks so that the cells stay in place.
std::string TabSeparatedText(const TextTable &rows);
// A time of a read as an exported table gives it: ISO 8601 with the date, milliseconds and the local
// offset ("2026-12-15T10:23:45.123+01:00"), the same instant the list shows as its local clock time.
std::string ExportTimeText(std::int64_t msSinceEpoch);
