/*
 * Keeps one Chinese translator for the whole run and installs or removes it as the language flag
 * changes.
 */
#include "shell/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

void FollowLanguageInQtTexts(int languageFlag)
{
    static QTranslator *chinese = nullptr;
    if (languageFlag != 0) {
        if (chinese)
            QCoreApplication::removeTranslator(chinese);
        return;
    }
    if (!chinese) {
        // Created on first use and owned by the application object; later switches reuse it.
        chinese = new QTranslator(QCoreApplication::instance());
        if (!chinese->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            qWarning("Qt's Chinese translations (qtbase_zh_CN) are not installed");
    }
    QCoreApplication::installTranslator(chinese);
}
