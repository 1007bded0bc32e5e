#pragma once
#include <QString>
#include <functional>

class QWidget;

// Questions put to the operator. Tests install answerers instead of the modal dialogs.

// A Yes/No box with No as the default button; true for Yes.
using YesNoAnswerer = std::function<bool(const QString &text)>;
bool AskYesNo(QWidget *parent, const QString &text);
void SetYesNoAnswerer(YesNoAnswerer answerer); // an empty one restores the box

// The file to save to, or an empty text when the operator cancelled.
using SaveFileAnswerer = std::function<QString(const QString &suggestedName)>;
QString AskSaveFile(QWidget *parent, const QString &suggestedName, const QString &filter);
void SetSaveFileAnswerer(SaveFileAnswerer answerer); // an empty one restores the file dialog

// The file to open, or an empty text when the operator cancelled.
using OpenFileAnswerer = std::function<QString()>;
QString AskOpenFile(QWidget *parent, const QString &filter);
void SetOpenFileAnswerer(OpenFileAnswerer answerer); // an empty one restores the file dialog

// Asks where to save (suggesting "<stem>-<date>-<time>.<extension>" in the home folder) and writes the
// bytes there; a failure is shown in a message box. Returns the path written, or empty text.
QString SaveToChosenFile(QWidget *parent, const QString &stem, const QString &extension, const QString &filter,
                         const QByteArray &bytes, int languageFlag);
