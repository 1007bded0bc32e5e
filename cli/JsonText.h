#pragma once
#include <string>

// A JSON object written key by key, in the order given; strings escaped.
class JsonObject {
public:
    void add(const char *key, const std::string &value);
    void addNumber(const char *key, long long value);
    void addBool(const char *key, bool value);
    void addNull(const char *key);
    void addObject(const char *key, const JsonObject &value);
    std::string text() const { return body_ + "}"; }

private:
    void addRaw(const char *key, const std::string &json);
    std::string body_ = "{";
};

// A JSON string literal, quotes included.
std::string JsonString(const std::string &text);
