#pragma once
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
