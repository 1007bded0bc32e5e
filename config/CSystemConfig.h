#pragma once
#include <QWidget>
#include <array>
#include <memory>

#include "ui/BoundValues.h"
#include "ui/DialogTemplate.h"
#include "ui/WindowTimers.h"
#include "config/NetworkIdentitySettings.h"
#include "config/SystemConfigValues.h"
#include "config/WorkingMode.h"

class PeriodicTake;
class RadioSettings;
class ReaderSession;
class SettingsProfiles;

// Page of the main window's tab control (template 131): every reader setting
// the program can query or change. After each new connection it queries the
// reader's state once by itself.
class CSystemConfig : public QWidget {
    Q_OBJECT
public:
    enum ControlId : int {
        // antennas and their lamps, in port order (port 1 is 1028, port 2 is 1027)
        kAntenna1 = 1028,
        kAntenna2 = 1027,
        kAntenna3 = 1029,
        kAntenna4 = 1030,
        kLamp1 = 1069,
        kLamp2 = 1070,
        kLamp3 = 1071,
        kLamp4 = 1072,
        // frequency region, or "Others": the custom frequency points
        kChina = 1031,
        kAmerica = 1032,
        kEurope = 1033,
        kFrequencyOthers = 1034,
        // captions and group boxes
        kNetworkGroup = 1224,
        kGatewayLabel = 1217,
        kMaskLabel = 1218,
        kFrequencyGroup = 1222,
        kLevelLabel = 1219,
        kModeGroup = 1223,
        kSerialLabel = 1242,
        kMacLabel = 1243,
        kFilterTimeUnit = 1225,
        // antenna, RF power and frequency commands, reset (RadioSettings)
        kAntennaSet = 1017,
        kAntennaQuery = 1018,
        kRfPowerSet = 1015,
        kRfPowerQuery = 1061,
        kRfPower1 = 1060,
        kRfPower2 = 1008,
        kRfPower3 = 1007,
        kRfPower4 = 1009,
        kFrequencySet = 1062,
        kFrequencyQuery = 1016,
        kResetReader = 1019,
        // network
        kIpAddress = 1038,
        kGateway = 1039,
        kMask = 1040,
        kPortText = 1073,
        kNetworkSet = 1025,
        kNetworkQuery = 1026,
        // I/O output
        kPortP1 = 1041,
        kPortP2 = 1042,
        kPortRelay = 1043,
        kLevelLow = 1044,
        kLevelHigh = 1046,
        kIoSet = 1023,
        kIoQuery = 1036,
        // carrier-cancellation strategy (never shown)
        kSingleFast = 1049,
        kMultiTag = 1048,
        kStrategyText = 1050,
        // working mode and output interfaces
        kCommandMode = 1202,
        kTimingMode = 1203,
        kTriggerMode = 1204,
        kTriggerIntervalLabel = 1213,
        kTriggerInterval = 1004,
        kRs485 = 1205,
        kWiegand = 1206,
        kRs232 = 1207,
        kNetworkInterface = 1208,
        kRelay = 1209,
        kWiegandTypeLabel = 1214,
        kWiegandType = 1210,
        kRelayHoldTime = 1006,
        kRelayHoldUnit = 1215,
        kWorkingModeSet = 1014,
        kWorkingModeQuery = 1212,
        // output data
        kTimeInterval = 1253,
        kTag6B = 1254,
        kTag6C = 1255,
        kMemory = 1256,
        kDataOutput = 1257,
        kStartAddress = 1258,
        kLength = 1259,
        kFilter = 1250,
        kFilterTime = 1260,
        // serial number, MAC address, LED and buzzer
        kMacText = 1236,
        kMacSelect = 1238,
        kSerialText = 1237,
        kSerialSelect = 1239,
        kSerialMacQuery = 1241,
        kLed = 1248,
        kBuzzer = 1249,
        kLedBuzzerSet = 1251,
        kLedBuzzerQuery = 1252,
    };
    static constexpr std::array<int, 4> kAntennas{kAntenna1, kAntenna2, kAntenna3, kAntenna4};
    static constexpr std::array<int, 4> kLamps{kLamp1, kLamp2, kLamp3, kLamp4};
    static constexpr std::array<int, 4> kRfPowers{kRfPower1, kRfPower2, kRfPower3, kRfPower4};
    // Region codes 0, 1, 2 in order.
    static constexpr std::array<int, 3> kRegions{kChina, kAmerica, kEurope};

    explicit CSystemConfig(ReaderSession &session, QWidget *parent = nullptr);
    ~CSystemConfig() override;

    // Timer 1 (100 ms): the connection query sequence, once per new connection.
    // Timer 2 (50 ms): Wiegand type and relay hold time follow their check boxes.
    // Timer 3 (50 ms): the trigger interval follows trigger mode; the periodic take.
    // Timer 4 (50 ms): the output level captions follow the chosen port.
    void onTimer(int id);
    WindowTimers &timers() { return timers_; }
    const SystemConfigValues &values() const { return values_; }

private:
    void bindValues();
    void connectCommands();
    void queryOnNewConnection();
    void runConnectionQueries();
    void followInterfaceChecks();
    void followWorkingMode();
    void captionOutputLevels();

    ReaderSession &session_;
    DialogTemplate template_;
    WindowTimers timers_;
    SystemConfigValues values_;
    BoundValues bound_;
    NetworkIdentitySettings reader_;
    WorkingModeSettings workingMode_;
    std::unique_ptr<RadioSettings> radio_;
    std::unique_ptr<PeriodicTake> periodicTake_;
    std::unique_ptr<SettingsProfiles> profiles_;
    int connectionQueried_ = 0; // 1 once the query sequence has run for the open connection
};
