// The system log's "not responding" and "responding again" lines, driven by
// results seen at the library seam.
#include <QListWidget>
#include <memory>
#include <QTest>

#include <deque>

#include "core/Language.h"
#include "core/ReaderSession.h"
#include "ui/LogView.h"
#include "core/ReaderConnection.h"
#include "core/ReaderLibrary.h"
#include "core/SystemLog.h"
#include "support/FakeReaderLibrary.h"

namespace {
// Events that are not library results.
constexpr int kRunFailing = 1000;   // the EPC GEN2 run has failed for seconds
constexpr int kRunSucceeded = 1001; // and then succeeded again
constexpr int kRunEnded = 1002;     // the run stopped
constexpr int kClose = 1003;        // the connection was closed
} // namespace

// QTest runs init before and cleanup after each data row, so a row starts with a new session and
// carries no silence over from the row before.
class ReaderResponsivenessTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReaderSession> session_;
    ReaderSession &session() const { return *session_; }

    // Shared by all rows, unlike the session, which is why init empties it.
    QListWidget log_;

private slots:
    void init()
    {
        session_ = std::make_unique<ReaderSession>();
        ShowLogIn(session().log(), &log_);
        log_.clear();
        session().responsiveness().connectionChanged();
    }
    void cleanup()
    {
        session().setLanguage(0);
        // Members are destroyed in reverse order, log_ before session_; resetting here makes the
        // session go while the list it writes to still exists.
        session_.reset();
    }

    void linesFollowTheResults_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QList<int>>("events");
        QTest::addColumn<QStringList>("log");
        const QString silent = "Reader not responding!", back = "Reader responding again!";
        QTest::newRow("time-out, fast failures, success")
            << 1
            << QList<int>{RFID_OK, RFID_ERR_TIMEOUT, RFID_ERR_NOT_ANSWERING, RFID_ERR_NOT_ANSWERING, RFID_OK, RFID_OK}
            << QStringList{silent, back};
        // A QString built from a char literal is decoded as UTF-8, so this source must stay saved
        // in that encoding.
        QTest::newRow("in Chinese") << 0 << QList<int>{RFID_ERR_TIMEOUT, RFID_OK}
                                    << QStringList{"读写器无响应!", "读写器恢复响应!"};
        QTest::newRow("refusals, broken replies and connections are not silence")
            << 1 << QList<int>{0x0F, RFID_ERR_REPLY, RFID_ERR_CONNECTION, RFID_ERR_HANDLE} << QStringList{};
        QTest::newRow("only a success is an answer again")
            << 1 << QList<int>{RFID_ERR_TIMEOUT, 0x04, RFID_ERR_REPLY, RFID_OK} << QStringList{silent, back};
        // The close ends the silence without a line, so RFID_OK adds nothing and the second
        // time-out is reported as new: two silent lines, no recovery.
        QTest::newRow("a new connection starts answering, silently")
            << 1 << QList<int>{RFID_ERR_TIMEOUT, kClose, RFID_OK, RFID_ERR_TIMEOUT} << QStringList{silent, silent};
        // The first kRunFailing writes the silent line. RFID_OK, the time-out and the repeated
        // kRunFailing add nothing while the run is failing; only kRunSucceeded writes the
        // recovery.
        QTest::newRow("a failing run: single successes are not its recovery")
            << 1 << QList<int>{kRunFailing, RFID_OK, RFID_ERR_TIMEOUT, kRunFailing, RFID_OK, kRunSucceeded}
            << QStringList{silent, back};
        // kRunEnded clears the silence unannounced, so the last time-out is reported again.
        QTest::newRow("a failing run that stops leaves nothing to recover")
            << 1 << QList<int>{kRunFailing, kRunEnded, RFID_OK, RFID_ERR_TIMEOUT} << QStringList{silent, silent};
    }
    void linesFollowTheResults()
    {
        QFETCH(int, language);
        QFETCH(QList<int>, events);
        QFETCH(QStringList, log);
        session().setLanguage(language);
        FakeReaderLibrary fake(session());
        std::deque<int> results;
        // Each call takes one scripted result, so one must be queued before every call: front() on
        // an empty deque is undefined.
        fake.entries().Config_GetRfPower = [&](int, int, unsigned char *, int) {
            const int result = results.front();
            results.pop_front();
            return result;
        };
        fake.entries().Socket_CloseSocket = [](int) { return 0; };
        unsigned char power[4] = {};
        for (const int event : events) {
            // The event constants share one list with the result codes, so a new one must not
            // equal a code used in a row.
            if (event == kRunFailing || event == kRunSucceeded) {
                session().responsiveness().runFailing(event == kRunFailing);
            } else if (event == kRunEnded) {
                session().responsiveness().runEnded();
            } else if (event == kClose) {
                session().library().Socket_CloseSocket(1);
            } else {
                results.push_back(event);
                // The call goes through the session's library, where the result is noticed, and
                // must still reach the caller unchanged.
                QCOMPARE(session().library().Config_GetRfPower(0, 1, power, kReaderAddress), event);
            }
        }
        QCOMPARE(session().log().lines(), log);
    }
};

// QListWidget needs a QApplication, which QTEST_MAIN creates when Qt Widgets is in the build.
QTEST_MAIN(ReaderResponsivenessTest)
#include "reader_responsiveness_test.moc"
