/*
 * Writes a JSON object straight into a string. The field() and raw() calls have name() add the
 * comma and the escaped member name, then append the value; close() adds the last brace and gives
 * the text away.
 */
#include "gateway/JsonText.h"

#include <cmath>
#include <cstdio>
#include <ctime>

JsonText &JsonText::field(std::string_view name, std::string_view value)
{
    this->name(name);
    AppendJsonString(text_, value);
    return *this;
}

JsonText &JsonText::field(std::string_view name, long long value)
{
    this->name(name);
    text_ += std::to_string(value);
    return *this;
}

JsonText &JsonText::field(std::string_view name, double value)
{
    this->name(name);
    char number[32];
    // One decimal, so 12.34 becomes 12.3. JSON has no NaN or infinity, so those are written as
    // 0.0.
    std::snprintf(number, sizeof number, "%.1f", std::isfinite(value) ? value : 0.0);
    text_ += number;
    return *this;
}

JsonText &JsonText::field(std::string_view name, bool value)
{
    this->name(name);
    text_ += value ? "true" : "false";
    return *this;
}

JsonText &JsonText::raw(std::string_view name, std::string_view json)
{
    this->name(name);
    text_ += json;
    return *this;
}

std::string JsonText::close()
{
    text_ += '}';
    return std::move(text_);
}

void JsonText::name(std::string_view name)
{
    // The constructor leaves one character, the brace, so a longer text already has a member.
    if (text_.size() > 1)
        text_ += ',';
    AppendJsonString(text_, name);
    text_ += ':';
}

void AppendJsonString(std::string &out, std::string_view value)
{
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : value) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters; as unsigned, UTF-8 goes through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

std::string IsoTimeUtc(std::int64_t microseconds)
{
    // Division rounds towards zero, so a negative remainder takes one more off: -1 microsecond
    // gives -1 ms, then second -1 with 999 ms, which is 1969-12-31T23:59:59.999Z.
    const std::int64_t milliseconds = microseconds / 1000 - (microseconds % 1000 < 0 ? 1 : 0);
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0));
    const int millis = static_cast<int>(milliseconds - static_cast<std::int64_t>(seconds) * 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96]; // room for any int in each field, though a time's fields are small
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}
