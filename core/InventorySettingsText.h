#pragma once
// The Gen2 inventory settings in words, the same for korvan-cli and the
// window: Select filters as BANK:BITPTR:HEXMASK[:ACTION], targets A, B and
// AB, and the reader's RF modes.
#include <optional>
#include <string>

#include "reader/RFID_StandardProtocol.h"

// BANK is epc, tid or user; BITPTR the first bit compared, 0..65535; HEXMASK 1 to 64 hex digits (4 bits
// each); ACTION the Gen2 Select action 0..7 (0, select the matching tags, when left out). Nothing for
// anything else.
std::optional<RFID_SelectFilter> ParseSelectFilter(const std::string &text);
// The text ParseSelectFilter reads back; masks of whole hex digits only.
std::string SelectFilterText(const RFID_SelectFilter &filter);

// "A", "B" or "AB" (either case).
std::optional<int> ParseTarget(const std::string &text);
const char *TargetName(int target);

// FM0, Miller 2, Miller 4, Miller 8.
std::string ModulationName(int modulation);
// One line for an RF mode: its id, tag encoding, Tari range, link frequency and data rate.
std::string RfModeText(const RFID_RfMode &mode);
