/*
 * Starts the program, building QApplication before korvan because Qt widgets need it first.
 */
#include <QApplication>

#include "app/CKorvanDlg.h"

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvan"));
    CKorvanApp korvan;
    korvan.InitInstance();
    return 0;
}
