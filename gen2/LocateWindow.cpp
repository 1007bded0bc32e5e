#include "gen2/LocateWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <chrono>

#include "core/HexText.h"

namespace {
constexpr int kBarHeight = 72;

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

LocateWindow::LocateWindow(std::vector<std::uint8_t> epc, int languageFlag, QWidget *parent)
    : QWidget(parent, Qt::Window), language_(languageFlag), meter_(std::move(epc)),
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
    onTimer(kRefreshTimer);
    timers_.set(kRefreshTimer, kRefreshMs);
}

void LocateWindow::take(const TagRead &read) { meter_.take(read, nowMs()); }

void LocateWindow::onTimer(int id)
{
    if (id != kRefreshTimer)
        return;
    const LocateMeter::Reading reading = meter_.at(nowMs());
    bar_->setValue(reading.percent);
    if (reading.rssiDbm)
        bar_->setFormat(QStringLiteral("%1 dBm").arg(*reading.rssiDbm));
    else
        bar_->setFormat(chinese() ? QStringLiteral("无信号") : QStringLiteral("no signal"));
    rate_->setText(QString::number(reading.readsPerSecond, 'f', 1) +
                   (chinese() ? QStringLiteral(" 次/秒") : QStringLiteral(" reads/s")));
}

void LocateWindow::closeEvent(QCloseEvent *event)
{
    timers_.kill(kRefreshTimer);
    emit closed();
    event->accept();
}
