#pragma once
#include "core/ReaderSettings.h"

class BoundValues;
class ReaderSession;
class QWidget;
struct SystemConfigValues;

// The System Config page's settings outside radio and working mode: network
// parameters, I/O output level, LED and buzzer, serial number and MAC address,
// and the firmware, serial number and strategy reports of the connection query.
// The settings go through ReaderSettings, which logs their outcomes; the
// reader's identity (version, serial number, MAC address) is read and logged here.
class NetworkIdentitySettings {
public:
    NetworkIdentitySettings(ReaderSession &session, QWidget *page, BoundValues &bound, SystemConfigValues &values);

    void NetworkQuery();   // 1026
    void NetworkSet();     // 1025
    void IoSet();          // 1023
    void IoQuery();        // 1036
    void LedBuzzerSet();   // 1251
    void LedBuzzerQuery(); // 1252
    void SerialMacQuery(); // 1241
    void ReportFirmwareVersion();
    void ReportSerialNumber();
    void ReportStrategy();

private:
    unsigned char selectedOutputPort() const;

    ReaderSession &session_;
    ReaderSettings settings_;
    QWidget *page_;
    BoundValues &bound_;
    SystemConfigValues &values_;
};
