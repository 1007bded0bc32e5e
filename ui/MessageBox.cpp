/*
 * Passes a text to the installed presenter or, while none is set, shows it in a modal box over the
 * active window and waits for it to close.
 */
#include "ui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace {
MessagePresenter &presenter()
{
    static MessagePresenter current;
    return current;
}
} // namespace

void ShowMessage(const QString &text)
{
    if (presenter()) {
        presenter()(text);
        return;
    }
    QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Korvan"), text);
}

void SetMessagePresenter(MessagePresenter p) { presenter() = std::move(p); }
