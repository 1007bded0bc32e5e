/*
 * Appends JSON members to one growing string that starts as an opening brace. Every overload
 * writes its key through name(), which also places the comma, then adds the value; close() adds
 * the closing brace and moves the string out.
 */
#include "core/JsonText.h"

#include <cmath>
#include <cstdio>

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
    // JSON has no notation for NaN or infinity, so both are written as 0.0.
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

JsonText &JsonText::null(std::string_view name) { return raw(name, "null"); }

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
    // A length of 1 means only the opening brace is there, so the first member gets no comma.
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
