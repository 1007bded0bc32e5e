#pragma once
// Helpers for tests that run the Scan page against responders on loopback.
#include <QHostAddress>
#include <QStringList>
#include <QTableWidget>
#include <QTest>
#include <QUdpSocket>
#include <vector>

#include "ui/DialogTemplate.h"
#include "discovery/CScanDlg.h"

// A UDP port that nothing on loopback holds right now.
inline quint16 FreeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress);
    return probe.localPort();
}

// Endpoints that keep the page on loopback: requests to requestPort of 127.0.0.1.
inline ScanEndpoints LoopbackEndpoints(quint16 requestPort)
{
    ScanEndpoints endpoints;
    endpoints.requestAddress = QHostAddress(QHostAddress::LocalHost);
    endpoints.requestPort = requestPort;
    endpoints.replyPort = FreeUdpPort();
    return endpoints;
}

inline QTableWidget *ReaderList(const CScanDlg &page)
{
    return RequiredControl<QTableWidget>(&page, CScanDlg::kReaderList);
}

// Every row of the reader list, as its four cell texts.
inline std::vector<QStringList> ListedRows(const CScanDlg &page)
{
    const QTableWidget *list = ReaderList(page);
    std::vector<QStringList> rows;
    for (int r = 0; r < list->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << (list->item(r, c) ? list->item(r, c)->text() : QString());
        rows.push_back(cells);
    }
    return rows;
}

inline bool WaitForRows(const CScanDlg &page, const std::vector<QStringList> &expected, int timeoutMs = 5000)
{
    return QTest::qWaitFor([&] { return ListedRows(page) == expected; }, timeoutMs);
}
