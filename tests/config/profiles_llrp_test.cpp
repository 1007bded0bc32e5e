// "Save settings…" and "Load settings…" of the System Config page on an
// 8-port LLRP virtual reader, in both languages: what the reader has is saved
// and loaded (every antenna port), what it lacks is named in the log.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

#include "config/CSystemConfig.h"
#include "core/ReaderSession.h"
#include "core/ReaderSettings.h"
#include "support/ScratchDir.h"
#include "support/SimProcess.h"
#include "ui/MessageBox.h"
#include "ui/Questions.h"

namespace {
// Runs each test once per language: the parameter goes to the session, 0 for Chinese and 1 for
// English. Members are destroyed in reverse order of declaration, so the page goes before the
// session and the session before the simulated reader it talks to.
class ProfilesOnLlrpTest : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        // The simulator was started on port 0, so the system picks the port and llrpPort() must be
        // asked for the real one. A fatal failure here skips the test body, but TearDown still
        // runs, with page possibly null.
        ASSERT_TRUE(sim.ready()) << sim.output();
        ASSERT_EQ(session.open("llrp://127.0.0.1:" + std::to_string(sim.llrpPort())), RFID_OK);
        // The presenter captures this fixture, so TearDown has to replace it before the fixture is
        // destroyed.
        SetMessagePresenter([this](const QString &text) { messages << text; });
        page = std::make_unique<CSystemConfig>(session);
    }
    void TearDown() override
    {
        // The page was built on the session, so it is destroyed before the session closes.
        page.reset();
        session.close();
        SetMessagePresenter({});
        SetSaveFileAnswerer({});
        SetOpenFileAnswerer({});
        SetYesNoAnswerer({});
    }

    void click(const char *name) { page->findChild<QPushButton *>(QLatin1String(name))->click(); }
    // The text of the log line that starts with the pair's text in the session's language.
    QString lineAfter(const char *chinese, const char *english) const
    {
        // The first log line with this prefix wins; only the rest of that line is returned.
        const QString start = QString::fromUtf8(GetParam() == 0 ? chinese : english);
        for (const QString &line : session.log().lines())
            if (line.startsWith(start))
                return line.mid(start.size());
        // A missing line yields this text instead of an empty one, so a failed check shows which
        // prefix was looked for.
        return QStringLiteral("(no line \"%1\")").arg(start);
    }
    QString lastLine() const { return session.log().lines().last(); }

    SimProcess sim{{"--llrp", "127.0.0.1:0", "--antennas", "8"}};
    ReaderSession session{GetParam()};
    ScratchDir dir;
    QStringList messages;
    std::unique_ptr<CSystemConfig> page;
};

TEST_P(ProfilesOnLlrpTest, SaveWritesEveryPortAndNamesWhatTheReaderLacks)
{
    // Both values differ from what the tests expect of an untouched port, and both belong to ports
    // above 4.
    ReaderSettings(session).write({{"antenna.6.enabled", "off"}, {"antenna.7.power", "15"}});
    const QString path = QString::fromStdString(dir.file("reader.json"));
    SetSaveFileAnswerer([&](const QString &) { return path; });
    click("settingsSave");

    EXPECT_EQ(lastLine(), QString::fromUtf8(GetParam() == 0 ? "保存配置成功!" : "Settings saved"));
    const QString lacking = lineAfter("此读写器没有以下设置, 未保存: ", "Not saved, the reader does not have them: ");
    for (const char *key : {"network.ip", "io.relay", "led", "mode", "output.filter-time"})
        EXPECT_TRUE(lacking.contains(QLatin1String(key))) << key << ": " << lacking.toStdString();
    // The bare prefix covers the keys of all ports at once.
    EXPECT_FALSE(lacking.contains(QLatin1String("antenna."))) << lacking.toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(saved.value("antenna.6.enabled").toString(), "off");
    EXPECT_EQ(saved.value("antenna.8.enabled").toString(), "on");
    EXPECT_EQ(saved.value("antenna.7.power").toString(), "15");
    EXPECT_EQ(saved.value("gen2.mode").toString(), "reader");
    EXPECT_FALSE(saved.contains("network.ip"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_P(ProfilesOnLlrpTest, LoadKeepsPortsFiveToEightAndNamesWhatTheReaderLacks)
{
    const QString path = QString::fromStdString(dir.file("other-reader.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"antenna.2.enabled": "off", "antenna.7.power": "15", "gen2.session": "2", "led": "on",
                   "mode": "timing"})");
    // Closing flushes the buffered text to disk before the page opens the same path.
    file.close();
    QString question;
    SetOpenFileAnswerer([&] { return path; });
    SetYesNoAnswerer([&](const QString &text) {
        question = text;
        return true;
    });
    click("settingsLoad");

    // Compared as a whole, so any further key reported as lacking would fail here too.
    EXPECT_EQ(lineAfter("此读写器没有以下设置, 未载入: ", "Not loaded, the reader does not have them: "), "led, mode");
    EXPECT_TRUE(question.contains("antenna.2.enabled: on → off")) << question.toStdString();
    // The newline ties the search to the start of a line. Without it "led: " would also match the
    // end of "antenna.2.enabled: ".
    EXPECT_FALSE(question.contains("\nled: ")) << question.toStdString();
    EXPECT_TRUE(session.log().lines().contains(QString::fromUtf8(GetParam() == 0 ? "载入配置成功!" : "Settings loaded")));

    // Only port 1's enabled key is asked for, yet the loop looks up all eight: the read has to
    // return the key for every port.
    const SettingValues now = ReaderSettings(session).read({"antenna.1.enabled", "antenna.7.power", "gen2.session"});
    for (int port = 1; port <= 8; ++port)
        EXPECT_EQ(now.at("antenna." + std::to_string(port) + ".enabled"), port == 2 ? "off" : "on") << port;
    EXPECT_EQ(now.at("antenna.7.power"), "15");
    EXPECT_EQ(now.at("gen2.session"), "2");
}

INSTANTIATE_TEST_SUITE_P(Languages, ProfilesOnLlrpTest, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int> &info) {
                             return std::string(info.param == 0 ? "Chinese" : "English");
                         });
} // namespace
