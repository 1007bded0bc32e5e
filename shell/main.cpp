/*
 * Starts the desktop program: the arguments after the program name are parsed first, a parse error
 * ends with the usage on stderr and exit code 2, and help prints it with 0.
 */
#include <QApplication>
#include <iostream>

#include "shell/CKorvanDlg.h"
#include "shell/StartOptions.h"

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvan"));
    const StartOptions options = ParseStartOptions(QApplication::arguments().mid(1));
    if (!options.error.isEmpty()) {
        std::cerr << "korvan: " << options.error.toStdString() << '\n' << kStartUsage;
        return 2;
    }
    if (options.help) {
        std::cout << kStartUsage;
        return 0;
    }
    CKorvanApp korvan;
    korvan.InitInstance(options);
    return 0;
}
