#include "config/PageControls.h"

#include <QAbstractButton>
#include <QLineEdit>

#include "app/ui/Controls.h"
#include "app/ui/DialogTemplate.h"

namespace {
template <class T> T *existing(const QWidget *page, int id)
{
    T *control = Control<T>(page, id);
    if (!control)
        qFatal("control %d is missing from its window", id);
    return control;
}
} // namespace

bool IsChecked(const QWidget *page, int id) { return existing<QAbstractButton>(page, id)->isChecked(); }

void SetChecked(const QWidget *page, int id, bool checked) { SetButtonChecked(existing<QAbstractButton>(page, id), checked); }

QString TextOf(const QWidget *page, int id) { return existing<QLineEdit>(page, id)->text(); }

void SetTextOf(const QWidget *page, int id, const QString &text) { existing<QLineEdit>(page, id)->setText(text); }

QString ButtonText(const QWidget *page, int id) { return existing<QAbstractButton>(page, id)->text(); }
