// The main window's parts beyond its dialog template: the Statistics tab, the
// remembered connection, the connection indicator and saving the log.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include "shell/CKorvanDlg.h"
#include "shell/ConnectionSettings.h"
#include "core/ConnectionState.h"
#include "core/Language.h"
#include "core/LogExport.h"
#include "ui/Controls.h"
#include "ui/Questions.h"
#include "gen2/CEPCGEN2.h"
#include "stats/CStatistics.h"

void CKorvanDlg::addStatisticsTab()
{
    auto *tabs = Control<QTabWidget>(this, kTabs);
    statistics_ = new CStatistics(session_.language(), tabs);
    tabs->addTab(statistics_, session_.language() == 0 ? QStringLiteral("统计") : QStringLiteral("Statistics"));
    connect(epcGen2_, &CEPCGEN2::tagSighted, statistics_, &CStatistics::onTagSighted);
    connect(epcGen2_, &CEPCGEN2::tableCleared, statistics_, &CStatistics::clear);
}

void CKorvanDlg::applyLastConnection()
{
    if (const std::optional<ConnectionChoice> last = LoadLastConnection())
        applyConnectionChoice(*last);
}

void CKorvanDlg::applyConnectionChoice(const ConnectionChoice &choice)
{
    if (!choice.ipAddress.isEmpty()) { // a remembered serial choice keeps the network fields too
        ipAddress_ = choice.ipAddress;
        port_ = choice.port;
    }
    if (const int baud = Control<QComboBox>(this, kBaudList)->findText(choice.baudRate); baud >= 0)
        baudIndex_ = baud;
    // A port that is gone since stays unselected.
    serialPortIndex_ = Control<QComboBox>(this, kSerialList)->findText(choice.serialPort);
    SetButtonChecked(Control<QRadioButton>(this, choice.serial ? kSerialRadio : kNetworkRadio), true);
    SetButtonChecked(Control<QRadioButton>(this, choice.serial ? kNetworkRadio : kSerialRadio), false);
    showNetworkControls(!choice.serial);
}

void CKorvanDlg::ConnectTo(const ConnectionChoice &choice)
{
    auto *serialList = Control<QComboBox>(this, kSerialList);
    // A device named on the command line is offered even when the scan of ports did not list it.
    if (choice.serial && serialList->findText(choice.serialPort) < 0)
        serialList->addItem(choice.serialPort);
    applyConnectionChoice(choice);
    bound_.show();
    if (choice.address.isEmpty()) {
        ConnectReader();
        return;
    }
    bound_.take();
    openAddress(choice.address.toStdString()); // as written: korvan:// never looks for LLRP, llrp:// always speaks it
}

void CKorvanDlg::rememberConnection() const
{
    SaveLastConnection({!networkSelected(), Control<QLineEdit>(this, kIpAddress)->text(), port_,
                        Control<QComboBox>(this, kSerialList)->currentText(),
                        Control<QComboBox>(this, kBaudList)->currentText(), {}});
}

void CKorvanDlg::showLinkState()
{
    const ReaderConnection &connection = session_.connection();
    LinkState state = LinkState::Disconnected;
    if (connection.connected == 1 && !session_.responsiveness().responding())
        state = LinkState::NotAnswering;
    else if (connection.connected == 1)
        state = connection.handles.serial != 0 ? LinkState::Serial : llrp_ ? LinkState::Llrp : LinkState::Network;
    auto *indicator = findChild<QLabel *>(QStringLiteral("connectionState"));
    indicator->setText(QString::fromStdString(session_.text(LinkStateText(state))));
    indicator->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(LinkStateColour(state))));
}

void CKorvanDlg::onConnectionLost()
{
    if (session_.connection().connected != 1)
        return; // closed meanwhile
    epcGen2_->stopRun();
    // The library still holds the broken connection's handle: free it without a line of its own.
    session_.close();
    forgetConnection();
    session_.log().append(MessagePair{"与读写器的连接已断开!", "Connection to the reader lost!"});
}

void CKorvanDlg::saveLog()
{
    const QString path = SaveToChosenFile(
        this, QStringLiteral("korvan-log"), QStringLiteral("txt"), QStringLiteral("Text (*.txt *.log)"),
        TimestampedLogText(session_.log().timedLines()).toUtf8(), session_.language());
    if (!path.isEmpty()) // after the file: the line tells of it, it is not in it
        session_.log().append(session_.text({"日志已保存到 ", "Log saved to "}) + path.toStdString());
}
