/*
 * A window that shows how strongly and how often one tag is heard. Reads come in through take()
 * and gather in the meter, while a timer redraws bar and rate from the meter's current window. The
 * same timer tells LocateResume about the link and the run, which decides when a run is started
 * again after a lost connection. The window remembers whether it started a run itself, and closing
 * it stops only such a run.
 */
#include "gen2/LocateWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <chrono>

#include "core/HexText.h"
#include "core/ReaderSession.h"

namespace {
constexpr int kBarHeight = 72;

std::int64_t nowMs()
{
    using namespace std::chrono;
    // A steady clock keeps the meter's window right when the system time is changed; only
    // differences between these values matter.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

LocateWindow::LocateWindow(std::vector<std::uint8_t> epc, ReaderSession &session, Run run, QWidget *parent)
    : QWidget(parent, Qt::Window), session_(session), run_(std::move(run)), meter_(std::move(epc)),
      timers_([this](int id) { onTimer(id); }, this), bar_(new QProgressBar(this)), rate_(new QLabel(this))
{
    const QString epcText =
        QString::fromStdString(BytesToHex(meter_.epc().data(), static_cast<int>(meter_.epc().size())));
    setWindowTitle((chinese() ? QStringLiteral("定位 ") : QStringLiteral("Locate ")) + epcText);
    auto *layout = new QVBoxLayout(this);
    auto *epcLabel = new QLabel(epcText, this);
    epcLabel->setObjectName(QStringLiteral("locateEpc"));
    epcLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(epcLabel);
    bar_->setObjectName(QStringLiteral("locateBar"));
    bar_->setRange(0, 100);
    bar_->setMinimumHeight(kBarHeight);
    QFont large = bar_->font();
    large.setPointSizeF(large.pointSizeF() * 2);
    bar_->setFont(large);
    layout->addWidget(bar_);
    rate_->setObjectName(QStringLiteral("locateRate"));
    rate_->setFont(large);
    layout->addWidget(rate_);
    resize(480, 200);
    // Without a reader there is nothing to run yet: the run starts once it is connected.
    if (link() != LocateLink::Lost && !run_.running())
        startRun();
    // The first refresh is done by hand, so the window opens with a valid state instead of waiting
    // for the timer.
    onTimer(kRefreshTimer);
    timers_.set(kRefreshTimer, kRefreshMs);
}

bool LocateWindow::chinese() const { return session_.language() == 0; }

LocateLink LocateWindow::link() const
{
    // The connection is tested first, so a lost link is not reported as a reader that does not
    // answer.
    if (session_.connection().connected != 1)
        return LocateLink::Lost;
    return session_.responsiveness().responding() ? LocateLink::Up : LocateLink::NotAnswering;
}

void LocateWindow::startRun()
{
    run_.start();
    ownRun_ = true;
}

void LocateWindow::take(const TagRead &read) { meter_.take(read, nowMs()); }

void LocateWindow::onTimer(int id)
{
    if (id != kRefreshTimer)
        return;
    const LocateLink now = link();
    // This has to be called on every refresh, also while the link is lost, because LocateResume
    // works from the change between calls.
    if (resume_.linkSeen(now, run_.running()))
        startRun();
    // Asking the meter at each tick lets old reads expire, so the bar falls to 0 even when no new
    // reads arrive.
    const LocateMeter::Reading reading = meter_.at(nowMs());
    bar_->setValue(reading.percent);
    if (now == LocateLink::Lost)
        bar_->setFormat(chinese() ? QStringLiteral("与读写器的连接已断开") : QStringLiteral("connection lost"));
    else if (now == LocateLink::NotAnswering)
        bar_->setFormat(chinese() ? QStringLiteral("读写器无响应") : QStringLiteral("reader not answering"));
    else if (reading.rssiDbm)
        bar_->setFormat(QStringLiteral("%1 dBm").arg(*reading.rssiDbm));
    else
        bar_->setFormat(chinese() ? QStringLiteral("无信号") : QStringLiteral("no signal"));
    rate_->setText(QString::number(reading.readsPerSecond, 'f', 1) +
                   (chinese() ? QStringLiteral(" 次/秒") : QStringLiteral(" reads/s")));
}

void LocateWindow::closeEvent(QCloseEvent *event)
{
    timers_.kill(kRefreshTimer);
    // A run that was already going when the window opened belongs to the page and is left running.
    if (ownRun_ && run_.running())
        run_.stop();
    ownRun_ = false;
    event->accept();
}

void LocateWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
