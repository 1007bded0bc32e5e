#pragma once
#include <QStringList>
#include <array>
#include <string>
#include <vector>

#include "ui/Controls.h"

// The page's multi-tag mode; it decides the tag list's columns and how a new row is filled.
enum class PageMode { Inventory, Read, Write };

// Hex texts of the banks read from one tag: RESERVE, EPC, TID, USER.
using BankTexts = std::array<std::string, 4>;

// Column headings follow the language: 0 Chinese, anything else English.
// The inventory list goes on with the read details (TagReadDetails.h); every
// list ends with the GS1 identity (IdentityColumnHeading).
std::vector<ReportColumn> TagListColumns(PageMode mode, int languageFlag);
int CountColumn(PageMode mode);
inline constexpr int kEpcDataColumn = 1; // of the inventory and write lists
int IdentityColumn(PageMode mode);
ReportColumn IdentityColumnHeading(int languageFlag);
// The cells of a new row for the tag numbered `number` (1-based), with count 1.
QStringList TagRowCells(PageMode mode, int number, const std::string &identityHex, const BankTexts &banks);
