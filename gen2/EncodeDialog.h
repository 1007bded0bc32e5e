#pragma once
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "gen2/EncodeForm.h"
#include "gen2/EncodeWrite.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// "Encode…" of the EPC GEN2 page: a GS1 identity from its scheme's fields
// (EncodeForm turns them into the EPC), written into the one tag in the field
// by the page's writer with the dialog's own access password (the page's
// password box may hold a kill password). The EPC or the reason it cannot be
// encoded shows as the fields change; what a Write did, a refusal or a
// failure with its reason, shows below it. After a confirmed write the
// serial counts up when "Next serial" is checked; the next serial of each
// scheme and key is remembered across restarts (EncodeSerials).
class EncodeDialog : public QDialog {
public:
    // write gets the EPC as hex and the access password, and reports what it did (logging it too).
    using Writer = std::function<EncodeWriteReport(const std::string &epcHex, const AccessPassword &password)>;

    EncodeDialog(int languageFlag, Writer write, QWidget *parent = nullptr);

    EncodeInputs inputs() const;
    void writeToTag(); // the Write button

private:
    void schemeChosen();
    void offerRememberedSerial();
    void showEncoded();
    void showOutcome(const std::vector<std::string> &lines, bool confirmed);

    int language_;
    Writer write_;
    QComboBox *scheme_;
    QLineEdit *key_, *extra_, *serial_, *password_;
    QCheckBox *nextSerial_;
    QSpinBox *filter_, *prefixLength_;
    QLabel *keyCaption_, *extraCaption_, *serialCaption_, *prefixCaption_;
    QLabel *result_, *outcome_;
};
