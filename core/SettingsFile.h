#pragma once
#include <QByteArray>
#include <optional>
#include <string>
#include <vector>

#include "core/ReaderSettings.h"

// The file of a reader's settings that korvan-cli config export|import and
// the System Config page's Save and Load share: one JSON object of
// "KEY": "VALUE" strings under the ReaderSettings names.

// The file's text for values (an export saves ExportedValues of a full read).
QByteArray SettingsFileText(const SettingValues &values);

struct SettingsFileContent {
    SettingValues values;
    // Why the text is no settings file at all ("not JSON (...)"), or empty.
    std::string unreadable;
    // Every bad key or value, one line each (string or whole-number values only).
    std::vector<std::string> problems;
};
SettingsFileContent ParseSettingsFile(const QByteArray &text);

// The reader's own address on its network: an import leaves these keys alone
// unless asked, so that one reader's file does not give another its address.
bool IsNetworkAddressKey(const std::string &key);
SettingValues WithoutNetworkAddress(SettingValues values);

// A key whose value the file would change, with the value now and the one wanted.
struct SettingChange {
    std::string key;
    std::string now;
    std::string wanted;
};
// In the key table's order; keys of wanted that current does not hold count as changed from "".
std::vector<SettingChange> SettingChanges(const SettingValues &current, const SettingValues &wanted);
