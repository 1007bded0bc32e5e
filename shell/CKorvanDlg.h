#pragma once
#include <QDialog>
#include <optional>
#include <string>

#include "core/ReaderSession.h"
#include "ui/BoundValues.h"
#include "ui/DialogTemplate.h"
#include "ui/WindowTimers.h"

class CSystemConfig;
class CEPCGEN2;
class CScanDlg;
class CStatistics;
struct ScanEndpoints;
struct ConnectionChoice;
struct StartOptions;
enum class LinkState;

// The main window (template 102): connection controls, system log, the
// three-page tab control and the reader's version and serial number.
class CKorvanDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        kNetworkRadio = 1229,
        kSerialRadio = 1230,
        kIpLabel = 1189,
        kIpAddress = 1231,
        kPortLabel = 1190,
        kPort = 1004,
        kSerialLabel = 1186,
        kSerialList = 1232,
        kBaudLabel = 1187,
        kBaudList = 1233,
        kConnect = 1014,
        kDisconnect = 1234,
        kLogGroup = 1184,
        kLog = 1139,
        kClear = 1145,
        kTabs = 1012,
        kVersion = 1228,
        kSerialNumber = 1227
    };

    explicit CKorvanDlg(QWidget *parent = nullptr);
    explicit CKorvanDlg(const ScanEndpoints &scanEndpoints, QWidget *parent = nullptr);
    // languageFlag: the language of this run instead of Language.dat's (korvan --language).
    CKorvanDlg(std::optional<int> languageFlag, const ScanEndpoints &scanEndpoints, QWidget *parent = nullptr);
    ~CKorvanDlg() override;

    // Connects to the reader the connection fields name.
    void ConnectReader();
    // Fills in the connection fields with the choice and connects to its address, else to the fields' one
    // (korvan --connect).
    void ConnectTo(const ConnectionChoice &choice);
    void DisconnectReader();
    void QueryFirmwareVersion(int readerAddress);
    void QueryReaderSerialNumber(int readerAddress);

    // A reader picked on the Scan page: fills the IP address and port fields.
    void OnReaderSelected(const QString &ipAddress, const QString &port);

    CSystemConfig *systemConfigPage() const { return systemConfig_; }
    CEPCGEN2 *epcGen2Page() const { return epcGen2_; }
    CScanDlg *scanPage() const { return scan_; }
    CStatistics *statisticsPage() const { return statistics_; }
    ReaderSession &session() { return session_; }
    WindowTimers &timers() { return timers_; }
    void onTimer(int id);
    // Once the window manager has framed the shown window, its frame is fitted to the screen's available
    // geometry (FramedWindowFit): korvan's own window; tests place theirs as they need.
    void fitFrameWhenShown() { frameFitPending_ = true; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    void initialise(const ScanEndpoints &scanEndpoints);
    void showNetworkControls(bool network);
    void fitFrameToScreen();
    std::optional<std::string> fieldsAddress() const;
    void openAddress(const std::optional<std::string> &address);
    int closeSelected();
    bool networkSelected() const;

    // Beyond the dialog itself (CKorvanDlgTools.cpp).
    void addStatisticsTab();
    void applyLastConnection();
    void applyConnectionChoice(const ConnectionChoice &choice);
    void rememberConnection() const;
    void showLinkState();
    void saveLog();
    void onConnectionLost();
    void forgetConnection();

    ReaderSession session_;
    DialogTemplate template_;
    WindowTimers timers_;
    BoundValues bound_;
    int port_ = 0;
    QString ipAddress_;
    int serialPortIndex_ = -1;
    int baudIndex_ = -1;
    bool llrp_ = false; // the open connection speaks LLRP (known from the version query on)
    bool frameFitPending_ = false;
    CSystemConfig *systemConfig_ = nullptr;
    CEPCGEN2 *epcGen2_ = nullptr;
    CScanDlg *scan_ = nullptr;
    CStatistics *statistics_ = nullptr;
};

// The application object: runs the main window modally, then ends.
class CKorvanApp {
public:
    bool InitInstance(const StartOptions &options);
};
