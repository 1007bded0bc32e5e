#pragma once
#include <QHostAddress>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "ui/DialogTemplate.h"
#include "ui/WindowTimers.h"
#include "core/ReaderRecordTable.h"

class QTableWidget;
class QUdpSocket;

// Where discovery requests go and replies arrive; tests use loopback.
struct ScanEndpoints {
    QHostAddress requestAddress = QHostAddress(QHostAddress::Broadcast);
    quint16 requestPort = 12345;
    quint16 replyPort = 12346;
};

// The Scan page (template 156): finds readers on the local network. While a
// scan runs it sends the discovery request every five seconds and lists the
// readers that answered one of the last three requests.
class CScanDlg : public QWidget {
    Q_OBJECT
public:
    enum ControlId : int { kReaderList = 1010, kStartStop = 1013 };
    static constexpr int kRequestTimer = 101;

    explicit CScanDlg(QWidget *parent = nullptr, ScanEndpoints endpoints = {}, int languageFlag = 0);
    ~CScanDlg() override;

    // Button kStartStop: starts a scan when stopped, stops it when running.
    void OnStartStop();
    void onTimer(int id);

    bool running() const { return running_; }
    std::uint32_t requestCounter() const { return requestCounter_; }
    const ReaderRecordTable &records() const { return records_; }
    WindowTimers &timers() { return timers_; }

signals:
    // A reader picked by double-click: its IP address and TCP port texts.
    void readerSelected(const QString &ipAddress, const QString &port);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void startScan();
    void stopScan();
    bool openSockets();
    void closeSockets();
    void sendRequest();
    void receiveReplies();
    void refreshList();
    void selectRow(int row);
    QTableWidget *list() const;

    DialogTemplate template_;
    ScanEndpoints endpoints_;
    WindowTimers timers_;
    ReaderRecordTable records_;
    std::unique_ptr<QUdpSocket> receiveSocket_;
    std::unique_ptr<QUdpSocket> sendSocket_;
    std::uint32_t requestCounter_ = 0;
    bool running_ = false;
};
