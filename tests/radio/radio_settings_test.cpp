/*
 * Checks RadioSettings on the System Config page's controls, with a scripted library in place of a
 * reader. A test sets controls or the answers of ScriptedReader, runs one of the operations, and
 * compares the recorded library calls, the controls, the log and the session. Queries fill the
 * controls and the session's frequency lists, and Set operations send what these hold. The
 * frequency tests also pass through CFreqPoints, which takes its checked points from the last
 * query and hands its choice over on Add. Each test starts with a new session marked as connected,
 * and its dialogs are deleted before that session.
 */
#include <QTest>
#include <memory>

#include <array>

#include "core/Language.h"
#include "core/ReaderSession.h"
#include "core/ReaderConnection.h"
#include "ui/Controls.h"
#include "ui/MessageBox.h"
#include "config/CFreqPoints.h"
#include "config/CMutiTreeCtrl.h"
#include "core/FreqPoints.h"
#include "radio/RadioTestPage.h"
#include "support/OutcomeLines.h"
#include "support/FakeReaderLibrary.h"

namespace {
// Joins the numbers with commas and no spaces, the form the expected call texts use: {0, 9, 255}
// gives "0,9,255".
std::string args(std::initializer_list<int> values)
{
    std::string text;
    for (int value : values)
        text += (text.empty() ? "" : ",") + std::to_string(value);
    return text;
}

// A reader behind the library table: every radio call records itself with its
// arguments and returns `result`; queries report the configured values.
struct ScriptedReader {
    // Replaces the session's library entries and keeps the recorded calls in order.
    FakeReaderLibrary fake;
    // 0 counts as success and any other value as failure; every entry returns it, so one setting
    // covers a whole test.
    int result = 0;
    int enableMask = 0, statusMask = 0;
    std::array<unsigned char, 4> power{};
    FreqPointList frequency;

    // The entries capture this, so the object must stay in place and must live for as long as the
    // session may call them.
    explicit ScriptedReader(ReaderSession &session) : fake(session)
    {
        ReaderLibrary &lib = fake.entries();
        lib.Config_GetAntenna = [this](int serial, int socket, int *enable, int *status, int address) {
            // Recorded before the outputs are written, so the text shows what the caller passed
            // in. The expected (0,9,0,0,255) thus also checks that both variables start at zero.
            fake.record("Config_GetAntenna(" + args({serial, socket, *enable, *status, address}) + ")");
            *enable = enableMask;
            *status = statusMask;
            // The outputs are filled in even when the result is a failure, so the tests can tell
            // whether the caller ignores them then.
            return result;
        };
        lib.Config_SetAntenna = [this](int serial, int socket, int mask, int address) {
            fake.record("Config_SetAntenna(" + args({serial, socket, mask, address}) + ")");
            return result;
        };
        lib.Config_GetRfPower = [this](int serial, int socket, unsigned char *out, int address) {
            // Reads all four bytes before they are written, so the caller must pass four
            // initialised ones.
            fake.record("Config_GetRfPower(" + args({serial, socket, out[0], out[1], out[2], out[3], address}) + ")");
            std::copy(power.begin(), power.end(), out);
            return result;
        };
        lib.Config_SetRfPower = [this](int serial, int socket, const unsigned char *in, int address) {
            fake.record("Config_SetRfPower(" + args({serial, socket, in[0], in[1], in[2], in[3], address}) + ")");
            return result;
        };
        lib.Config_GetFreqPoint = [this](int serial, int socket, int *count, int *points, int address) {
            // Count and points are left out of the text, as here they only carry the answer.
            fake.record("Config_GetFreqPoint(" + args({serial, socket, address}) + ")");
            *count = frequency.count;
            // Copies the whole array whatever the count says, so the caller must offer room for
            // every entry, not just for the reported number.
            std::copy(frequency.entries.begin(), frequency.entries.end(), points);
            return result;
        };
        lib.Config_SetFreqPoint = [this](int serial, int socket, int count, const int *points, int address) {
            std::string sent = std::to_string(count) + ":";
            // With count 0 the first entry is still recorded, because it then carries the region:
            // region 2 gives "0: 2", while five points give "5: 3 40 41 42 123".
            for (int i = 0; i < std::max(count, 1); ++i)
                sent += " " + std::to_string(points[i]);
            fake.record("Config_SetFreqPoint(" + args({serial, socket}) + "," + sent + "," + std::to_string(address) +
                        ")");
            return result;
        };
        lib.Config_ResetReader = [this](int serial, int socket, int address) {
            fake.record("Config_ResetReader(" + args({serial, socket, address}) + ")");
            return result;
        };
    }
    const std::vector<std::string> &calls() const { return fake.calls(); }
};

using Calls = std::vector<std::string>;

// Takes only visible dialogs, so one that is closed but not yet deleted does not count.
QList<CFreqPoints *> openDialogs()
{
    QList<CFreqPoints *> dialogs;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<CFreqPoints *>(w); dialog && dialog->isVisible())
            dialogs << dialog;
    return dialogs;
}

// Closing a dialog with WA_DeleteOnClose only posts its deletion. No event loop runs between the
// steps of a test, so the deletion is carried out here.
void deleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

std::vector<int> checkedPoints(const CFreqPoints *dialog)
{
    return FrequencyTree::CheckedPoints(dialog->tree()->tree());
}
} // namespace

class RadioSettingsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReaderSession> session_;
    ReaderSession &session() const { return *session_; }

    // The texts handed to the message presenter, in order; an empty list means that the operator
    // was told nothing this way.
    QStringList messages_;

private slots:
    void init()
    {
        session_ = std::make_unique<ReaderSession>();
        messages_.clear();
        // Messages are collected instead of shown, so no test waits for someone to close a box.
        // The function holds this, and cleanup therefore takes it out again.
        SetMessagePresenter([this](const QString &message) { messages_ << message; });
        // The two handles come back as the first two arguments of the recorded calls, hence the
        // "0,9" in the expected texts.
        session().connection().handles = {0, 9};
        session().connection().connected = 1;
    }

    // The order matters: the dialogs refer to the session, so they are closed and really deleted
    // before it is reset.
    void cleanup()
    {
        for (CFreqPoints *dialog : openDialogs())
            dialog->close();
        deleteClosedWindows();
        SetMessagePresenter({});
        session_.reset();
    }

    // Makes 7 operations * 3 languages * 2 results = 42 rows. Language 0 expects the Chinese line,
    // 1 and 2 the English one.
    void logsEachOutcomeInTheChosenLanguage_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("line");
        // The row name, the one call expected from an untouched page, and the log lines for
        // success and failure in both languages.
        struct Outcomes {
            const char *name, *call, *zhOk, *enOk, *zhFail, *enFail;
        };
        // The order must match the array of member pointers in the test below, since only the
        // index is passed on. The arguments are those of an untouched page: no box ticked gives
        // mask 0, empty power texts give four zeros, and no radio with a fresh selection gives "0:
        // 0".
        const Outcomes operations[] = {
            {"AntennaQuery", "Config_GetAntenna(0,9,0,0,255)", "天线工作状态查询成功!",
             "Antenna work state query success", "天线工作状态查询失败!", "Antenna work state query failed"},
            {"AntennaSet", "Config_SetAntenna(0,9,0,255)", "天线工作状态设置成功!", "Antenna work state set success",
             "天线工作状态设置失败!", "Antenna work state set failed"},
            {"RfPowerQuery", "Config_GetRfPower(0,9,0,0,0,0,255)", "天线功率查询成功!", "Antenna power query success",
             "天线功率查询失败!", "Antenna power query failed"},
            {"RfPowerSet", "Config_SetRfPower(0,9,0,0,0,0,255)", "天线功率设置成功!", "Antenna power set success",
             "天线功率设置失败!", "Antenna power set failed"},
            {"FrequencyQuery", "Config_GetFreqPoint(0,9,255)", "天线频率查询成功!", "Antenna frequency query success",
             "天线频率查询失败!", "Antenna frequency query failed"},
            {"FrequencySet", "Config_SetFreqPoint(0,9,0: 0,255)", "天线频率率设置成功!",
             "Antenna frequency set success", "天线频率设置失败!", "Antenna frequency set failed"},
            {"ResetReader", "Config_ResetReader(0,9,255)", "读写器复位成功!", "Reset reader success", "读写器复位失败!",
             "Reset reader failed"},
        };
        for (int op = 0; op < 7; ++op) {
            const Outcomes &o = operations[op];
            for (int language : {0, 1, 2})
                for (int result : {0, 5}) {
                    const bool chinese = language == 0;
                    const char *line = result == 0 ? (chinese ? o.zhOk : o.enOk) : (chinese ? o.zhFail : o.enFail);
                    // The name must differ for each row, so it is put together from operation,
                    // language and outcome. The line is converted from UTF-8 because it may be
                    // Chinese.
                    QTest::addRow("%s/lang%d/%s", o.name, language, result == 0 ? "ok" : "failed")
                        << op << language << result << QString(o.call) << QString::fromUtf8(line);
                }
        }
    }

    // Each operation must make exactly one library call and log exactly one outcome line, on
    // failure as on success.
    void logsEachOutcomeInTheChosenLanguage()
    {
        QFETCH(int, operation);
        QFETCH(int, language);
        QFETCH(int, result);
        QFETCH(QString, call);
        QFETCH(QString, line);
        session().setLanguage(language);
        TestPage page(session());
        ScriptedReader reader(session());
        reader.result = result;
        RadioSettings &radio = page.radio;
        // Indexed by the operation column, in the same order as the table of rows.
        void (RadioSettings::*const operations[])() = {&RadioSettings::AntennaQuery,   &RadioSettings::AntennaSet,
                                                       &RadioSettings::RfPowerQuery,   &RadioSettings::RfPowerSet,
                                                       &RadioSettings::FrequencyQuery, &RadioSettings::FrequencySet,
                                                       &RadioSettings::ResetReader};
        (radio.*operations[operation])();
        QCOMPARE(reader.calls(), Calls{call.toStdString()});
        QCOMPARE(OutcomeLines(session().log()), QStringList{line});
    }

    // Bit 0 stands for the first port: enable 0x05 ticks boxes 1 and 3, status 0x01 lights lamp 1.
    // In the last row the low four bits of 0xF0 are 0 and those of 0x1F8 are 8, so no box is
    // ticked and only lamp 4 lights.
    void antennaQuerySetsBoxesAndLamps_data()
    {
        QTest::addColumn<int>("enableMask");
        QTest::addColumn<int>("statusMask");
        QTest::newRow("enable 0x05, status 0x01") << 0x05 << 0x01;
        QTest::newRow("enable 0x0A, status 0x0E") << 0x0A << 0x0E;
        QTest::newRow("upper bits ignored") << 0xF0 << 0x1F8;
    }

    void antennaQuerySetsBoxesAndLamps()
    {
        QFETCH(int, enableMask);
        QFETCH(int, statusMask);
        TestPage page(session());
        for (int port = 0; port < 4; ++port) {
            QVERIFY(!page.lampActive(Page::kLamps[port])); // the inactive image from the start
            // Every box starts ticked, so the query must also clear boxes and not only tick them.
            page.button(Page::kAntennas[port])->setChecked(true);
        }
        ScriptedReader reader(session());
        reader.enableMask = enableMask;
        reader.statusMask = statusMask;
        page.radio.AntennaQuery();
        for (int port = 0; port < 4; ++port) {
            // The shift binds tighter than &, so this is bit number port of the mask.
            QCOMPARE(page.button(Page::kAntennas[port])->isChecked(), bool(enableMask >> port & 1));
            QCOMPARE(page.lampActive(Page::kLamps[port]), bool(statusMask >> port & 1));
        }
    }

    // The reader reports all four ports on, but with a failure. The ticked box 2, the empty box 1
    // and the dark lamp must all stay as they were.
    void failedAntennaQueryChangesNothing()
    {
        TestPage page(session());
        page.button(Page::kAntenna2)->setChecked(true);
        ScriptedReader reader(session());
        reader.result = 1;
        reader.enableMask = reader.statusMask = 0x0F;
        page.radio.AntennaQuery();
        QVERIFY(page.button(Page::kAntenna2)->isChecked());
        QVERIFY(!page.button(Page::kAntenna1)->isChecked());
        QVERIFY(!page.lampActive(Page::kLamp1));
    }

    // Port n adds 1 << (n - 1): boxes 1 and 3 give 1 + 4 = 5, all four give 15.
    void antennaSetSendsTheMaskOfTheTickedBoxes_data()
    {
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<int>("mask");
        QTest::newRow("ANT2 only") << QList<int>{Page::kAntenna2} << 2;
        QTest::newRow("nothing") << QList<int>{} << 0;
        QTest::newRow("ANT1 and ANT3") << QList<int>{Page::kAntenna1, Page::kAntenna3} << 5;
        QTest::newRow("all") << QList<int>{Page::kAntenna1, Page::kAntenna2, Page::kAntenna3, Page::kAntenna4} << 15;
    }

    void antennaSetSendsTheMaskOfTheTickedBoxes()
    {
        QFETCH(QList<int>, ticked);
        QFETCH(int, mask);
        TestPage page(session());
        for (int id : ticked)
            page.button(id)->setChecked(true);
        ScriptedReader reader(session());
        page.radio.AntennaSet();
        QCOMPARE(reader.calls(), Calls{"Config_SetAntenna(0,9," + std::to_string(mask) + ",255)"});
        // Setting an antenna does not light its lamp; the lamps show the status mask of a query.
        QVERIFY(!page.lampActive(Page::kLamp1));
    }

    // The page has boxes for four ports only, so the upper bits of the last queried mask must be
    // sent back unchanged, or a Set would switch off antennas the operator cannot see.
    void antennasFiveToEightAreStatedAndKeptAsTheReaderHadThem()
    {
        session().setLanguage(1);
        TestPage page(session());
        ScriptedReader reader(session());
        reader.enableMask = 0xA3; // ports 1, 2, 6 and 8
        reader.statusMask = 0x03;
        page.radio.AntennaQuery();
        // Compares the whole log, since the note about antennas 5-8 matters here as much as the
        // outcome line.
        QCOMPARE(session().log().lines(), (QStringList{"Antenna work state query success",
                                                       "This page sets antennas 1-4; the reader's antennas 5-8 keep "
                                                       "their setting"}));
        page.button(Page::kAntenna1)->setChecked(false);
        page.radio.AntennaSet();
        // 0xA3 without bit 0 is 0xA2: the low four bits come from the boxes, the upper 0xA0 from
        // the query. The call text is decimal, so it reads 162.
        QCOMPARE(reader.calls().back(), "Config_SetAntenna(0,9," + std::to_string(0xA2) + ",255)");
    }

    // A query shows the reader's bytes as they are, even 255, which lies above the 32 that a Set
    // sends at most. The typed text is replaced.
    void rfPowerQueryShowsEachByteUnclamped()
    {
        TestPage page(session());
        page.edit(Page::kRfPower1)->setText("typed");
        ScriptedReader reader(session());
        reader.power = {0, 255, 32, 7};
        page.radio.RfPowerQuery();
        const QStringList expected{"0", "255", "32", "7"};
        for (int port = 0; port < 4; ++port)
            QCOMPARE(page.edit(Page::kRfPowers[port])->text(), expected[port]);
    }

    // The reader fills in 1 to 4 along with the failure; the typed 12 and the empty first edit
    // must both survive.
    void failedRfPowerQueryKeepsTheEdits()
    {
        TestPage page(session());
        page.edit(Page::kRfPower2)->setText("12");
        ScriptedReader reader(session());
        reader.result = 1;
        reader.power = {1, 2, 3, 4};
        page.radio.RfPowerQuery();
        QCOMPARE(page.edit(Page::kRfPower2)->text(), QString("12"));
        QCOMPARE(page.edit(Page::kRfPower1)->text(), QString());
    }

    // The number is read from the start of the text up to the first character that does not fit,
    // then clamped to 0..32: "abc" and "" give 0, "-5" gives 0, "40" gives 32, "12.7" gives 12, "
    // 7" and "7dBm" give 7.
    void rfPowerSetSendsConvertedAndClampedTexts_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("call");
        QTest::newRow("abc -5 40 12.7") << QStringList{"abc", "-5", "40", "12.7"}
                                        << "Config_SetRfPower(0,9,0,0,32,12,255)";
        QTest::newRow("' 7' 7dBm empty 30")
            << QStringList{" 7", "7dBm", "", "30"} << "Config_SetRfPower(0,9,7,7,0,30,255)";
    }

    void rfPowerSetSendsConvertedAndClampedTexts()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, call);
        TestPage page(session());
        for (int port = 0; port < 4; ++port)
            page.edit(Page::kRfPowers[port])->setText(texts[port]);
        ScriptedReader reader(session());
        page.radio.RfPowerSet();
        QCOMPARE(reader.calls(), Calls{call.toStdString()});
        for (int port = 0; port < 4; ++port) // the operator's texts stay
            QCOMPARE(page.edit(Page::kRfPowers[port])->text(), texts[port]);
    }

    // Count 0 means a region, with its number in the first entry: 0 China, 1 America, 2 Europe,
    // anything else leaves no radio checked. A positive count means single points and checks
    // "Others", even above 124. In the columns before and after, 0 stands for no radio at all.
    void frequencyQuerySetsTheRadios_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("entry0");
        QTest::addColumn<int>("after");
        QTest::newRow("China") << int(Page::kFrequencyOthers) << 0 << 0 << 0 << int(Page::kChina);
        QTest::newRow("America") << int(Page::kChina) << 0 << 0 << 1 << int(Page::kAmerica);
        QTest::newRow("Europe") << 0 << 0 << 0 << 2 << int(Page::kEurope);
        QTest::newRow("unknown region 3 clears all") << int(Page::kAmerica) << 0 << 0 << 3 << 0;
        QTest::newRow("negative region clears all") << int(Page::kFrequencyOthers) << 0 << 0 << -1 << 0;
        QTest::newRow("five points") << int(Page::kEurope) << 0 << 5 << 10 << int(Page::kFrequencyOthers);
        QTest::newRow("count above 124") << int(Page::kChina) << 0 << 200 << 500 << int(Page::kFrequencyOthers);
        QTest::newRow("negative count changes nothing") << int(Page::kAmerica) << 0 << -4 << 0 << int(Page::kAmerica);
        QTest::newRow("failure changes nothing") << int(Page::kAmerica) << 1 << 5 << 10 << int(Page::kAmerica);
    }

    void frequencyQuerySetsTheRadios()
    {
        QFETCH(int, before);
        QFETCH(int, result);
        QFETCH(int, count);
        QFETCH(int, entry0);
        QFETCH(int, after);
        TestPage page(session());
        // 0 leaves all the radios unchecked, the state of a new page.
        if (before)
            page.button(before)->setChecked(true);
        ScriptedReader reader(session());
        reader.result = result;
        reader.frequency.count = count;
        // Only the first entry matters here, as the region for count 0; for a positive count the
        // radio depends on the count alone.
        reader.frequency.entries[0] = entry0;
        page.radio.FrequencyQuery();
        QCOMPARE(page.checkedFrequencyRadio(), after);
        QCOMPARE(session().readerFreqPoints.count, count); // kept as the reader reported it, also on failure
        QVERIFY(openDialogs().isEmpty());        // a query opens no dialog
    }

    // In the second row 7 occurs twice, and -1, 124 and 2000 lie outside 0..123, so only 0 and 7
    // remain, in ascending order.
    void queriedPointsArePreCheckedInTheNextDialog_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("entries");
        QTest::addColumn<QList<int>>("checked");
        QTest::newRow("five points") << 5 << QList<int>{3, 40, 41, 42, 123} << QList<int>{3, 40, 41, 42, 123};
        QTest::newRow("count 200, out-of-range entries")
            << 200 << QList<int>{7, 7, -1, 124, 2000, 0} << QList<int>{0, 7};
    }

    void queriedPointsArePreCheckedInTheNextDialog()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, entries);
        QFETCH(QList<int>, checked);
        TestPage page(session());
        ScriptedReader reader(session());
        reader.frequency.count = count;
        // With count 200 the dialog goes through the whole array, so the slots behind the given
        // entries get an invalid index; a default value there could check a point by accident.
        reader.frequency.entries.fill(-7);
        std::copy(entries.begin(), entries.end(), reader.frequency.entries.begin());
        page.radio.FrequencyQuery();
        QCOMPARE(page.checkedFrequencyRadio(), int(Page::kFrequencyOthers));
        // Opened only after the query, as the dialog takes the reader's points when it is created.
        page.radio.OpenFrequencyPoints();
        QCOMPARE(openDialogs().size(), 1);
        const std::vector<int> expected(checked.begin(), checked.end());
        QCOMPARE(checkedPoints(openDialogs().front()), expected);
    }

    // A region is stored in the selection as count 0 with the region number, 2 for Europe, in the
    // first entry. With no radio checked, a Set sends that stored selection again.
    void frequencySetSendsTheRegionThenKeepsIt()
    {
        TestPage page(session());
        ScriptedReader reader(session());
        page.button(Page::kEurope)->setChecked(true);
        page.radio.FrequencySet();
        QCOMPARE(session().freqPointSelection.count, 0);
        QCOMPARE(session().freqPointSelection.entries[0], 2);
        page.button(Page::kFrequencyOthers)->setChecked(true);
        // Checking "Others" has unchecked Europe. Qt does not let setChecked(false) clear the
        // checked button of an exclusive group, so SetButtonChecked is used to reach the state
        // with no radio checked.
        SetButtonChecked(page.button(Page::kFrequencyOthers), false);
        page.radio.FrequencySet(); // nothing checked: the stored selection again
        QCOMPARE(reader.calls(), (Calls{"Config_SetFreqPoint(0,9,0: 2,255)", "Config_SetFreqPoint(0,9,0: 2,255)"}));
    }

    // A query also replaces the selection that a Set sends. Without that, "Others" after a query
    // would send an older choice and not the points the reader has.
    void frequencySetAfterAQuerySendsTheReadersOwnList_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("entries");
        QTest::addColumn<QString>("sent");
        QTest::newRow("five points") << 5 << QList<int>{3, 40, 41, 42, 123} << "5: 3 40 41 42 123";
        QTest::newRow("region Europe") << 0 << QList<int>{2} << "0: 2";
    }

    void frequencySetAfterAQuerySendsTheReadersOwnList()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, entries);
        QFETCH(QString, sent);
        TestPage page(session());
        ScriptedReader reader(session());
        page.button(Page::kEurope)->setChecked(true);
        // Leaves count 0 and region 2 in the selection; in the first row the five queried points
        // must take their place.
        page.radio.FrequencySet(); // an earlier selection, replaced by the query
        reader.frequency.count = count;
        std::copy(entries.begin(), entries.end(), reader.frequency.entries.begin());
        page.radio.FrequencyQuery();
        page.radio.FrequencySet(); // the point dialog was never opened
        QCOMPARE(reader.calls().back(), "Config_SetFreqPoint(0,9," + sent.toStdString() + ",255)");
        // The queried points count as a selection, so no request to choose some may appear.
        QVERIFY(messages_.isEmpty());
    }

    // "Others" with no point selected: sending the count 0 would switch the reader to a region.
    void frequencySetWithOthersAndNoPointSendsNothing_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        const QString chinese = QStringLiteral("请至少选择一个频点!"), english = "Select at least one frequency point!";
        // The second column names the way that led to an empty selection; the test below carries
        // out the matching steps first.
        QTest::newRow("never selected") << 0 << "nothing" << chinese;
        QTest::newRow("after a region Set") << 1 << "region" << english;
        QTest::newRow("after a query of a region") << 0 << "query" << chinese;
        QTest::newRow("after Add with every point unticked") << 1 << "add" << english;
    }

    void frequencySetWithOthersAndNoPointSendsNothing()
    {
        QFETCH(int, language);
        QFETCH(QString, how);
        QFETCH(QString, message);
        session().setLanguage(language);
        TestPage page(session());
        ScriptedReader reader(session());
        // By default the reader reports a region, America. The "add" branch turns this into two
        // points, where the 1 set here becomes the first point and 7 the second.
        reader.frequency.count = 0;
        reader.frequency.entries[0] = 1;
        if (how == "region") {
            page.button(Page::kEurope)->setChecked(true);
            page.radio.FrequencySet();
        } else if (how == "query") {
            page.radio.FrequencyQuery();
        } else if (how == "add") {
            reader.frequency.count = 2; // the reader's points, pre-checked, then unticked
            reader.frequency.entries[1] = 7;
            page.radio.FrequencyQuery();
            page.radio.OpenFrequencyPoints();
            CFreqPoints *dialog = openDialogs().front();
            CMutiTreeCtrl *tree = dialog->tree();
            // Both points are checked from the query, so one toggle each unticks them, and Add
            // then stores count 0.
            for (int index : {1, 7})
                tree->ToggleCheck(tree->item(FrequencyTree::point(index)));
            dialog->Add();
        }
        // Chosen only after the steps above, because a Set or query of a region leaves that
        // region's radio checked.
        page.button(Page::kFrequencyOthers)->setChecked(true);
        // The steps above made calls and log lines of their own, so the Set is judged by what it
        // adds to them: nothing.
        const Calls before = reader.calls();
        const QStringList logBefore = OutcomeLines(session().log());
        page.radio.FrequencySet();
        QCOMPARE(reader.calls(), before);
        QCOMPARE(OutcomeLines(session().log()), logBefore);
        // Exactly one message, in the session's language, is all the operator gets.
        QCOMPARE(messages_, QStringList{message});
    }

    // Group 30 stands for points 120 to 123 and is toggled before point 1, yet the five points go
    // out in ascending order. A region chosen afterwards is sent as count 0 with its number,
    // without regard to the points added before.
    void frequencySetSendsThePointsOfTheLastAdd()
    {
        TestPage page(session());
        ScriptedReader reader(session());
        page.button(Page::kFrequencyOthers)->setChecked(true);
        page.radio.OpenFrequencyPoints();
        CFreqPoints *dialog = openDialogs().front();
        CMutiTreeCtrl *tree = dialog->tree();
        tree->ToggleCheck(tree->item(FrequencyTree::group(30)));
        tree->ToggleCheck(tree->item(FrequencyTree::point(1)));
        dialog->Add();
        page.radio.FrequencySet();
        QCOMPARE(reader.calls(), Calls{"Config_SetFreqPoint(0,9,5: 1 120 121 122 123,255)"});
        page.button(Page::kChina)->setChecked(true);
        page.radio.FrequencySet();
        QCOMPARE(reader.calls().back(), std::string("Config_SetFreqPoint(0,9,0: 0,255)"));
    }

    // FrequencySet also writes the bound values back to the controls, so a power text that was
    // typed but not yet taken over is replaced by the stored one.
    void frequencySetShowsTheBoundValues()
    {
        TestPage page(session());
        page.powerTexts[0] = "stored";
        page.edit(Page::kRfPower1)->setText("unsaved");
        ScriptedReader reader(session());
        page.radio.FrequencySet();
        QCOMPARE(page.edit(Page::kRfPower1)->text(), QString("stored"));
    }

    // A successful reset clears the connected flag and a failed one keeps it; resetPending becomes
    // 1 in both cases.
    void resetSetsResetPendingWhateverTheResult_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("connectedAfter");
        QTest::newRow("success drops the connected flag") << 0 << 0;
        QTest::newRow("failure keeps it") << 1 << 1;
    }

    void resetSetsResetPendingWhateverTheResult()
    {
        QFETCH(int, result);
        QFETCH(int, connectedAfter);
        TestPage page(session());
        ScriptedReader reader(session());
        reader.result = result;
        page.radio.ResetReader();
        QCOMPARE(session().connection().connected, connectedAfter);
        QCOMPARE(session().connection().resetPending, 1);
    }

    // With an empty connection both handles are 0, and the call goes out all the same: a reset is
    // not held back by a missing connection.
    void resetWithoutConnectionStillCallsTheLibrary()
    {
        session().connection() = {};
        TestPage page(session());
        ScriptedReader reader(session());
        reader.result = 1;
        page.radio.ResetReader();
        QCOMPARE(reader.calls(), Calls{"Config_ResetReader(0,0,255)"});
        QCOMPARE(session().connection().resetPending, 1);
    }

    // Each opening makes another dialog and does not bring the first one to the front. None of
    // them is modal, so several can be open at once.
    void eachOpeningAddsOneFramelessTranslucentDialog()
    {
        TestPage page(session());
        ScriptedReader reader(session());
        page.radio.OpenFrequencyPoints();
        page.radio.OpenFrequencyPoints();
        const QList<CFreqPoints *> dialogs = openDialogs();
        QCOMPARE(dialogs.size(), 2);
        QVERIFY(dialogs[0] != dialogs[1]);
        const QRect owner = page.page.window()->frameGeometry(); // the main window in the program
        for (CFreqPoints *dialog : dialogs) {
            QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
            // The dialog deletes itself when closed, which is why nobody has to keep a pointer to
            // it and why cleanup only closes the dialogs and runs the deletions.
            QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
            QVERIFY(!dialog->isModal());
            // The opacity is 200 of 255, about 0.784; the tolerance allows for rounding where the
            // platform stores it more coarsely.
            QVERIFY(qAbs(dialog->windowOpacity() - 200.0 / 255.0) < 0.01);
            // Both dialogs lie centred on the same window, with one pixel allowed for rounding.
            QVERIFY((dialog->geometry().center() - owner.center()).manhattanLength() <= 1);
            QCOMPARE(dialog->tree()->tree().size(), 156);
        }
        QVERIFY(reader.calls().empty()); // the dialog never talks to the reader
        QVERIFY(OutcomeLines(session().log()).isEmpty());
    }
};

QTEST_MAIN(RadioSettingsTest)
#include "radio_settings_test.moc"
