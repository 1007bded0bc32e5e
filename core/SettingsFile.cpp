/*
 * Turns settings into JSON text, reads such text back, and lists what a set of settings would
 * change. Reading has two kinds of failure: text that is no settings object stops at once with a
 * reason in unreadable, while bad entries are gathered in problems beside the good ones in values.
 * A caller therefore has to look at both before it uses values.
 */
#include "core/SettingsFile.h"
#include "core/SettingValueJson.h"

#include <QJsonDocument>
#include <QJsonObject>

QByteArray SettingsFileText(const SettingValues &values)
{
    QJsonObject object;
    for (const auto &[key, value] : values)
        object.insert(QString::fromStdString(key), QString::fromStdString(value));
    return QJsonDocument(object).toJson();
}

SettingsFileContent ParseSettingsFile(const QByteArray &text)
{
    SettingsFileContent content;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        content.unreadable =
            "not JSON (" + error.errorString().toStdString() + " at offset " + std::to_string(error.offset) + ")";
        return content;
    }
    if (!document.isObject()) {
        content.unreadable = "expected one JSON object of \"KEY\": \"VALUE\" pairs";
        return content;
    }
    const QJsonObject object = document.object();
    for (auto item = object.begin(); item != object.end(); ++item) {
        const std::string key = item.key().toStdString();
        if (const auto value = SettingValueText(item.value()))
            content.values[key] = *value;
        else
            content.problems.push_back(key + ": the value must be a string");
    }
    // Only entries that gave a text reach this check; the others already have their line in
    // problems.
    for (const std::string &problem : CheckAssignments(content.values))
        content.problems.push_back(problem);
    // A file whose entries were all bad has problems to show, so only one without entries, such as
    // {}, is reported as holding no settings.
    if (content.problems.empty() && content.values.empty())
        content.unreadable = "no settings in the file";
    return content;
}

bool IsNetworkAddressKey(const std::string &key)
{
    return key == "network.ip" || key == "network.mask" || key == "network.gateway";
}

SettingValues WithoutNetworkAddress(SettingValues values)
{
    std::erase_if(values, [](const auto &entry) { return IsNetworkAddressKey(entry.first); });
    return values;
}

std::vector<SettingChange> SettingChanges(const SettingValues &current, const SettingValues &wanted)
{
    std::vector<SettingChange> changes;
    // Walking the table instead of wanted gives the table's order; a wanted key that the table
    // lacks yields no change.
    for (const SettingGroup &group : SettingGroups())
        for (const SettingKey &key : group.keys) {
            const auto want = wanted.find(key.name);
            if (want == wanted.end())
                continue;
            const auto now = current.find(key.name);
            const std::string nowValue = now == current.end() ? std::string() : now->second;
            if (nowValue != want->second)
                changes.push_back({key.name, nowValue, want->second});
        }
    return changes;
}
