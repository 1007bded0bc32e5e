#include <QApplication>

#include "shell/CKorvanDlg.h"

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvan"));
    CKorvanApp korvan;
    korvan.InitInstance();
    return 0;
}
