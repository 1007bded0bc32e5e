#pragma once
#include <string>
#include <string_view>

// Builds one JSON object as text, member by member, without a document in
// between: the gateway builds tag messages tens of thousands of times a second,
// korvan-cli prints a line a read. The one JSON writer of every front end.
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
    JsonText &null(std::string_view name);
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
