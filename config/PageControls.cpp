/*
 * Lets the settings classes use a page's controls by numeric identifier. Check boxes, radio
 * buttons and push buttons are looked up as QAbstractButton and edit fields as QLineEdit, so an
 * identifier must belong to the matching kind.
 */
#include "config/PageControls.h"

#include <QAbstractButton>
#include <QLineEdit>

#include "ui/Controls.h"
#include "ui/DialogTemplate.h"

bool IsChecked(const QWidget *page, int id) { return RequiredControl<QAbstractButton>(page, id)->isChecked(); }

void SetChecked(const QWidget *page, int id, bool checked)
{
    SetButtonChecked(RequiredControl<QAbstractButton>(page, id), checked);
}

QString TextOf(const QWidget *page, int id) { return RequiredControl<QLineEdit>(page, id)->text(); }

void SetTextOf(const QWidget *page, int id, const QString &text)
{
    RequiredControl<QLineEdit>(page, id)->setText(text);
}

QString ButtonText(const QWidget *page, int id) { return RequiredControl<QAbstractButton>(page, id)->text(); }
