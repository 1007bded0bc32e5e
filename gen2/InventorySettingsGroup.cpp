/*
 * Shows and applies a reader's Gen2 inventory settings, and keeps them in QSettings under the
 * reader's serial number. On connection the RF modes are listed first, then remembered settings
 * are sent to the reader, or its own are read when none are stored. Settings travel as
 * SettingValues between reader and controls, while RFID_InventorySettings is the form used to
 * collect the controls and to fill or read the store. An empty readerKey_ stands for a reader that
 * cannot be identified: its settings can be applied but are not remembered.
 */
#include "gen2/InventorySettingsGroup.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <climits>
#include <optional>
#include <vector>

#include "core/DecimalText.h"
#include "core/InventorySettingsText.h"
#include "core/ParameterAccess.h"
#include "core/ParameterBlock.h"
#include "core/ReaderFailure.h"
#include "core/ReaderSession.h"
#include "core/ReaderSettings.h"
#include "core/RfModes.h"

namespace PB = ParameterBlock;

namespace {
const MessagePair kBadFilter{"过滤条件格式为 存储区:起始位:十六进制掩码[:动作]，例如 epc:32:3034",
                             "A filter is BANK:BITPTR:HEXMASK[:ACTION], for example epc:32:3034"};

// The reader's settings in the store: session, target, population, mode and the filters as text.
void remember(const QString &key, const SettingValues &values)
{
    const RFID_InventorySettings settings = Gen2SettingsOf(values);
    QSettings settingsStore(QStringLiteral("Korvan"), QStringLiteral("Korvan"));
    settingsStore.beginGroup(key);
    settingsStore.setValue(QStringLiteral("session"), settings.session);
    settingsStore.setValue(QStringLiteral("target"), settings.target);
    settingsStore.setValue(QStringLiteral("population"), settings.population);
    settingsStore.setValue(QStringLiteral("mode"), settings.rfMode);
    QStringList filters;
    // Only the filters in use are stored, as text that ParseSelectFilter reads back in
    // remembered().
    for (int i = 0; i < settings.filterCount; ++i)
        filters << QString::fromStdString(SelectFilterText(settings.filters[i]));
    settingsStore.setValue(QStringLiteral("filters"), filters);
}

std::optional<SettingValues> remembered(const QString &key)
{
    QSettings settingsStore(QStringLiteral("Korvan"), QStringLiteral("Korvan"));
    settingsStore.beginGroup(key);
    // remember() writes this entry every time, so its absence means nothing was stored for this
    // reader.
    if (!settingsStore.contains(QStringLiteral("session")))
        return std::nullopt;
    RFID_InventorySettings settings{};
    settings.session = settingsStore.value(QStringLiteral("session")).toInt();
    settings.target = settingsStore.value(QStringLiteral("target")).toInt();
    settings.population = settingsStore.value(QStringLiteral("population")).toInt();
    settings.rfMode = settingsStore.value(QStringLiteral("mode")).toInt();
    for (const QString &text : settingsStore.value(QStringLiteral("filters")).toStringList()) {
        const auto filter = ParseSelectFilter(text.toStdString());
        // An entry that does not parse is dropped, and the count is tested before the index is
        // used, so an overlong list cannot run past the array.
        if (filter && settings.filterCount < RFID_MAX_SELECT_FILTERS)
            settings.filters[settings.filterCount++] = *filter;
    }
    const SettingValues values = Gen2SettingValues(settings);
    if (!CheckAssignments(values).empty())
        return std::nullopt; // a store edited by hand: the reader's own settings are shown instead
    return values;
}
} // namespace

InventorySettingsGroup::InventorySettingsGroup(ReaderSession &session, QWidget *page)
    : QGroupBox(page), session_(session), sessionBox_(new QComboBox(this)), target_(new QComboBox(this)),
      population_(new QSpinBox(this)), mode_(new QComboBox(this))
{
    const bool chinese = session_.language() == 0;
    const auto words = [chinese](const char *zh, const char *en) {
        return chinese ? QString::fromUtf8(zh) : QString::fromLatin1(en);
    };
    setTitle(words("盘存设置", "Inventory settings"));
    setObjectName(QStringLiteral("gen2Settings"));
    sessionBox_->setObjectName(QStringLiteral("gen2Session"));
    // The items stand in numeric order because the index itself is the session number, both in
    // showSettings() and in takeSettings().
    sessionBox_->addItems({"S0", "S1", "S2", "S3"});
    target_->setObjectName(QStringLiteral("gen2Target"));
    // Target and RF mode, unlike the session, carry their value as item data, so their order in
    // the list is free.
    target_->addItem(QStringLiteral("A"), RFID_TARGET_A);
    target_->addItem(QStringLiteral("B"), RFID_TARGET_B);
    target_->addItem(QStringLiteral("A\u2194B"), RFID_TARGET_AB);
    population_->setObjectName(QStringLiteral("gen2Population"));
    population_->setRange(0, 65535);
    // The text replaces the range's minimum, so a population of 0 reads as "auto".
    population_->setSpecialValueText(words("自动", "auto"));
    mode_->setObjectName(QStringLiteral("gen2Mode"));
    auto *apply = new QPushButton(words("设置", "Apply"), this);
    apply->setObjectName(QStringLiteral("gen2Apply"));
    connect(apply, &QPushButton::clicked, this, [this] { this->apply(); });

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setVerticalSpacing(2);
    const auto label = [&](const char *zh, const char *en, int row, int column) {
        grid->addWidget(new QLabel(words(zh, en), this), row, column);
    };
    label("会话", "Session", 0, 0);
    grid->addWidget(sessionBox_, 0, 1);
    label("目标", "Target", 0, 2);
    grid->addWidget(target_, 0, 3);
    label("标签数", "Tags", 0, 4);
    grid->addWidget(population_, 0, 5);
    label("射频模式", "RF mode", 1, 0);
    grid->addWidget(mode_, 1, 1, 1, 5);
    label("过滤", "Select", 2, 0);
    for (int i = 0; i < RFID_MAX_SELECT_FILTERS; ++i) {
        select_[i] = new QLineEdit(this);
        select_[i]->setObjectName(QStringLiteral("gen2Select%1").arg(i + 1));
        select_[i]->setPlaceholderText(QStringLiteral("epc:32:3034"));
        // Each field spans two columns: the first starts at column 1 and the second at column 3,
        // which leaves column 5 for the Apply button.
        grid->addWidget(select_[i], 2, 1 + 2 * i, 1, 2);
    }
    grid->addWidget(apply, 2, 5);
    readerDisconnected();
}

void InventorySettingsGroup::readerDisconnected()
{
    setEnabled(false);
    readerKey_.clear();
}

QString InventorySettingsGroup::readerKey()
{
    // The serial number is read from the reader on each connection; a failed read returns an empty
    // key.
    PB::Identity serial{};
    if (ReadParameterResult(session_, PB::kSerialNumber, serial.data(), PB::kIdentityLength) != RFID_OK)
        return {};
    return QStringLiteral("inventorySettings/") + QString::fromStdString(PB::IdentityText(serial));
}

void InventorySettingsGroup::readerConnected()
{
    // Starting from the disconnected state drops the previous reader's key and makes each early
    // return below leave the group disabled.
    readerDisconnected();
    std::vector<RFID_RfMode> modes;
    if (ReadRfModes(session_, modes) != RFID_OK)
        return; // no such settings on this reader: the group stays disabled
    mode_->clear();
    // This entry must come first: showSettings() falls back to index 0 when a mode is not in the
    // list.
    mode_->addItem(session_.language() == 0 ? QStringLiteral("读写器默认") : QStringLiteral("reader's own"),
                   RFID_READER_RF_MODE);
    for (const RFID_RfMode &mode : modes)
        mode_->addItem(QString::fromStdString(RfModeText(mode)), static_cast<int>(mode.id));
    readerKey_ = readerKey();
    const ReaderSettings settings(session_);
    // Remembered settings go to the reader before they are shown, so the controls change only once
    // it has taken them.
    if (const auto values = remembered(readerKey_); values && !readerKey_.isEmpty()) {
        if (settings.applyInventorySettings(*values))
            showSettings(*values);
    } else {
        try {
            showSettings(settings.read({kGen2Session})); // every gen2.* key: they are read together
        } catch (const ReaderFailure &) {
            return;
        }
    }
    setEnabled(true);
}

void InventorySettingsGroup::showSettings(const SettingValues &values)
{
    const auto whole = [&](const char *key) {
        return static_cast<int>(ParseInteger(values.at(key), INT32_MIN, INT32_MAX).value_or(0));
    };
    sessionBox_->setCurrentIndex(whole(kGen2Session));
    // A target that cannot be parsed is shown as A↔B.
    target_->setCurrentIndex(target_->findData(ParseTarget(values.at(kGen2Target)).value_or(RFID_TARGET_AB)));
    population_->setValue(whole(kGen2Population));
    const int mode = ParseRfModeChoice(values.at(kGen2Mode)).value_or(RFID_READER_RF_MODE);
    // findData() gives -1 for a mode this reader does not list, and the maximum with 0 turns that
    // into the reader's own mode.
    mode_->setCurrentIndex(std::max(mode_->findData(mode), 0));
    for (int i = 0; i < RFID_MAX_SELECT_FILTERS; ++i) {
        const std::string &filter = values.at(kGen2Select[i]);
        // The marker for "no filter" is shown as a blank field, which takeSettings() skips again.
        select_[i]->setText(filter == kNoSelectFilter ? QString() : QString::fromStdString(filter));
    }
}

std::optional<SettingValues> InventorySettingsGroup::takeSettings()
{
    RFID_InventorySettings settings{};
    settings.session = sessionBox_->currentIndex();
    settings.target = target_->currentData().toInt();
    settings.population = population_->value();
    // The list is empty until a reader has reported its modes; the index is then -1 and there is
    // no item data to use.
    settings.rfMode = mode_->currentIndex() < 0 ? RFID_READER_RF_MODE : mode_->currentData().toInt();
    for (QLineEdit *edit : select_) {
        const QString text = edit->text().trimmed();
        // Blank fields leave no gap: with only the second field filled, its filter becomes
        // filters[0] and the count is 1.
        if (text.isEmpty())
            continue;
        const auto filter = ParseSelectFilter(text.toStdString());
        if (!filter) {
            // One malformed filter rejects the whole set, so nothing is sent, and the focus moves
            // to the field to correct.
            session_.log().append(kBadFilter);
            edit->setFocus();
            return std::nullopt;
        }
        settings.filters[settings.filterCount++] = *filter;
    }
    return Gen2SettingValues(settings);
}

void InventorySettingsGroup::apply()
{
    const std::optional<SettingValues> values = takeSettings();
    // The order matters: the settings are stored only after the reader accepted them and only
    // under a known key, so a refused set is not sent again at the next connection.
    if (values && ReaderSettings(session_).applyInventorySettings(*values) && !readerKey_.isEmpty())
        remember(readerKey_, *values);
}
