/*
 * Translates inventory settings between the library's structures and the text used for setting
 * values. Gen2SettingValues writes a map of strings and Gen2SettingsOf reads one back, both
 * leaning on the select filter, target and mode functions. The parsers return nothing for text
 * they reject, whereas the functions that write text bring odd values into range or fall back to a
 * default name.
 */
#include "core/InventorySettingsText.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <sstream>
#include <vector>

#include "core/DecimalText.h"
#include "core/HexText.h"

namespace {

// The position is the bank number, so "tid" is 2. The empty entry 0 keeps the numbers aligned and
// must not match a name.
constexpr const char *kBanks[] = {"", "epc", "tid", "user"};

std::string lower(std::string text)
{
    // Taken as unsigned char because std::tolower is undefined for negative values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::vector<std::string> fields(const std::string &text)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ':');)
        parts.push_back(part);
    // getline gives no field after a final colon: "epc:32:" yields two, and this adds the empty
    // third, which ParseSelectFilter rejects as a mask.
    if (!text.empty() && text.back() == ':')
        parts.emplace_back(); // an empty last field is an error, not nothing
    return parts;
}

std::string microseconds(std::uint32_t ns)
{
    std::ostringstream out;
    // The default stream format drops trailing zeros: 12500 ns gives "12.5", 25000 gives "25".
    out << ns / 1000.0;
    return out.str();
}

} // namespace

std::optional<RFID_SelectFilter> ParseSelectFilter(const std::string &text)
{
    const std::vector<std::string> parts = fields(text);
    if (parts.size() < 3 || parts.size() > 4)
        return std::nullopt;
    RFID_SelectFilter filter{};
    // The search starts after entry 0, so an empty bank name is not found.
    const auto bank = std::find(std::begin(kBanks) + 1, std::end(kBanks), lower(parts[0]));
    const auto pointer = ParseInteger(parts[1], 0, 0xFFFF);
    const auto action = parts.size() == 4 ? ParseInteger(parts[3], 0, 7) : std::optional<long long>(0);
    const std::string &hex = parts[2];
    // The length limit is in digits, two per mask byte, and keeps the copy below inside
    // filter.mask.
    if (bank == std::end(kBanks) || !pointer || !action || hex.empty() || hex.size() > 2 * RFID_SELECT_MASK_BYTES)
        return std::nullopt;
    const auto bytes = StrictHexBytes(hex.size() % 2 ? hex + "0" : hex); // an odd digit fills the high nibble
    if (!bytes)
        return std::nullopt;
    filter.bank = static_cast<int32_t>(bank - std::begin(kBanks));
    filter.bitPointer = static_cast<int32_t>(*pointer);
    // Counts the digits as typed, not the padded ones: "E28" is stored as E2 80 with a bit count
    // of 12.
    filter.bitCount = static_cast<int32_t>(4 * hex.size());
    filter.action = static_cast<int32_t>(*action);
    std::copy(bytes->begin(), bytes->end(), filter.mask);
    return filter;
}

std::string SelectFilterText(const RFID_SelectFilter &filter)
{
    // Keeps the index on a named bank, whatever number the filter holds.
    const int bank = std::clamp<int>(filter.bank, 1, 3);
    // Whole digits only: 12 bits give 3 digits, read from 2 bytes as "E280" and cut to "E28".
    const int digits = std::clamp<int>(filter.bitCount, 0, 8 * RFID_SELECT_MASK_BYTES) / 4;
    const std::string hex = BytesToHex(filter.mask, (digits + 1) / 2).substr(0, static_cast<std::size_t>(digits));
    return std::string(kBanks[bank]) + ":" + std::to_string(filter.bitPointer) + ":" + hex + ":" +
           std::to_string(filter.action);
}

std::optional<int> ParseTarget(const std::string &text)
{
    const std::string name = lower(text);
    if (name == "a")
        return RFID_TARGET_A;
    if (name == "b")
        return RFID_TARGET_B;
    if (name == "ab")
        return RFID_TARGET_AB;
    return std::nullopt;
}

const char *TargetName(int target)
{
    switch (target) {
    case RFID_TARGET_A:
        return "A";
    case RFID_TARGET_B:
        return "B";
    default:
        return "AB";
    }
}

std::string ModulationName(int modulation)
{
    // The shift gives Miller 2, 4 and 8 for 1, 2 and 3; larger values also read as 8.
    return modulation <= 0 ? "FM0" : "Miller " + std::to_string(1 << std::min(modulation, 3));
}

std::string RfModeText(const RFID_RfMode &mode)
{
    std::string tari = microseconds(mode.minTariNs);
    if (mode.maxTariNs != mode.minTariNs)
        tari += "-" + microseconds(mode.maxTariNs);
    // Integer division drops fractions: 640000 Hz reads 640 kHz, 62500 bps reads 62 kbps.
    return std::to_string(mode.id) + ": " + ModulationName(mode.modulation) + ", Tari " + tari + " us, BLF " +
           std::to_string(mode.linkFrequencyHz / 1000) + " kHz, " + std::to_string(mode.backscatterBps / 1000) +
           " kbps";
}

std::optional<int> ParseRfModeChoice(const std::string &text)
{
    // Compared as written: unlike bank and target names, this word is not lowered first.
    if (text == kReaderRfMode)
        return RFID_READER_RF_MODE;
    if (const auto id = ParseInteger(text, 0, INT32_MAX))
        return static_cast<int>(*id);
    return std::nullopt;
}

std::map<std::string, std::string> Gen2SettingValues(const RFID_InventorySettings &settings)
{
    std::map<std::string, std::string> values{
        {kGen2Session, std::to_string(settings.session)},
        {kGen2Target, TargetName(settings.target)},
        {kGen2Population, std::to_string(settings.population)},
        {kGen2Mode, settings.rfMode == RFID_READER_RF_MODE ? kReaderRfMode : std::to_string(settings.rfMode)}};
    // Slots past filterCount are written as well, so their keys exist when Gen2SettingsOf looks
    // them up.
    for (int i = 0; i < RFID_MAX_SELECT_FILTERS; ++i)
        values[kGen2Select[i]] = i < settings.filterCount ? SelectFilterText(settings.filters[i]) : kNoSelectFilter;
    return values;
}

// Needs values the parsers already accept, as their results are dereferenced without a test; at()
// throws std::out_of_range for a missing key.
RFID_InventorySettings Gen2SettingsOf(const std::map<std::string, std::string> &values)
{
    RFID_InventorySettings settings{};
    settings.session = static_cast<int32_t>(*ParseInteger(values.at(kGen2Session), 0, 3));
    settings.target = *ParseTarget(values.at(kGen2Target));
    settings.population = static_cast<int32_t>(*ParseInteger(values.at(kGen2Population), 0, 0xFFFF));
    settings.rfMode = *ParseRfModeChoice(values.at(kGen2Mode));
    // Closes gaps: with no filter in the first slot and one in the second, that one becomes
    // filters[0] and the count is 1.
    for (const char *key : kGen2Select)
        if (const std::string &text = values.at(key); text != kNoSelectFilter)
            settings.filters[settings.filterCount++] = *ParseSelectFilter(text);
    return settings;
}
