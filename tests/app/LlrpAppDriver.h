#pragma once
// What both LLRP end-to-end tests of the main window do as an operator would:
// connect to a reader on loopback and run inventories on the EPC GEN2 page.
#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "app/CKorvanDlg.h"
#include "gen2/CEPCGEN2.h"

inline void connectOnLoopback(CKorvanDlg &window, int port)
{
    Control<QLineEdit>(&window, 1231)->setText(QStringLiteral("127.0.0.1"));
    Control<QLineEdit>(&window, 1004)->setText(QString::number(port));
    Control<QPushButton>(&window, 1014)->click();
}

// Starts the page's run, lets it make `cycles` inventory cycles and stops it.
inline void runInventory(CEPCGEN2 &page, int cycles)
{
    Control<QAbstractButton>(&page, CEPCGEN2::kStart)->click();
    for (int cycle = 0; cycle < cycles; ++cycle)
        page.onTimer(1);
    Control<QAbstractButton>(&page, CEPCGEN2::kStop)->click();
}

// The texts of one column of the page's tag list, sorted.
inline QStringList sortedColumn(const CEPCGEN2 &page, int column)
{
    auto *list = Control<QTableWidget>(&page, CEPCGEN2::kTagList);
    QStringList texts;
    for (int row = 0; row < list->rowCount(); ++row)
        texts << list->item(row, column)->text();
    texts.sort();
    return texts;
}
