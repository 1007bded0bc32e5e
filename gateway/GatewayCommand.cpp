#include "gateway/GatewayCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <map>
#include <optional>
#include <set>

#include "core/SettingValueJson.h"

namespace {
constexpr std::size_t kMaxPayload = 64 * 1024;
constexpr qsizetype kMaxIdLength = 128;
// A UTF-16 unit takes at most 6 bytes of JSON text (\uXXXX): a longer string cannot be an id.
constexpr std::size_t kMaxIdText = 2 + 6 * kMaxIdLength;

// A JSON string as QJsonDocument reads it, from its text with the quotes; nothing when it is not one.
std::optional<QString> decodedString(std::string_view quoted)
{
    QJsonParseError error{};
    const QJsonArray array =
        QJsonDocument::fromJson("[" + QByteArray(quoted.data(), static_cast<qsizetype>(quoted.size())) + "]", &error)
            .array();
    if (error.error != QJsonParseError::NoError || !array.first().isString())
        return std::nullopt;
    return array.first().toString();
}

// Reads JSON text without building it, for what QJsonDocument does not tell: a name given twice in one
// object (it keeps the last value silently), and the "id" of a command too long to parse.
class JsonScan {
public:
    explicit JsonScan(std::string_view text) : text_(text) {}

    // The first name that one object has twice, at any depth; for text that QJsonDocument has taken.
    std::optional<QString> duplicateMember()
    {
        std::optional<QString> duplicate;
        scanValue(duplicate);
        return duplicate;
    }

    // The top-level "id" when it is a string of 1 to 128 characters; any text, read no further than the id.
    std::optional<QString> topLevelId()
    {
        skipSpace();
        if (!take('{'))
            return std::nullopt;
        do {
            skipSpace();
            const std::optional<QString> name = memberName();
            skipSpace();
            if (!name || !take(':'))
                return std::nullopt;
            skipSpace();
            if (*name == QLatin1String("id")) {
                const std::size_t start = pos_;
                if (!skipString() || pos_ - start > kMaxIdText)
                    return std::nullopt;
                const std::optional<QString> id = decodedString(text_.substr(start, pos_ - start));
                if (!id || id->isEmpty() || id->size() > kMaxIdLength)
                    return std::nullopt;
                return id;
            }
            if (!skipValue())
                return std::nullopt;
        } while (take(','));
        return std::nullopt;
    }

private:
    void skipSpace()
    {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    bool take(char c)
    {
        if (pos_ >= text_.size() || text_[pos_] != c)
            return false;
        ++pos_;
        return true;
    }

    // Moves past the string at pos_; false when there is none or it does not end.
    bool skipString()
    {
        if (!take('"'))
            return false;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"')
                return true;
            if (c == '\\')
                ++pos_;
        }
        return false;
    }

    // Moves past one value up to the ',', '}' or ']' after it: strings skipped whole, brackets counted.
    bool skipValue()
    {
        std::size_t depth = 0;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (depth == 0 && (c == ',' || c == '}' || c == ']'))
                return true;
            if (c == '"') {
                if (!skipString())
                    return false;
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if (c == '}' || c == ']')
                --depth;
            ++pos_;
        }
        return false;
    }

    // A member name as QJsonDocument reads it, so that "comm\u0061nd" is "command".
    std::optional<QString> memberName()
    {
        const std::size_t start = pos_;
        if (!skipString())
            return std::nullopt;
        const std::string_view quoted = text_.substr(start, pos_ - start);
        if (quoted.find('\\') == std::string_view::npos)
            return QString::fromUtf8(quoted.data() + 1, static_cast<qsizetype>(quoted.size()) - 2);
        return decodedString(quoted);
    }

    // Moves past the value at pos_, looking into its objects and arrays; false once a duplicate is found
    // (or the text ends early, which JSON that QJsonDocument took does not). Nesting is as deep as
    // QJsonDocument allows, at most 1024.
    bool scanValue(std::optional<QString> &duplicate)
    {
        skipSpace();
        const bool object = take('{');
        if (!object && !take('['))
            return skipValue();
        const char close = object ? '}' : ']';
        std::set<QString> names;
        skipSpace();
        if (take(close))
            return true;
        do {
            if (object) {
                skipSpace();
                std::optional<QString> name = memberName();
                if (!name)
                    return false;
                if (!names.insert(*name).second) {
                    duplicate = std::move(name);
                    return false;
                }
                skipSpace();
                if (!take(':'))
                    return false;
            }
            if (!scanValue(duplicate))
                return false;
            skipSpace();
        } while (take(','));
        return take(close);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

const std::map<std::string, GatewayCommand::Kind> &kindsByName()
{
    static const std::map<std::string, GatewayCommand::Kind> kinds{{"start", GatewayCommand::Kind::Start},
                                                                   {"stop", GatewayCommand::Kind::Stop},
                                                                   {"info", GatewayCommand::Kind::Info},
                                                                   {"config-get", GatewayCommand::Kind::ConfigGet},
                                                                   {"config-set", GatewayCommand::Kind::ConfigSet}};
    return kinds;
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += (text.empty() ? "" : "; ") + line;
    return text;
}

// The keys of config-get; an empty string when they are good, else why not.
std::string readKeys(const QJsonValue &value, std::vector<std::string> &keys)
{
    if (value.isUndefined())
        return {};
    if (!value.isArray())
        return "\"keys\" must be a list of key names";
    for (const QJsonValue &key : value.toArray()) {
        if (!key.isString())
            return "\"keys\" must be a list of key names";
        keys.push_back(key.toString().toStdString());
        if (!IsSettingKey(keys.back()))
            return "unknown key \"" + keys.back() + "\"";
    }
    return {};
}

// The assignments of config-set, taken as korvan-cli's import takes a file; empty when good, else why not.
std::string readValues(const QJsonValue &value, SettingValues &values)
{
    if (!value.isObject() || value.toObject().isEmpty())
        return "config-set needs \"values\": {\"KEY\": \"VALUE\", …}";
    const QJsonObject object = value.toObject();
    for (auto item = object.begin(); item != object.end(); ++item) {
        const std::string key = item.key().toStdString();
        const auto text = SettingValueText(item.value());
        if (!text)
            return key + ": the value must be a string or a whole number";
        values[key] = *text;
    }
    return joined(CheckAssignments(values));
}
} // namespace

std::variant<GatewayCommand, CommandRefusal> ParseGatewayCommand(std::string_view payload)
{
    if (payload.size() > kMaxPayload) {
        // Answered with its id where one can be read, so that the sender learns which command it was.
        const std::optional<QString> id = JsonScan(payload).topLevelId();
        return CommandRefusal{id ? id->toStdString() : std::string(), "the command is longer than 64 KiB"};
    }
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(payload.data(), static_cast<qsizetype>(payload.size())), &error);
    if (error.error != QJsonParseError::NoError)
        return CommandRefusal{
            {}, "not JSON: " + error.errorString().toStdString() + " at offset " + std::to_string(error.offset)};
    if (!document.isObject())
        return CommandRefusal{{}, "the command must be a JSON object"};
    const QJsonObject object = document.object();
    GatewayCommand command;
    const QJsonValue id = object.value("id");
    if (!id.isString() || id.toString().isEmpty() || id.toString().size() > kMaxIdLength)
        return CommandRefusal{{}, "\"id\" must be a string of 1 to 128 characters"};
    command.id = id.toString().toStdString();
    if (const std::optional<QString> duplicate = JsonScan(payload).duplicateMember()) {
        // QJsonDocument kept the last id: answered with it only when the first says the same, for which
        // of two ids the sender meant cannot be told.
        const bool oneId = JsonScan(payload).topLevelId() == id.toString();
        return CommandRefusal{oneId ? command.id : std::string(),
                              "duplicate member \"" + duplicate->toStdString() + "\""};
    }
    for (const QString &member : object.keys())
        if (member != "id" && member != "command" && member != "keys" && member != "values")
            return CommandRefusal{command.id, "unknown member \"" + member.toStdString() + "\""};
    const auto kind = kindsByName().find(object.value("command").toString().toStdString());
    if (kind == kindsByName().end())
        return CommandRefusal{command.id, "\"command\" must be start, stop, info, config-get or config-set"};
    command.kind = kind->second;
    const bool takesKeys = command.kind == GatewayCommand::Kind::ConfigGet;
    const bool takesValues = command.kind == GatewayCommand::Kind::ConfigSet;
    if (!takesKeys && object.contains("keys"))
        return CommandRefusal{command.id, kind->first + " takes no \"keys\""};
    if (!takesValues && object.contains("values"))
        return CommandRefusal{command.id, kind->first + " takes no \"values\""};
    std::string problem;
    if (takesKeys)
        problem = readKeys(object.value("keys"), command.keys);
    if (takesValues)
        problem = readValues(object.value("values"), command.values);
    if (!problem.empty())
        return CommandRefusal{command.id, problem};
    return command;
}
