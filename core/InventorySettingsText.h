#pragma once
// The Gen2 inventory settings in words, the same for korvan-cli and the
// window: Select filters as BANK:BITPTR:HEXMASK[:ACTION], targets A, B and
// AB, and the reader's RF modes.
#include <map>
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

// The settings as the reader settings keys (core/ReaderSettings.h) hold them: gen2.session "0" to "3",
// gen2.target "A", "B" or "AB", gen2.population "0" to "65535" (0 leaves it to the reader), gen2.mode an RF
// mode's id or "reader" (the reader's own choice), gen2.select.1 and gen2.select.2 a filter or "none".
inline constexpr const char *kGen2Session = "gen2.session";
inline constexpr const char *kGen2Target = "gen2.target";
inline constexpr const char *kGen2Population = "gen2.population";
inline constexpr const char *kGen2Mode = "gen2.mode";
inline constexpr const char *kGen2Select[RFID_MAX_SELECT_FILTERS] = {"gen2.select.1", "gen2.select.2"};
inline constexpr const char *kNoSelectFilter = "none";
inline constexpr const char *kReaderRfMode = "reader";

// "reader" (RFID_READER_RF_MODE) or an RF mode's id.
std::optional<int> ParseRfModeChoice(const std::string &text);
std::map<std::string, std::string> Gen2SettingValues(const RFID_InventorySettings &settings);
// The settings that values stand for; every gen2.* key must be there with a value its key accepts. A second
// filter without a first is sent as the first: the reader applies them in turn.
RFID_InventorySettings Gen2SettingsOf(const std::map<std::string, std::string> &values);
