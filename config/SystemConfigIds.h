#pragma once

// Control identifiers of the System Config page (template 131) used by its
// frame, its reader settings and its working-mode settings.
namespace SystemConfigId {
enum : int {
    // antennas, RF power, frequency, reset (RadioSettings)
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
    kFrequencyOthers = 1034,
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
} // namespace SystemConfigId
