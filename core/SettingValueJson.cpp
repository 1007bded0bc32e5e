/*
 * Turns JSON strings and whole numbers into setting text.
 */
#include "core/SettingValueJson.h"

#include <QString>
#include <cmath>

std::optional<std::string> SettingValueText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().toStdString();
    // The cast drops the decimal point: 30.0 gives "30", while 30.5 gives nothing.
    if (value.isDouble() && value.toDouble() == std::floor(value.toDouble()) && std::abs(value.toDouble()) < 1e9)
        return std::to_string(static_cast<long long>(value.toDouble()));
    return std::nullopt;
}
