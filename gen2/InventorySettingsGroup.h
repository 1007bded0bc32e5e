#pragma once
#include <QGroupBox>
#include <QString>
#include <optional>

#include "core/ReaderSettings.h"
#include "reader/RFID_StandardProtocol.h"

class QComboBox;
class QLineEdit;
class QSpinBox;
class ReaderSession;

// The EPC GEN2 page's group "盘存设置" / "Inventory settings": the Gen2 session,
// target, tag population, RF mode and up to two Select filters of the
// multi-tag runs. Enabled while the connected reader has such settings (it
// lists its RF modes); what Apply gave a reader is remembered under its serial
// number and given back to it at every later connection. They are read and
// written as ReaderSettings' gen2.* keys, as korvan-cli and the gateway do.
// Controls by name: gen2Session, gen2Target, gen2Population, gen2Mode, gen2Select1, gen2Select2, gen2Apply.
class InventorySettingsGroup : public QGroupBox {
public:
    InventorySettingsGroup(ReaderSession &session, QWidget *page);

    // Reads the reader's RF modes, then gives it the settings remembered for it, or shows its own.
    void readerConnected();
    void readerDisconnected();
    // The Apply button: the controls' settings to the reader, remembered for it on success.
    void apply();

private:
    void showSettings(const SettingValues &values); // the gen2.* keys
    std::optional<SettingValues> takeSettings(); // nothing, with a log line, for a malformed filter
    QString readerKey();                         // the settings' key of the connected reader, or empty

    ReaderSession &session_;
    QComboBox *sessionBox_;
    QComboBox *target_;
    QSpinBox *population_;
    QComboBox *mode_;
    QLineEdit *select_[RFID_MAX_SELECT_FILTERS];
    QString readerKey_;
};
