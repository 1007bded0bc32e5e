#pragma once
#include <QDialog>
#include <functional>
#include <string>

#include "gen2/EncodeForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// "Encode…" of the EPC GEN2 page: a GS1 identity from its scheme's fields
// (EncodeForm turns them into the EPC), written into the one tag in the field
// by the page's writer. The EPC or the reason it cannot be encoded shows as
// the fields change; after a confirmed write the serial counts up when
// "Next serial" is checked.
class EncodeDialog : public QDialog {
public:
    // write gets the EPC as hex and tells whether it was written and read back the same.
    using Writer = std::function<bool(const std::string &epcHex)>;

    EncodeDialog(int languageFlag, Writer write, QWidget *parent = nullptr);

    EncodeInputs inputs() const;
    void writeToTag(); // the Write button

private:
    void schemeChosen();
    void showEncoded();

    int language_;
    Writer write_;
    QComboBox *scheme_;
    QLineEdit *key_, *extra_, *serial_;
    QCheckBox *nextSerial_;
    QSpinBox *filter_, *prefixLength_;
    QLabel *keyCaption_, *extraCaption_, *serialCaption_, *prefixCaption_;
    QLabel *result_;
};
