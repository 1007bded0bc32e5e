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
    const std::optional<ConnectionChoice> last = LoadLastConnection();
    if (!last)
        return;
    ipAddress_ = last->ipAddress;
    port_ = last->port;
    if (const int baud = Control<QComboBox>(this, kBaudList)->findText(last->baudRate); baud >= 0)
        baudIndex_ = baud;
    // A port that is gone since stays unselected.
    serialPortIndex_ = Control<QComboBox>(this, kSerialList)->findText(last->serialPort);
    if (last->serial) {
        SetButtonChecked(Control<QRadioButton>(this, kSerialRadio), true);
        showNetworkControls(false);
    }
}

void CKorvanDlg::rememberConnection() const
{
    SaveLastConnection({!networkSelected(), Control<QLineEdit>(this, kIpAddress)->text(), port_,
                        Control<QComboBox>(this, kSerialList)->currentText(),
                        Control<QComboBox>(this, kBaudList)->currentText()});
}

void CKorvanDlg::showLinkState()
{
    const ReaderConnection &connection = session_.connection();
    LinkState state = LinkState::Disconnected;
    if (connection.connected == 1 && !session_.responsiveness().responding())
        state = LinkState::NotAnswering;
    else if (connection.connected == 1)
        state = connection.handles.socket != 0 ? LinkState::Network : LinkState::Serial;
    auto *indicator = findChild<QLabel *>(QStringLiteral("connectionState"));
    indicator->setText(QString::fromStdString(session_.text(LinkStateText(state))));
    indicator->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(LinkStateColour(state))));
}

void CKorvanDlg::saveLog()
{
    SaveToChosenFile(this, QStringLiteral("korvan-log"), QStringLiteral("txt"), QStringLiteral("Text (*.txt *.log)"),
                     TimestampedLogText(session_.log().timedLines()).toUtf8(), session_.language());
}
