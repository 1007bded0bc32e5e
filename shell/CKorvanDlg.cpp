/*
 * Runs the main window of a desktop program for RFID readers: it opens one connection at a time,
 * over network or serial port, and hosts the pages that work on it. The session is the shared
 * state, as window and pages send their commands through it and write to its log. A connect goes
 * from the input fields to an address, to the session, then to the queries for version and serial
 * number; a disconnect undoes the same display state. A timer watches for a pending reader reset
 * while connected. The pages must be gone before the session is.
 */
#include "shell/CKorvanDlg.h"

#include <QComboBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include "core/FirmwareVersion.h"
#include "core/HexText.h"
#include "core/Language.h"
#include "shell/ConnectionSettings.h"
#include "shell/QtTranslations.h"
#include "shell/SerialPorts.h"
#include "shell/StartOptions.h"
#include "shell/WindowFit.h"
#include "ui/Controls.h"
#include "ui/LogView.h"
#include "config/CSystemConfig.h"
#include "discovery/CScanDlg.h"
#include "gen2/CEPCGEN2.h"
#include "gen2/InventorySettingsGroup.h"

namespace {
constexpr int kResetWatchTimer = 1;
// A pending reset is noticed at the next tick, so up to half a second after it was flagged.
constexpr int kResetWatchPeriodMs = 500;
constexpr int kDefaultBaudIndex = 9; // "115200"
constexpr int kDefaultPort = 100;
} // namespace

CKorvanDlg::CKorvanDlg(QWidget *parent) : CKorvanDlg(ScanEndpoints{}, parent) {}

// Passes no language flag, so the language comes from the file that the constructor below reads.
CKorvanDlg::CKorvanDlg(const ScanEndpoints &scanEndpoints, QWidget *parent)
    : CKorvanDlg(std::nullopt, scanEndpoints, parent)
{
}

// A given flag wins over the file, although the file is read in either case, since value_or
// evaluates its argument first. The members are set up before initialise, which needs the
// session's language and the loaded template.
CKorvanDlg::CKorvanDlg(std::optional<int> languageFlag, const ScanEndpoints &scanEndpoints, QWidget *parent)
    : QDialog(parent), session_(languageFlag.value_or(ReadLanguageFile("./Language.dat", 0))),
      template_(DialogTemplate::load(102)), timers_([this](int id) { onTimer(id); }, this)
{
    initialise(scanEndpoints);
}

// Left to Qt, the pages would be deleted by the base class destructor, after the member session_
// is gone. The log view and both listeners are detached as well, because they refer to this
// window.
CKorvanDlg::~CKorvanDlg()
{
    // The pages serve the session: they go first, while it still exists.
    delete Control<QTabWidget>(this, kTabs);
    ShowLogIn(session_.log(), nullptr);
    session_.responsiveness().setChangeListener({});
    session_.setConnectionLostListener({});
}

void CKorvanDlg::initialise(const ScanEndpoints &scanEndpoints)
{
    // Has to come first: the Control lookups below find only widgets that the template has built.
    template_.build(this);
    setWindowTitle(template_.title());
    setMinimumSize(template_.size()); // the template's size; larger windows grow the lists
    // Every column of the tag list shows on a 1280×800 screen; a smaller screen gets the minimum.
    resize(QSize(1280, 800).boundedTo(screen()->availableGeometry().size()).expandedTo(minimumSize()));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setWindowIcon(QIcon(QStringLiteral(":/images/128.png")));

    FollowLanguageInQtTexts(session_.language());
    template_.applyCaptions(this, session_.language());

    ShowLogIn(session_.log(), Control<QListWidget>(this, kLog));
    auto *serialList = Control<QComboBox>(this, kSerialList);
    for (const std::string &port : EnumerateSerialPorts())
        serialList->addItem(QString::fromStdString(port));
    // Qt makes the first item added to an empty combo box the current one. Clearing that keeps a
    // serial port from being chosen without the operator; fieldsAddress treats index -1 as
    // incomplete.
    serialList->setCurrentIndex(-1);

    bound_.bindComboIndex(serialList, serialPortIndex_);
    bound_.bindComboIndex(Control<QComboBox>(this, kBaudList), baudIndex_);
    bound_.bindText(Control<QLineEdit>(this, kIpAddress), ipAddress_);
    bound_.bindInt(Control<QLineEdit>(this, kPort), port_);

    auto *networkRadio = Control<QRadioButton>(this, kNetworkRadio);
    auto *serialRadio = Control<QRadioButton>(this, kSerialRadio);
    SetButtonChecked(networkRadio, true);
    Control<QPushButton>(this, kConnect)->setEnabled(true);
    Control<QPushButton>(this, kDisconnect)->setEnabled(false);
    // These set the bound variables, not the widgets; the fields show them after bound_.show() at
    // the end.
    baudIndex_ = kDefaultBaudIndex;
    ipAddress_ = QStringLiteral("192.168.1.200");
    port_ = kDefaultPort;
    // Called by hand, because checking the radio button in code does not emit clicked, and the
    // handlers are connected only further down.
    showNetworkControls(true);
    applyLastConnection();
    showLinkState();
    session_.responsiveness().setChangeListener([this] { showLinkState(); });
    // Told from within the failing call: the page that made it finishes first.
    session_.setConnectionLostListener(
        [this] { QMetaObject::invokeMethod(this, &CKorvanDlg::onConnectionLost, Qt::QueuedConnection); });

    connect(networkRadio, &QRadioButton::clicked, this, [this] { showNetworkControls(true); });
    connect(serialRadio, &QRadioButton::clicked, this, [this] { showNetworkControls(false); });
    connect(Control<QPushButton>(this, kConnect), &QPushButton::clicked, this, &CKorvanDlg::ConnectReader);
    connect(Control<QPushButton>(this, kDisconnect), &QPushButton::clicked, this, &CKorvanDlg::DisconnectReader);
    connect(Control<QPushButton>(this, kClear), &QPushButton::clicked, this, [this] { session_.log().clear(); });
    connect(findChild<QPushButton *>(QStringLiteral("logSave")), &QPushButton::clicked, this, &CKorvanDlg::saveLog);

    auto *tabs = Control<QTabWidget>(this, kTabs);
    // The pages are children of the tab control, so deleting that in the destructor deletes them
    // too.
    systemConfig_ = new CSystemConfig(session_, tabs);
    epcGen2_ = new CEPCGEN2(session_, tabs);
    scan_ = new CScanDlg(tabs, scanEndpoints, session_.language());
    // Language 0 is Chinese; any other value gets the English captions.
    const bool chinese = session_.language() == 0;
    tabs->addTab(systemConfig_, chinese ? QStringLiteral("系统配置") : QStringLiteral("System Config"));
    tabs->addTab(epcGen2_, QStringLiteral("EPC GEN2"));
    tabs->addTab(scan_, chinese ? QStringLiteral("扫描") : QStringLiteral("Scan"));
    addStatisticsTab();
    tabs->setCurrentIndex(0);
    connect(scan_, &CScanDlg::readerSelected, this, &CKorvanDlg::OnReaderSelected);
    tabs->setStyleSheet(QStringLiteral( // tabs drawn as buttons
        "QTabBar::tab { padding: 4px 16px; margin: 2px 3px 4px 0; border: 1px solid #8c8c8c; border-radius: 3px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fbfbfb, stop:1 #e2e2e2); }"
        "QTabBar::tab:selected { background: #cfd8e3; border-color: #5b7a9d; }"
        "QTabWidget::pane { border: 1px solid #b4b4b4; top: -1px; }"));

    // The window has no default button: Enter in a field must not connect or run anything.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);

    bound_.show();
}

bool CKorvanDlg::networkSelected() const { return Control<QRadioButton>(this, kNetworkRadio)->isChecked(); }

void CKorvanDlg::showNetworkControls(bool network)
{
    ShowControls(this, {kIpLabel, kPortLabel, kIpAddress, kPort}, network);
    ShowControls(this, {kSerialLabel, kBaudLabel, kSerialList, kBaudList}, !network);
}

// The reader the connection fields name; nothing while they are incomplete.
std::optional<std::string> CKorvanDlg::fieldsAddress() const
{
    if (!networkSelected()) {
        auto *serialList = Control<QComboBox>(this, kSerialList);
        auto *baudList = Control<QComboBox>(this, kBaudList);
        // Index -1 means that nothing is chosen. Without this test an empty port name would go
        // into the address.
        if (serialList->currentIndex() < 0 || baudList->currentIndex() < 0)
            return std::nullopt;
        return SerialFieldsAddress(serialList->currentText(), baudList->currentText().toInt());
    }
    const QString host = Control<QLineEdit>(this, kIpAddress)->text();
    if (host.isEmpty() || port_ == 0)
        return std::nullopt;
    return NetworkFieldsAddress(host, port_);
}

void CKorvanDlg::ConnectReader()
{
    // Must precede fieldsAddress, which takes the host from the widget but the port from port_;
    // without it a port just typed would be missed.
    bound_.take();
    openAddress(fieldsAddress());
}

void CKorvanDlg::openAddress(const std::optional<std::string> &address)
{
    // An incomplete address does not reach the session. It still gets an error code, so the
    // message below tests for the missing address first and only then for a failed open.
    const int result = address ? session_.open(*address) : RFID_ERR_ARGUMENT;
    static const MessagePair incomplete{"连接参数不完整!", "Connect parameter incomplete!"};
    static const MessagePair failed{"连接失败!", "Connect fail!"};
    static const MessagePair succeeded{"连接成功!", "Connect success!"};
    session_.log().append(!address ? incomplete : result != RFID_OK ? failed : succeeded);
    epcGen2_->showConnection(); // a failed open has closed the connection that was open
    if (result != RFID_OK)
        return;

    Control<QPushButton>(this, kConnect)->setEnabled(false);
    Control<QPushButton>(this, kDisconnect)->setEnabled(true);
    rememberConnection();
    showLinkState();
    // The two queries only fill in labels and the log: if either fails, the connection stays open
    // and the rest still runs.
    QueryFirmwareVersion(kReaderAddress);
    timers_.set(kResetWatchTimer, kResetWatchPeriodMs);
    QueryReaderSerialNumber(kReaderAddress);
    epcGen2_->inventorySettings().readerConnected();
}

// Returns 0 for closed, -1 for a failed close and -2 when the selected link type has no handle.
// Example: with a network connection open and the serial button checked, serialHandle is 0, so the
// answer is -2 and the connection stays open.
int CKorvanDlg::closeSelected()
{
    // Disconnect closes a connection of the link type selected only, as it always has.
    const ReaderConnection &connection = session_.connection();
    if ((networkSelected() ? connection.socketHandle : connection.serialHandle) == 0)
        return -2;
    return session_.close() == RFID_OK ? 0 : -1;
}

void CKorvanDlg::DisconnectReader()
{
    const int result = closeSelected();
    if (result == 0) {
        epcGen2_->stopRun(); // a run must not go on silently without its reader
        epcGen2_->inventorySettings().readerDisconnected();
    }
    static const MessagePair nothingOpen{"关闭句柄无效!", "Handle unavailable!"};
    static const MessagePair failed{"关闭失败!", "Close fail!"};
    static const MessagePair succeeded{"关闭成功!", "Close success!"};
    session_.log().append(result == -2 ? nothingOpen : result == -1 ? failed : succeeded);
    // After a failed close the buttons and labels stay as they are, so that Disconnect can be
    // tried again.
    if (result != 0)
        return;
    forgetConnection();
}

// Resets the display only. It closes nothing, so the connection has to be dealt with before this
// is called.
void CKorvanDlg::forgetConnection()
{
    Control<QPushButton>(this, kConnect)->setEnabled(true);
    Control<QPushButton>(this, kDisconnect)->setEnabled(false);
    llrp_ = false;
    // The version and serial were the reader's: without a connection they name nothing.
    Control<QLabel>(this, kVersion)->clear();
    Control<QLabel>(this, kSerialNumber)->clear();
    showLinkState();
    epcGen2_->showConnection();
}

void CKorvanDlg::QueryFirmwareVersion(int readerAddress)
{
    unsigned char major = 0, minor = 0;
    const ReaderHandles h = session_.handles();
    if (session_.library().Config_GetLocatorVersion(h.serial, h.socket, &major, &minor, readerAddress) != 0) {
        session_.log().append(MessagePair{"获取版本号失败!", "Get version fail!"});
        return;
    }
    const std::string version = FirmwareVersionText(major, minor, FirmwareVersionStyle::Window);
    session_.log().append(session_.text({"读写器固件版本号为: ", "Reader firmware version: "}) + version);
    // The label names the protocol when it is not our own, e.g. "V05.12 LLRP".
    int protocol = RFID_PROTOCOL_KORVAN;
    // If the protocol query fails, the test stops there and the label shows the version alone.
    const bool llrp =
        session_.library().RFID_GetProtocol(h.serial, h.socket, &protocol) == 0 && protocol == RFID_PROTOCOL_LLRP;
    Control<QLabel>(this, kVersion)->setText(QString::fromStdString(version) + (llrp ? " LLRP" : ""));
    llrp_ = llrp;
    showLinkState();
}

// Reads six bytes from parameter address 16 and shows them as hex. The fields are taken before and
// shown after, so that show does not put old values over text the operator has just typed.
void CKorvanDlg::QueryReaderSerialNumber(int readerAddress)
{
    bound_.take();
    unsigned char buffer[1024] = {};
    const ReaderHandles h = session_.handles();
    constexpr int kSerialNumberAddress = 16, kSerialNumberLength = 6;
    if (session_.library().Parameter_GetReader(h.serial, h.socket, kSerialNumberAddress, kSerialNumberLength, buffer,
                                            readerAddress) == 0) {
        Control<QLabel>(this, kSerialNumber)->setText(QString::fromStdString(BytesToHex(buffer, kSerialNumberLength)));
        session_.log().append(MessagePair{"查询读写器序列号成功!", "Reader serial No query success!"});
    } else {
        session_.log().append(MessagePair{"查询读写器序列号失败!", "Reader serial No query fail!"});
    }
    bound_.show();
}

// Every tick refreshes the link display; only a pending reset goes further. The timer is then
// stopped and the flag cleared, and the next successful connect starts the watch again.
void CKorvanDlg::onTimer(int id)
{
    showLinkState();
    if (id != kResetWatchTimer || session_.connection().resetPending != 1)
        return;
    DisconnectReader();
    timers_.kill(kResetWatchTimer);
    session_.connection().resetPending = 0;
}

void CKorvanDlg::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the window from its own controls only, not from a control of a page.
    // The tab control's bar is part of the tab control, one of the window's own.
    QWidget *focus = focusWidget();
    const bool ownControl =
        focus && (focus->parentWidget() == this || focus == Control<QTabWidget>(this, kTabs)->tabBar());
    // QDialog closes on Escape, so the key is accepted here and not passed on. When no widget has
    // the focus, it goes through and closes the window.
    if (event->key() == Qt::Key_Escape && focus && !ownControl) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CKorvanDlg::event(QEvent *event)
{
    // The base class handles the event first, so that the geometry read afterwards is the new one.
    const bool handled = QDialog::event(event);
    const QEvent::Type type = event->type();
    if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowActivate)
        fitFrameToScreen();
    return handled;
}

void CKorvanDlg::fitFrameToScreen()
{
    // The window manager adds its frame after the window is shown: the title bar of a window as large as
    // the screen would push the bottom status line off it. Once, so that the operator may move it later.
    if (!frameFitPending_ || !isVisible() || frameGeometry() == geometry())
        return;
    // Cleared before setGeometry, whose move and resize events lead back into this function; the
    // flag ends that second visit at once. Equal frame and window geometry means that the frame
    // has not been added yet, so the fit stays pending.
    frameFitPending_ = false;
    const QRect fitted = FramedWindowFit(screen()->availableGeometry(), frameGeometry(), geometry(), minimumSize());
    if (fitted != geometry())
        setGeometry(fitted);
}

// Fills in the two fields and opens nothing; port_ follows when ConnectReader takes the fields.
void CKorvanDlg::OnReaderSelected(const QString &ipAddress, const QString &port)
{
    Control<QLineEdit>(this, kIpAddress)->setText(ipAddress);
    Control<QLineEdit>(this, kPort)->setText(port);
}

bool CKorvanApp::InitInstance(const StartOptions &options)
{
    CKorvanDlg dialog(options.language, ScanEndpoints{});
    dialog.fitFrameWhenShown();
    // A zero timer fires once exec has its event loop running. The dialog is the context object,
    // so the call is dropped if the dialog is gone by then.
    if (options.connect) // once the window is shown: a connect may take up to its time-out
        QTimer::singleShot(0, &dialog, [&dialog, choice = *options.connect] { dialog.ConnectTo(choice); });
    dialog.exec();
    // exec returns only after the window is closed, so there is nothing left to run.
    return false;
}
