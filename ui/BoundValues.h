#pragma once
#include <QString>
#include <functional>
#include <vector>

class QComboBox;
class QWidget;

// A window's bound values: stored values kept in step with their controls.
// take() copies every control into its value in binding order, show() copies
// every value back. A combo box gives its zero-based selection or -1; an
// integer field its decimal value; a text field its text.
class BoundValues {
public:
    void bindComboIndex(QComboBox *combo, int &value);
    void bindText(QWidget *control, QString &value); // QLineEdit or QLabel
    void bindInt(QWidget *control, int &value);      // QLineEdit holding a decimal integer

    // Returns false when a shown integer field held no decimal integer: the
    // prompt "请输入一个整数。" was shown, the focus moved there and the take
    // stopped at that field; an operation then sends nothing. A hidden integer
    // field without an integer keeps its last good value and the take goes on.
    // While a prompt is open, further takes do nothing and return false, so
    // periodic takes never stack prompts.
    bool take();
    void show();

private:
    struct Binding {
        std::function<bool()> take;
        std::function<void()> show;
    };
    std::vector<Binding> bindings_;
};

// Parses a signed decimal integer with optional blanks or tabs around it that
// fits in 32 bits; false for anything else.
bool ParseDecimalInt(const QString &text, int &value);

// The integer prompt, in Chinese in both languages.
extern const char *const kIntegerPrompt;
