#pragma once
#include <QHostAddress>
#include <QWidget>

#include "app/ui/DialogTemplate.h"

// Where discovery requests go and replies arrive; tests use loopback.
struct ScanEndpoints {
    QHostAddress requestAddress = QHostAddress(QHostAddress::Broadcast);
    quint16 requestPort = 12345;
    quint16 replyPort = 12346;
};

// The Scan page (template 156): finds readers on the local network.
class CScanDlg : public QWidget {
    Q_OBJECT
public:
    explicit CScanDlg(QWidget *parent = nullptr, ScanEndpoints endpoints = {});

signals:
    // A reader picked by double-click: its IP address and TCP port texts.
    void readerSelected(const QString &ipAddress, const QString &port);

private:
    DialogTemplate template_;
    ScanEndpoints endpoints_;
};
