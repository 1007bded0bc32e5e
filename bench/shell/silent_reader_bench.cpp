// Prints how long the main window's event loop was kept from running while
// the window works against a virtual reader whose every reply comes 2.5 s
// late, past the 2 s reply time-out: the longest gap while (a) connecting and
// running the whole connection query sequence, (b) a 10 ms multi-tag inventory
// (with the share of the time spent in gaps of 50 ms or more), (c) Working
// Mode Set and Query; and (d) connecting to a reader that takes the connection
// and never answers, with the connection query sequence. Goal: each gap at
// most 2.5 s, the share at most 25 %.
//
//   silent_reader_bench [--seconds S]     (inventory time, default 20)
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unistd.h>

#include "shell/CKorvanDlg.h"
#include "ui/Controls.h"
#include "ui/MessageBox.h"
#include "config/CSystemConfig.h"
#include "gen2/CEPCGEN2.h"
#include "support/SimProcess.h"
#include "tests/reader/LoopbackListener.h"

namespace {

constexpr int kReplyDelayMs = 2500;
constexpr qint64 kBlockedGapMs = 50;

// Ticks every millisecond and keeps the gaps between its ticks: a gap is time
// the event loop spent in something else.
class GapMeter {
public:
    GapMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 gap = clock_.restart();
            longestMs_ = std::max(longestMs_, gap);
            if (gap >= kBlockedGapMs)
                blockedMs_ += gap;
        });
    }
    void start()
    {
        longestMs_ = blockedMs_ = 0;
        clock_.start();
        timer_.start();
    }
    void stop() { timer_.stop(); }
    qint64 longestMs() const { return longestMs_; }
    qint64 blockedMs() const { return blockedMs_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longestMs_ = 0;
    qint64 blockedMs_ = 0;
};

// Runs the event loop for `ms` with `action` posted first, and measures it.
void measure(GapMeter &meter, int ms, const std::function<void()> &action)
{
    meter.start();
    QTimer::singleShot(0, action);
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    meter.stop();
}

double secondsOf(qint64 ms) { return ms / 1000.0; }

} // namespace

int main(int argc, char **argv)
{
    double inventorySeconds = 20;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--seconds") == 0)
            inventorySeconds = std::atof(argv[i + 1]);
    if (!std::getenv("KORVAN_SIM"))
        setenv("KORVAN_SIM", KORVAN_DEFAULT_SIM, 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    SetMessagePresenter([](const QString &) {}); // a prompt must not stop the run

    SimProcess sim({"--delay-ms", std::to_string(kReplyDelayMs)});
    if (!sim.ready()) {
        std::fprintf(stderr, "virtual reader did not start: %s\n", sim.output().c_str());
        return 1;
    }
    std::printf("virtual reader replies %d ms late; reply time-out %d ms; blocked = gaps of %lld ms or more\n",
                kReplyDelayMs, RFID_DEFAULT_REPLY_TIMEOUT_MS, static_cast<long long>(kBlockedGapMs));

    CKorvanDlg window;
    window.show();
    Control<QLineEdit>(&window, CKorvanDlg::kIpAddress)->setText(QStringLiteral("127.0.0.1"));
    Control<QLineEdit>(&window, CKorvanDlg::kPort)->setText(QString::number(sim.tcpPort()));
    GapMeter meter;

    measure(meter, 5000, [&] { Control<QPushButton>(&window, CKorvanDlg::kConnect)->click(); });
    std::printf("(a) connect and connection query sequence: longest gap %.2f s\n", secondsOf(meter.longestMs()));

    CEPCGEN2 &page = *window.epcGen2Page();
    Control<QComboBox>(&page, CEPCGEN2::kInterval)->setCurrentIndex(0); // 10 ms
    const int inventoryMs = static_cast<int>(inventorySeconds * 1000);
    measure(meter, inventoryMs, [&] { Control<QPushButton>(&page, CEPCGEN2::kStart)->click(); });
    page.OnStop();
    std::printf("(b) %.0f s of a 10 ms inventory: longest gap %.2f s, blocked %.1f %% of the time\n", inventorySeconds,
                secondsOf(meter.longestMs()), 100.0 * meter.blockedMs() / inventoryMs);

    CSystemConfig &config = *window.systemConfigPage();
    measure(meter, 3000, [&] {
        Control<QPushButton>(&config, CSystemConfig::kWorkingModeSet)->click();
        Control<QPushButton>(&config, CSystemConfig::kWorkingModeQuery)->click();
    });
    std::printf("(c) Working Mode Set and Query: longest gap %.2f s\n", secondsOf(meter.longestMs()));

    // The kernel takes the connection on the listener's backlog; nothing ever reads or answers it.
    int silentPort = 0;
    const int silent = listenOnLoopback(silentPort);
    window.DisconnectReader();
    Control<QLineEdit>(&window, CKorvanDlg::kPort)->setText(QString::number(silentPort));
    measure(meter, 5000, [&] { Control<QPushButton>(&window, CKorvanDlg::kConnect)->click(); });
    std::printf("(d) connect to a reader that never answers, and the connection query sequence: longest gap %.2f s, "
                "blocked %.2f s in all\n",
                secondsOf(meter.longestMs()), secondsOf(meter.blockedMs()));
    window.DisconnectReader();
    ::close(silent);
    return 0;
}
