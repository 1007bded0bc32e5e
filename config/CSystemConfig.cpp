/*
 * Builds the reader configuration page from its template and connects its buttons to the objects
 * that talk to the reader. Edit texts move between the controls and values_ through bound_: show()
 * fills the controls, take() reads them back. Four timers poll instead of reacting to signals: one
 * watches the session for a new connection and then runs the query sequence, the others keep
 * dependent controls, the bound values and the level captions in step with the check boxes. The
 * setting objects share session_, and they work on this page's controls by identifier, so the
 * controls have to exist before anything else runs.
 */
#include "config/CSystemConfig.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "core/Language.h"
#include "core/ReaderSession.h"
#include "ui/Controls.h"
#include "config/PageControls.h"
#include "config/PeriodicTake.h"
#include "config/RadioSettings.h"
#include "config/SettingsProfiles.h"

namespace {
enum : int { kConnectionQueryTimer = 1, kInterfaceTimer = 2, kWorkingModeTimer = 3, kLevelCaptionTimer = 4 };
constexpr int kConnectionQueryPeriodMs = 100;
constexpr int kFollowPeriodMs = 50;

constexpr MessagePair kRelayClosed{"关", "Close"};
constexpr MessagePair kRelayOpen{"开", "Open"};
constexpr MessagePair kLevelLowCaption{"低电平", "Low"};
constexpr MessagePair kLevelHighCaption{"高电平", "High"};
constexpr MessagePair kUnsupportedTip{"此读写器不支持该设置", "This reader does not support this setting"};
} // namespace

CSystemConfig::CSystemConfig(ReaderSession &session, QWidget *parent)
    : QWidget(parent), session_(session), template_(DialogTemplate::load(131)),
      timers_([this](int id) { onTimer(id); }, this), reader_(session, this, bound_, values_),
      workingMode_(session, this, bound_, values_)
{
    // Everything below looks controls up by identifier, so the page has to be built before values
    // are bound, captions applied or buttons connected.
    template_.build(this); // the lists get their entries here
    bindValues();
    bound_.show();
    template_.applyCaptions(this, session_.language());
    SetChecked(this, kPortP1, true);

    radio_ = std::make_unique<RadioSettings>(session_, this, bound_, values_.rfPowerTexts);
    // These are the two fields that bindValues binds as integers. PeriodicTake pauses after a
    // refused take only if one of the listed fields holds no integer, so a further bindInt field
    // has to be listed here too; otherwise its prompt would return on every tick.
    periodicTake_ = std::make_unique<PeriodicTake>(
        bound_, std::vector<const QLineEdit *>{Control<QLineEdit>(this, kRelayHoldTime),
                                               Control<QLineEdit>(this, kTriggerInterval)});
    profiles_ = std::make_unique<SettingsProfiles>(session_, this, [this] { runConnectionQueries(); });
    connectCommands();

    // The timers are set last because their handlers dereference radio_ and periodicTake_, which
    // are null until the lines above have run.
    timers_.set(kConnectionQueryTimer, kConnectionQueryPeriodMs);
    timers_.set(kInterfaceTimer, kFollowPeriodMs);
    timers_.set(kWorkingModeTimer, kFollowPeriodMs);
    timers_.set(kLevelCaptionTimer, kFollowPeriodMs);
}

// Defined here, where RadioSettings, PeriodicTake and SettingsProfiles are complete types; the
// header only declares them, and unique_ptr needs the full type to delete its object.
CSystemConfig::~CSystemConfig() = default;

void CSystemConfig::bindValues()
{
    bound_.bindText(Control<QLineEdit>(this, kStrategyText), values_.strategyText);
    bound_.bindComboIndex(Control<QComboBox>(this, kWiegandType), values_.wiegandPosition);
    bound_.bindInt(Control<QLineEdit>(this, kRelayHoldTime), values_.relayHoldTime);
    bound_.bindInt(Control<QLineEdit>(this, kTriggerInterval), values_.triggerInterval);
    // Index 0 is port 1 in both arrays, so rfPowerTexts[0] belongs to control 1060. RadioSettings
    // fills and reads the same texts by port index.
    for (std::size_t port = 0; port < values_.rfPowerTexts.size(); ++port)
        bound_.bindText(Control<QLineEdit>(this, kRfPowers[port]), values_.rfPowerTexts[port]);
    bound_.bindText(Control<QLineEdit>(this, kPortText), values_.portText);
    bound_.bindText(Control<QLineEdit>(this, kMacText), values_.macText);
    bound_.bindText(Control<QLineEdit>(this, kSerialText), values_.serialText);
}

void CSystemConfig::connectCommands()
{
    const auto onClick = [this](int id, auto handler) {
        connect(Control<QAbstractButton>(this, id), &QAbstractButton::clicked, this, handler);
    };
    // The handlers outlive this function, but capturing a reference by reference binds them to the
    // RadioSettings object itself, not to this local name. They stay valid as long as radio_ keeps
    // that object.
    RadioSettings &radio = *radio_;
    onClick(kAntennaSet, [&radio] { radio.AntennaSet(); });
    onClick(kAntennaQuery, [&radio] { radio.AntennaQuery(); });
    onClick(kRfPowerSet, [&radio] { radio.RfPowerSet(); });
    onClick(kRfPowerQuery, [&radio] { radio.RfPowerQuery(); });
    onClick(kFrequencySet, [&radio] { radio.FrequencySet(); });
    onClick(kFrequencyQuery, [&radio] { radio.FrequencyQuery(); });
    onClick(kFrequencyOthers, [&radio] { radio.OpenFrequencyPoints(); });
    onClick(kResetReader, [&radio] { radio.ResetReader(); });

    onClick(kNetworkSet, [this] { reader_.NetworkSet(); });
    onClick(kNetworkQuery, [this] { reader_.NetworkQuery(); });
    onClick(kIoSet, [this] { reader_.IoSet(); });
    onClick(kIoQuery, [this] { reader_.IoQuery(); });
    onClick(kSerialMacQuery, [this] { reader_.SerialMacQuery(); });
    onClick(kLedBuzzerSet, [this] { reader_.LedBuzzerSet(); });
    onClick(kLedBuzzerQuery, [this] { reader_.LedBuzzerQuery(); });

    onClick(kWorkingModeSet, [this] { workingMode_.WorkingModeSet(); });
    onClick(kWorkingModeQuery, [this] { workingMode_.WorkingModeQuery(); });
    const auto onNamedClick = [this](const char *name, auto handler) {
        // These two buttons are found by object name because they have no entry in ControlId, so
        // the names must match those given when the page is built.
        connect(findChild<QAbstractButton *>(QLatin1String(name)), &QAbstractButton::clicked, this, handler);
    };
    onNamedClick("settingsSave", [this] { profiles_->Save(); });
    onNamedClick("settingsLoad", [this] { profiles_->Load(); });
}

void CSystemConfig::onTimer(int id)
{
    switch (id) {
    case kConnectionQueryTimer:
        queryOnNewConnection();
        break;
    case kInterfaceTimer:
        followInterfaceChecks();
        break;
    case kWorkingModeTimer:
        followWorkingMode();
        periodicTake_->tick();
        break;
    case kLevelCaptionTimer:
        captionOutputLevels();
        break;
    default:
        break;
    }
}

void CSystemConfig::queryOnNewConnection()
{
    // The flag turns a polled state into a single event: the sequence runs on the first tick that
    // sees connected at 1, and later ticks skip it until a tick has seen 0.
    if (session_.connection().connected == 1 && connectionQueried_ == 0) {
        runConnectionQueries();
        connectionQueried_ = 1;
    }
    // The state is read again after the queries, so a connection lost while they ran clears the
    // flag in the same tick and the next connection is queried afresh.
    if (session_.connection().connected == 0)
        connectionQueried_ = 0;
}

// Also handed to SettingsProfiles as a callback, so it may run again during one connection. It
// neither tests nor changes connectionQueried_.
void CSystemConfig::runConnectionQueries()
{
    // A setting the reader does not have (LLRP has no message for it) is greyed out until the next connection.
    const auto settingQuery = [this](const std::function<void()> &query, std::initializer_list<int> controls) {
        query();
        // Has to be read directly after the query, before another reader call replaces the result.
        // The loop below also enables controls and empties their tooltips, which undoes the
        // greying left by a previous reader.
        const bool unsupported = session_.lastCallUnsupported();
        const QString why = unsupported ? QString::fromStdString(session_.text(kUnsupportedTip)) : QString();
        for (int id : controls) {
            Control<QWidget>(this, id)->setEnabled(!unsupported);
            Control<QWidget>(this, id)->setToolTip(why);
        }
    };
    reader_.ReportFirmwareVersion();
    reader_.ReportSerialNumber();
    settingQuery([this] { radio_->RfPowerQuery(); },
                 {kRfPower1, kRfPower2, kRfPower3, kRfPower4, kRfPowerSet, kRfPowerQuery});
    settingQuery([this] { radio_->AntennaQuery(); },
                 {kAntenna1, kAntenna2, kAntenna3, kAntenna4, kAntennaSet, kAntennaQuery});
    settingQuery([this] { radio_->FrequencyQuery(); },
                 {kChina, kAmerica, kEurope, kFrequencyOthers, kFrequencySet, kFrequencyQuery});
    settingQuery([this] { reader_.NetworkQuery(); }, {kIpAddress, kGateway, kMask, kNetworkSet, kNetworkQuery});
    reader_.ReportStrategy();
    settingQuery([this] { reader_.IoQuery(); },
                 {kPortP1, kPortP2, kPortRelay, kLevelLow, kLevelHigh, kIoSet, kIoQuery});
    settingQuery([this] { workingMode_.WorkingModeQuery(); },
                 {kCommandMode, kTimingMode, kTriggerMode, kTriggerInterval, kRs485, kWiegand, kRs232,
                  kNetworkInterface, kRelay, kWiegandType, kRelayHoldTime, kWorkingModeSet, kWorkingModeQuery});
}

void CSystemConfig::followInterfaceChecks()
{
    // Polling the check boxes also catches changes made by queries, which set them from code
    // without a click.
    ShowControls(this, {kWiegandTypeLabel, kWiegandType}, IsChecked(this, kWiegand));
    ShowControls(this, {kRelayHoldTime, kRelayHoldUnit}, IsChecked(this, kRelay));
}

void CSystemConfig::followWorkingMode()
{
    ShowControls(this, {kTriggerInterval, kTriggerIntervalLabel}, IsChecked(this, kTriggerMode));
}

void CSystemConfig::captionOutputLevels()
{
    // The level buttons keep their meaning for the reader while their captions change. With the
    // relay port chosen, kLevelLow reads "Close" and IoSet still sends level 0 for it, to port 2.
    // Picking the text on each tick also lets the captions follow a change of language.
    const bool relay = IsChecked(this, kPortRelay);
    Control<QAbstractButton>(this, kLevelLow)
        ->setText(QString::fromStdString((relay ? kRelayClosed : kLevelLowCaption).pick(session_.language())));
    Control<QAbstractButton>(this, kLevelHigh)
        ->setText(QString::fromStdString((relay ? kRelayOpen : kLevelHighCaption).pick(session_.language())));
}
