/*
 * Moves the reader's settings to and from a JSON file. Save reads what the reader has, then writes
 * it to a file the operator picks. Load runs the other way in stages: parse the file, read the
 * same keys from the reader, list the differences, ask, and write only those differences. Nothing
 * is sent as a change before the operator has agreed. A ReaderFailure in either direction ends in
 * a log line, not in an exception for the caller.
 */
#include "config/SettingsProfiles.h"

#include <QCheckBox>
#include <QFile>
#include <QWidget>

#include "core/ReaderFailure.h"
#include "core/ReaderSession.h"
#include "core/SettingsFile.h"
#include "ui/MessageBox.h"
#include "ui/Questions.h"

namespace {
const QString kFileFilter = QStringLiteral("JSON (*.json)");
constexpr MessagePair kSaved{"保存配置成功!", "Settings saved"};
constexpr MessagePair kSaveFailed{"保存配置失败!", "Save settings failed"};
constexpr MessagePair kLoaded{"载入配置成功!", "Settings loaded"};
constexpr MessagePair kLoadFailed{"载入配置失败!", "Load settings failed"};
constexpr MessagePair kNothingToChange{"读写器已是该配置", "The reader already has these settings"};
constexpr MessagePair kAskChanges{"载入配置将更改以下设置:", "Loading the file changes these settings:"};
constexpr MessagePair kAskGoOn{"继续吗?", "Go on?"};
constexpr MessagePair kNotASettingsFile{"不是配置文件: ", "Not a settings file: "};
constexpr MessagePair kNotSaved{"此读写器没有以下设置, 未保存: ", "Not saved, the reader does not have them: "};
constexpr MessagePair kNotLoaded{"此读写器没有以下设置, 未载入: ", "Not loaded, the reader does not have them: "};

// Names the keys the reader lacks, so that a file that says less, or a load that did less, is not a surprise.
void logLacking(ReaderSession &session, const MessagePair &what, const std::vector<std::string> &keys)
{
    // With nothing lacking there is no log line.
    if (keys.empty())
        return;
    std::string names;
    // The separator goes before each key but the first, so "a" and "b" give "a, b".
    for (const std::string &key : keys)
        names += (names.empty() ? "" : ", ") + key;
    session.log().append(session.text(what) + names);
}

// Builds one line per change under the heading. An empty present value shows as "-", so the arrow
// still has something on its left. The three texts go into a single arg() call, which fills the
// places in one pass: a "%1" inside a value is not taken for a place, as it would be with chained
// calls.
QString changesQuestion(const std::vector<SettingChange> &changes, int language)
{
    QString text = QString::fromStdString(kAskChanges.pick(language)) + QLatin1Char('\n');
    for (const SettingChange &change : changes)
        text += QStringLiteral("\n%1: %2 → %3")
                    .arg(QString::fromStdString(change.key),
                         change.now.empty() ? QStringLiteral("-") : QString::fromStdString(change.now),
                         QString::fromStdString(change.wanted));
    return text + QStringLiteral("\n\n") + QString::fromStdString(kAskGoOn.pick(language));
}

// Keeps the key and the new value of each change, the form write() takes.
SettingValues wantedValues(const std::vector<SettingChange> &changes)
{
    SettingValues values;
    for (const SettingChange &change : changes)
        values[change.key] = change.wanted;
    return values;
}
} // namespace

// The session is held by reference and the page by pointer, so both must outlive this object.
SettingsProfiles::SettingsProfiles(ReaderSession &session, QWidget *page, std::function<void()> refresh)
    : session_(session), page_(page), refresh_(std::move(refresh))
{
}

void SettingsProfiles::Save()
{
    SettingsReading reading;
    // The reader is read before a file comes into play, so a failed reading leaves no file behind.
    try {
        reading = ReaderSettings(session_).readAvailable();
    } catch (const ReaderFailure &) {
        session_.log().append(kSaveFailed); // the session adds the failed call's reason
        return;
    }
    // An empty result means that no file was written; leaving here keeps the success line below
    // from being logged.
    if (SaveToChosenFile(page_, QStringLiteral("korvan-settings"), QStringLiteral("json"), kFileFilter,
                         SettingsFileText(ExportedValues(reading.values)), session_.language())
            .isEmpty())
        return;
    // Logged only once the file exists, since the message speaks of what that file leaves out.
    logLacking(session_, kNotSaved, reading.lacking);
    session_.log().append(kSaved);
}

void SettingsProfiles::Load()
{
    const QString path = AskOpenFile(page_, kFileFilter);
    if (path.isEmpty())
        return;
    QFile file(path);
    // Takes at most 1 MiB (1 << 20 bytes) of the file. A file that does not open gives empty
    // content, which looks like a file without problems, so the test below also asks isOpen().
    const SettingsFileContent content =
        file.open(QIODevice::ReadOnly) ? ParseSettingsFile(file.read(1 << 20)) : SettingsFileContent{{}, "", {}};
    if (!file.isOpen() || !content.unreadable.empty() || !content.problems.empty()) {
        // Each problem brings its own leading line break. With no unreadable text and the problems
        // "a" and "b" this gives "\na\nb"; trimmed() drops the first break and the message puts a
        // single one after the path.
        QString why = QString::fromStdString(content.unreadable);
        for (const std::string &problem : content.problems)
            why += QLatin1Char('\n') + QString::fromStdString(problem);
        ShowMessage(QString::fromStdString(kNotASettingsFile.pick(session_.language())) + path +
                    (why.isEmpty() ? QString() : QLatin1Char('\n') + why.trimmed()));
        return;
    }
    // The page must hold a check box with this object name, as the result is used directly.
    const bool includeNetwork = page_->findChild<QCheckBox *>(QStringLiteral("settingsIncludeNetwork"))->isChecked();
    const SettingValues wanted = includeNetwork ? content.values : WithoutNetworkAddress(content.values);
    if (wanted.empty()) { // a file of the network address alone, left out
        session_.log().append(kNothingToChange);
        return;
    }
    try {
        // Only the file's own keys are asked of the reader, so settings the file does not mention
        // are neither compared nor changed.
        std::vector<std::string> keys;
        for (const auto &entry : wanted)
            keys.push_back(entry.first);
        const SettingsReading reading = ReaderSettings(session_).readAvailable(keys);
        logLacking(session_, kNotLoaded, reading.lacking);
        // Equal counts mean that every key asked for is lacking: with 3 keys and 3 lacking the
        // load ends here, with 2 lacking one key is still compared.
        if (reading.lacking.size() == keys.size())
            return; // nothing of the file is the reader's
        // Lacking keys have no present value to compare with, so they are taken out before the
        // differences are worked out.
        SettingValues available = wanted;
        for (const std::string &key : reading.lacking)
            available.erase(key);
        const std::vector<SettingChange> changes = SettingChanges(reading.values, available);
        if (changes.empty()) {
            session_.log().append(kNothingToChange);
            return;
        }
        // A refusal leaves the reader as it was, so the page needs no refresh.
        if (!AskYesNo(page_, changesQuestion(changes, session_.language())))
            return;
        ReaderSettings(session_).write(wantedValues(changes));
        session_.log().append(kLoaded);
    } catch (const ReaderFailure &) {
        session_.log().append(kLoadFailed);
    }
    // Reached after a failure too: a write that stopped part way may have changed some settings,
    // and the page should show what the reader now has.
    refresh_();
}
