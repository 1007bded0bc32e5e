#pragma once
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>
#include <memory>

#include "support/OutcomeLines.h"
#include "FakeConfigReader.h"
#include "core/Language.h"
#include "core/ReaderSession.h"
#include "ui/LogView.h"
#include "ui/Controls.h"
#include "ui/DialogTemplate.h"
#include "ui/MessageBox.h"
#include "config/CSystemConfig.h"

using Page = CSystemConfig;

// A log line in both languages; expected() picks by the language the page was opened in.
struct Line {
    const char *chinese;
    const char *english;
};

// A System Config page in one language on a FakeConfigReader, with the system
// log bound to a list of its own and message boxes recorded instead of shown.
// The connection's handles are (0, 7); the connected flag stays 0.
class ConfigPageFixture {
public:
    ReaderSession session;
    FakeConfigReader reader{session};
    std::unique_ptr<CSystemConfig> page;
    QListWidget log;
    QStringList messages;
    std::function<void()> duringMessage; // runs while a message box would be open

    void open(int language)
    {
        session.setLanguage(language);
        session.connection().socketHandle = 7;
        session.connection().handles = {0, 7};
        ShowLogIn(session.log(), &log);
        SetMessagePresenter([this](const QString &text) {
            messages << text;
            if (duringMessage)
                duringMessage();
        });
        page = std::make_unique<CSystemConfig>(session);
    }
    void close()
    {
        page.reset();
        SetMessagePresenter({});
        ShowLogIn(session.log(), nullptr);
    }

    template <class T = QWidget> T *at(int id) const { return RequiredControl<T>(page.get(), id); }
    void click(int id) { at<QAbstractButton>(id)->click(); }
    void check(int id, bool on = true) { SetButtonChecked(at<QAbstractButton>(id), on); }
    bool checked(int id) const { return at<QAbstractButton>(id)->isChecked(); }
    QString text(int id) const { return at<QLineEdit>(id)->text(); }
    void setText(int id, const QString &text) { at<QLineEdit>(id)->setText(text); }
    QString caption(int id) const { return at<QAbstractButton>(id)->text(); }
    bool hidden(int id) const { return at(id)->isHidden(); }
    QComboBox *list(int id) const { return at<QComboBox>(id); }

    QStringList logLines() const { return OutcomeLines(session.log()); }
    QStringList expected(std::initializer_list<Line> lines) const
    {
        QStringList picked;
        for (const Line &line : lines)
            picked << QString::fromUtf8(session.language() == 0 ? line.chinese : line.english);
        return picked;
    }
    const std::vector<std::string> &calls() const { return reader.calls(); }
    void clearRecords()
    {
        reader.clearCalls();
        session.log().clear();
        messages.clear();
    }
};

class ConfigPageTest : public testing::Test, protected ConfigPageFixture {
protected:
    void SetUp() override { open(1); }
    void TearDown() override { close(); }
};

// Runs each test with the Chinese (0) and the English (1) language flag.
class ConfigPageLanguageTest : public testing::TestWithParam<int>, protected ConfigPageFixture {
protected:
    void SetUp() override { open(GetParam()); }
    void TearDown() override { close(); }
};

#define KORVAN_BOTH_LANGUAGES(suite)                                                                                   \
    INSTANTIATE_TEST_SUITE_P(Languages, suite, testing::Values(0, 1), [](const testing::TestParamInfo<int> &info) {    \
        return std::string(info.param == 0 ? "Chinese" : "English");                                                   \
    })
