#include "gateway/GatewayCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>

#include "core/SettingValueJson.h"

namespace {
constexpr std::size_t kMaxPayload = 64 * 1024;
constexpr qsizetype kMaxIdLength = 128;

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
    if (payload.size() > kMaxPayload)
        return CommandRefusal{{}, "the command is longer than 64 KiB"};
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
