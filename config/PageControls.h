#pragma once
#include <QString>

class QWidget;

// Reading and setting a page's controls by identifier (the control must exist).
bool IsChecked(const QWidget *page, int id);                // check box or radio button
void SetChecked(const QWidget *page, int id, bool checked); // clears also inside a radio group
QString TextOf(const QWidget *page, int id);                // edit field
void SetTextOf(const QWidget *page, int id, const QString &text);
QString ButtonText(const QWidget *page, int id); // push button caption
