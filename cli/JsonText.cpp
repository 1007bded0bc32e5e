/*
 * Builds JSON text by appending to a string. Each typed add turns its value into JSON and passes
 * it to one private method that places the comma and key, and the closing brace is added only when
 * the text is asked for.
 */
#include "cli/JsonText.h"

#include <cstdio>

std::string JsonString(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + '"';
}

void JsonObject::addRaw(const char *key, const std::string &json)
{
    // The body starts as a lone brace, so a longer one already holds a member and needs a comma.
    if (body_.size() > 1)
        body_ += ',';
    body_ += JsonString(key) + ':' + json;
}

void JsonObject::add(const char *key, const std::string &value) { addRaw(key, JsonString(value)); }

void JsonObject::addNumber(const char *key, long long value) { addRaw(key, std::to_string(value)); }

void JsonObject::addBool(const char *key, bool value) { addRaw(key, value ? "true" : "false"); }

void JsonObject::addNull(const char *key) { addRaw(key, "null"); }

void JsonObject::addObject(const char *key, const JsonObject &value) { addRaw(key, value.text()); }
