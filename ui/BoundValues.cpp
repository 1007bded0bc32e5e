/*
 * Keeps a window's variables and its controls in step through a list of paired closures, one
 * copying from the control and one back to it. The bind methods add pairs, take() runs the first
 * half until one reports failure, and show() runs the second half. Integer fields go through
 * ParseDecimalInt and may open a prompt, during which a file-wide flag turns away further takes.
 */
#include "ui/BoundValues.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "ui/MessageBox.h"

const char *const kIntegerPrompt = "请输入一个整数。";

namespace {
// Shared by all BoundValues objects, because the message box can run the event loop and let a
// timer in another window start a take.
bool promptOpen = false;

QString textOf(QWidget *control)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    if (auto *label = qobject_cast<QLabel *>(control))
        return label->text();
    return {};
}

// Hidden by itself or with a part of its window, such as a page behind another tab: the operator
// can neither see nor correct it.
bool hiddenInItsWindow(const QWidget *control)
{
    // Stops at the window itself, so a window that is not shown does not make its fields count as
    // hidden.
    for (const QWidget *widget = control; widget && !widget->isWindow(); widget = widget->parentWidget())
        if (widget->isHidden())
            return true;
    return false;
}

void setTextOf(QWidget *control, const QString &text)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(control))
        label->setText(text);
}
} // namespace

bool ParseDecimalInt(const QString &text, int &value)
{
    QString trimmed = text;
    // Only blanks and tabs are stripped; a line break stays and makes the text fail.
    while (!trimmed.isEmpty() && (trimmed.front() == ' ' || trimmed.front() == '\t'))
        trimmed.remove(0, 1);
    while (!trimmed.isEmpty() && (trimmed.back() == ' ' || trimmed.back() == '\t'))
        trimmed.chop(1);
    if (trimmed.isEmpty())
        return false;
    int start = (trimmed.front() == '+' || trimmed.front() == '-') ? 1 : 0;
    if (start == trimmed.size())
        return false;
    // With nothing but digits left after the sign, toInt only has to judge the range: 2147483648
    // passes here and fails there.
    for (int i = start; i < trimmed.size(); ++i)
        if (trimmed[i] < '0' || trimmed[i] > '9')
            return false;
    bool ok = false;
    const int parsed = trimmed.toInt(&ok, 10);
    if (!ok)
        return false;
    value = parsed;
    return true;
}

void BoundValues::bindComboIndex(QComboBox *combo, int &value)
{
    // The closures keep the control pointer and a reference to the value, so both must outlive any
    // later take() or show().
    bindings_.push_back(
        {[combo, &value] {
             value = combo->currentIndex();
             return true;
         },
         [combo, &value] { combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : -1); }});
}

void BoundValues::bindText(QWidget *control, QString &value)
{
    bindings_.push_back({[control, &value] {
                             value = textOf(control);
                             return true;
                         },
                         [control, &value] { setTextOf(control, value); }});
}

void BoundValues::bindInt(QWidget *control, int &value)
{
    bindings_.push_back({[control, &value] {
                             // Parsing comes first, so a hidden field that holds an integer is
                             // still taken; a failed parse leaves the value alone.
                             if (ParseDecimalInt(textOf(control), value) || hiddenInItsWindow(control))
                                 return true; // a hidden field keeps its last good value
                             promptOpen = true;
                             ShowMessage(QString::fromUtf8(kIntegerPrompt));
                             promptOpen = false;
                             control->setFocus();
                             return false;
                         },
                         [control, &value] { setTextOf(control, QString::number(value)); }});
}

bool BoundValues::take()
{
    if (promptOpen)
        return false;
    // Values bound before the failing field have already been changed when this returns false.
    for (const Binding &binding : bindings_)
        if (!binding.take())
            return false;
    return true;
}

void BoundValues::show()
{
    for (const Binding &binding : bindings_)
        binding.show();
}
