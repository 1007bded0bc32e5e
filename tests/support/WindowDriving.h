#pragma once
// Steps that several window tests take the same way: connecting the main window
// to a reader on loopback, running an EPC GEN2 inventory, reading the tag list and
// selecting a row of it, and reaching a widget that has a name instead of a control number.
// Header-only, no test framework inside.
#include <QAbstractButton>
#include <QLineEdit>
#include <QTableWidget>

#include "shell/CKorvanDlg.h"
#include "ui/DialogTemplate.h"
#include "gen2/CEPCGEN2.h"

// Connects the main window over the network to a reader listening on 127.0.0.1:port.
inline void ConnectOnLoopback(const CKorvanDlg &window, int port)
{
    RequiredControl<QLineEdit>(&window, CKorvanDlg::kIpAddress)->setText(QStringLiteral("127.0.0.1"));
    RequiredControl<QLineEdit>(&window, CKorvanDlg::kPort)->setText(QString::number(port));
    RequiredControl<QAbstractButton>(&window, CKorvanDlg::kConnect)->click();
}

// Start, this many ticks of the inventory timer, Stop.
inline void RunInventory(CEPCGEN2 &page, int ticks)
{
    constexpr int kInventoryTimer = 1;
    RequiredControl<QAbstractButton>(&page, CEPCGEN2::kStart)->click();
    for (int tick = 0; tick < ticks; ++tick)
        page.onTimer(kInventoryTimer);
    RequiredControl<QAbstractButton>(&page, CEPCGEN2::kStop)->click();
}

// The texts of one column of the tag list, sorted: the reader's order is not the test's.
inline QStringList SortedTagListColumn(const CEPCGEN2 &page, int column)
{
    auto *list = RequiredControl<QTableWidget>(&page, CEPCGEN2::kTagList);
    QStringList texts;
    for (int row = 0; row < list->rowCount(); ++row)
        texts << list->item(row, column)->text();
    texts.sort();
    return texts;
}

// Selects the tag list's row of the EPC, as the operator's click does; false when no row shows it.
inline bool SelectRowOf(const CEPCGEN2 &page, const QString &epc)
{
    auto *list = RequiredControl<QTableWidget>(&page, CEPCGEN2::kTagList);
    const QList<QTableWidgetItem *> found = list->findItems(epc, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    list->selectRow(found.first()->row());
    return true;
}

// A widget of class T that the window's code names (objectName), or a fatal test failure.
template <class T> T *NamedWidget(const QWidget &window, const char *name)
{
    T *widget = window.findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("widget %s missing", name);
    return widget;
}
