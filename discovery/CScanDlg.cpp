#include "discovery/CScanDlg.h"

#include <QKeyEvent>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QTableWidget>
#include <QUdpSocket>

#include "core/Language.h"
#include "ui/Controls.h"
#include "ui/MessageBox.h"

namespace {
enum ListColumn : int { kNumberColumn, kIpColumn, kPortColumn, kSerialColumn };
constexpr int kFirstRequestMs = 500;
constexpr int kRequestPeriodMs = 5000;
// A flood of replies is handled in slices so that the window keeps answering;
// what is left makes the socket report readiness again right away.
constexpr int kRepliesPerSlice = 512;

QString Text(const std::string &bytes) { return QString::fromLocal8Bit(bytes.data(), qsizetype(bytes.size())); }
} // namespace

CScanDlg::CScanDlg(QWidget *parent, ScanEndpoints endpoints, int languageFlag)
    : QWidget(parent), template_(DialogTemplate::load(156)), endpoints_(endpoints),
      timers_([this](int id) { onTimer(id); }, this)
{
    template_.build(this);
    template_.applyCaptions(this, languageFlag);
    SetReportColumns(list(), {{QStringLiteral("No."), 60},
                              {QStringLiteral("IP"), 150},
                              {QStringLiteral("TCP Port"), 100},
                              {QStringLiteral("Serial number"), 200}});
    auto *button = Control<QPushButton>(this, kStartStop);
    button->setAutoDefault(false); // Enter on the page does nothing, not even on the focused button
    connect(button, &QPushButton::clicked, this, &CScanDlg::OnStartStop);
    connect(list(), &QTableWidget::cellDoubleClicked, this, [this](int row, int) { selectRow(row); });
}

CScanDlg::~CScanDlg() = default;

QTableWidget *CScanDlg::list() const { return Control<QTableWidget>(this, kReaderList); }

void CScanDlg::OnStartStop()
{
    if (running_)
        stopScan();
    else
        startScan();
}

void CScanDlg::startScan()
{
    if (!openSockets()) {
        closeSockets();
        ShowMessage(QStringLiteral("套接字创建或绑定失败"));
        return;
    }
    records_.clear();
    list()->setRowCount(0);
    requestCounter_ = 0;
    timers_.set(kRequestTimer, kFirstRequestMs);
    running_ = true;
    Control<QPushButton>(this, kStartStop)->setText(QStringLiteral("Stop"));
}

void CScanDlg::stopScan()
{
    timers_.kill(kRequestTimer);
    running_ = false;
    Control<QPushButton>(this, kStartStop)->setText(QStringLiteral("Start"));
    closeSockets();
}

bool CScanDlg::openSockets()
{
    receiveSocket_ = std::make_unique<QUdpSocket>();
    // Not shared: a second program already holding the reply port must make Start fail.
    if (!receiveSocket_->bind(QHostAddress::AnyIPv4, endpoints_.replyPort, QAbstractSocket::DontShareAddress))
        return false;
    connect(receiveSocket_.get(), &QUdpSocket::readyRead, this, &CScanDlg::receiveReplies);
    // Port 0: the system picks the source port, as for a socket that was never
    // bound; binding now is what creates the socket, so a failure shows at Start.
    sendSocket_ = std::make_unique<QUdpSocket>();
    return sendSocket_->bind(QHostAddress::AnyIPv4, 0);
}

void CScanDlg::closeSockets()
{
    receiveSocket_.reset();
    sendSocket_.reset();
}

void CScanDlg::onTimer(int id)
{
    if (id != kRequestTimer)
        return;
    refreshList();
    timers_.set(kRequestTimer, kRequestPeriodMs);
    sendRequest();
}

void CScanDlg::sendRequest()
{
    if (!sendSocket_)
        return;
    // Qt's UDP sockets are non-blocking and allowed to broadcast: a send that
    // cannot go out at once fails here and the request is simply not counted.
    const qint64 sent = sendSocket_->writeDatagram(kDiscoveryRequest.data(), qint64(kDiscoveryRequest.size()),
                                                   endpoints_.requestAddress, endpoints_.requestPort);
    if (sent == qint64(kDiscoveryRequest.size()))
        ++requestCounter_;
}

void CScanDlg::receiveReplies()
{
    // One rebuild for all replies read here, however many changed the list.
    bool listChanged = false;
    for (int n = 0; n < kRepliesPerSlice && receiveSocket_->hasPendingDatagrams(); ++n) {
        const QNetworkDatagram datagram = receiveSocket_->receiveDatagram();
        if (!datagram.isValid())
            break;
        const QByteArray bytes = datagram.data();
        const std::optional<DiscoveryReply> reply =
            ParseDiscoveryReply(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        if (!reply)
            continue;
        const ReaderRecordTable::Update update = records_.record(*reply, requestCounter_);
        listChanged |= update == ReaderRecordTable::Update::Added || update == ReaderRecordTable::Update::Changed;
    }
    if (listChanged)
        refreshList();
}

void CScanDlg::refreshList()
{
    QTableWidget *readerList = list();
    readerList->setUpdatesEnabled(false);
    readerList->setRowCount(0);
    for (std::size_t position : records_.listed(requestCounter_)) {
        const stScanThreadParam &reader = records_.records()[position];
        AppendReportRow(readerList, {QString::number(position + 1), Text(reader.ipAddress), Text(reader.tcpPort),
                                     Text(reader.serialNumber)});
    }
    readerList->setUpdatesEnabled(true);
    readerList->scrollToBottom();
}

void CScanDlg::selectRow(int row)
{
    const QTableWidget *readerList = list();
    emit readerSelected(readerList->item(row, kIpColumn)->text(), readerList->item(row, kPortColumn)->text());
}

void CScanDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
