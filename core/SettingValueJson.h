#pragma once
#include <QJsonValue>
#include <optional>
#include <string>

// A value of a JSON object of settings ({"KEY": "VALUE", …}: korvan-cli's
// export files, the gateway's config-set) as the text ReaderSettings takes:
// a string as it is, a whole number in decimal; nothing for anything else.
std::optional<std::string> SettingValueText(const QJsonValue &value);
