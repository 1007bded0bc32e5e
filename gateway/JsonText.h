#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Builds one JSON object as text, member by member, without a document in
// between: tag messages are built tens of thousands of times a second.
//
//   JsonText json;
//   json.field("reader", id).field("seq", 17);
//   std::string payload = json.close();
class JsonText {
public:
    JsonText() : text_("{") {}

    JsonText &field(std::string_view name, std::string_view value);
    JsonText &field(std::string_view name, const char *value) { return field(name, std::string_view(value)); }
    JsonText &field(std::string_view name, long long value);
    JsonText &field(std::string_view name, int value) { return field(name, static_cast<long long>(value)); }
    JsonText &field(std::string_view name, double value);
    JsonText &field(std::string_view name, bool value);
    // A member whose value is JSON text already (an object or an array).
    JsonText &raw(std::string_view name, std::string_view json);

    // The object's text; the builder is spent afterwards.
    std::string close();

private:
    void name(std::string_view name);
    std::string text_;
};

// value as a JSON string, quotes included.
void AppendJsonString(std::string &out, std::string_view value);

// "[a,b,c]" from JSON values' texts.
template <class Range> std::string JsonArray(const Range &values)
{
    std::string out = "[";
    for (const auto &value : values) {
        if (out.size() > 1)
            out += ',';
        out += value;
    }
    return out + ']';
}

// "2026-12-15T17:40:01.123Z" for microseconds since 1970-01-01 UTC.
std::string IsoTimeUtc(std::int64_t microseconds);
