/*
 * Puts yes/no and file questions to the operator. Each kind has a replaceable answerer held in a
 * function-local static, and the Qt dialog runs only while that answerer is empty.
 * SaveToChosenFile() builds on the save question: it forms a name, asks for the path and writes
 * the bytes.
 */
#include "ui/Questions.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>

#include "core/Language.h"
#include "ui/MessageBox.h"

namespace {
YesNoAnswerer &yesNoAnswerer()
{
    static YesNoAnswerer answerer;
    return answerer;
}

SaveFileAnswerer &saveFileAnswerer()
{
    static SaveFileAnswerer answerer;
    return answerer;
}

OpenFileAnswerer &openFileAnswerer()
{
    static OpenFileAnswerer answerer;
    return answerer;
}
} // namespace

bool AskYesNo(QWidget *parent, const QString &text)
{
    if (yesNoAnswerer())
        return yesNoAnswerer()(text);
    return QMessageBox::question(parent, QStringLiteral("Korvan"), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void SetYesNoAnswerer(YesNoAnswerer answerer) { yesNoAnswerer() = std::move(answerer); }

QString AskSaveFile(QWidget *parent, const QString &suggestedName, const QString &filter)
{
    // The answerer receives the bare name, without the home folder or the filter.
    if (saveFileAnswerer())
        return saveFileAnswerer()(suggestedName);
    return QFileDialog::getSaveFileName(parent, QString(), QDir::home().filePath(suggestedName), filter);
}

void SetSaveFileAnswerer(SaveFileAnswerer answerer) { saveFileAnswerer() = std::move(answerer); }

QString AskOpenFile(QWidget *parent, const QString &filter)
{
    if (openFileAnswerer())
        return openFileAnswerer()();
    return QFileDialog::getOpenFileName(parent, QString(), QDir::homePath(), filter);
}

void SetOpenFileAnswerer(OpenFileAnswerer answerer) { openFileAnswerer() = std::move(answerer); }

QString SaveToChosenFile(QWidget *parent, const QString &stem, const QString &extension, const QString &filter,
                         const QByteArray &bytes, int languageFlag)
{
    // One arg() call fills all three places in a single pass, so a stem that contains "%2" itself
    // stays intact.
    const QString suggested =
        QStringLiteral("%1-%2.%3")
            .arg(stem, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")), extension);
    const QString path = AskSaveFile(parent, suggested, filter);
    // Cancelling shows no message, yet returns the same empty text as a failed write.
    if (path.isEmpty())
        return {};
    QSaveFile file(path);
    // QSaveFile replaces the target only in commit(), so a failed or short write leaves an
    // existing file as it was.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return path;
    ShowMessage(QString::fromStdString(MessagePair{"无法写入文件: ", "Cannot write the file: "}.pick(languageFlag)) + path);
    return {};
}
