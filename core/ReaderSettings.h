#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/DottedAddress.h"
#include "core/FreqPointList.h"
#include "core/ParameterBlock.h"

class ReaderSession;

// Every reader setting is read and written here: korvan-cli's "config", the
// gateway, the System Config page and the EPC GEN2 page's inventory settings
// all go through ReaderSettings, so the calls, their order, the byte layouts,
// the rules of which setting follows which switch and the window's log lines
// exist once.
//
// Under stable key names the settings are text ("on", "30",
// "192.168.1.200"); a value read that stands for nothing the page offers is
// empty. The names are documented in korvan-cli(1) and README.md: never
// rename one, add new names instead.
using SettingValues = std::map<std::string, std::string>;

struct SettingKey {
    std::string name;
    std::string accepted; // the values it takes, for help texts and error messages
    std::function<bool(const std::string &)> accepts;
};

// Keys read and written together by one reader call (or one parameter byte).
struct SettingGroup {
    std::vector<SettingKey> keys;
    // Sets the group's keys that the reader has (none for an antenna port it lacks).
    std::function<void(ReaderSession &, SettingValues &)> read;
    // Gets the group's keys that the reader has, each with an accepted value.
    std::function<void(ReaderSession &, const SettingValues &)> write;
    // Groups kept in one parameter byte: its address (ParameterBlock), and the
    // byte that the group's keys among the values make, each key with an
    // accepted value adding its bits; empty when none has one.
    std::optional<int> parameter;
    std::function<std::optional<std::uint8_t>(const SettingValues &)> byteOf;
};

// In the order they are read and written (working mode before its trigger interval, and so on).
const std::vector<SettingGroup> &SettingGroups();

bool IsSettingKey(const std::string &name);

// Every problem of the assignments (unknown key, value not accepted), one line each; empty when all are good.
std::vector<std::string> CheckAssignments(const SettingValues &assignments);

// What an export saves of a full read: every key with a value, except the
// settings that count only with their switch (ParameterBlock::kDependencies)
// when the values leave the switch off: the trigger interval without trigger
// mode, the Wiegand format without the Wiegand output, the relay hold time
// without the relay output, the filter time without the filter.
SettingValues ExportedValues(const SettingValues &all);

// What a reader gave of the keys asked for.
struct SettingsReading {
    SettingValues values;
    // The keys asked for that the reader does not have, in key order: its protocol has no message for them,
    // or they belong to an antenna port it lacks. When every key was asked for: the keys of the settings its
    // protocol has no message for (the ports it lacks are simply not its keys).
    std::vector<std::string> lacking;
};

// The antenna ports of Config_GetAntenna: bit i stands for port i+1.
struct AntennaPorts {
    int enabled = 0;
    int connected = 0;
};

// RF power in dBm of ports 1-4, as Config_GetRfPower and Config_SetRfPower take it.
using FirstPortPowers = std::array<unsigned char, 4>;

struct NetworkAddresses {
    AddressBytes ip{};
    AddressBytes mask{};
    AddressBytes gateway{};
};

// The System Config page's working mode with the output interfaces and the settings that follow them.
struct WorkingModeChoice {
    ParameterBlock::WorkingMode mode = ParameterBlock::WorkingMode::Command;
    int triggerInterval = 0; // seconds, sent in trigger mode
    ParameterBlock::OutputInterfaces interfaces;
    int wiegandPosition = -1; // list position, sent with the Wiegand output
    int relayHoldTime = 0;    // seconds, sent with the relay output
};

// What a working-mode query read; nothing where a read failed or was not made (a setting whose switch was off).
struct WorkingModeReading {
    std::optional<ParameterBlock::WorkingMode> mode;
    std::optional<int> triggerInterval;
    std::optional<ParameterBlock::OutputInterfaces> interfaces;
    std::optional<int> wiegandFormat; // the byte as read
    std::optional<int> relayHoldTime;
};

// The System Config page's output data.
struct OutputDataChoice {
    std::optional<ParameterBlock::Byte> timeInterval; // tens of milliseconds; nothing: left as it is
    ParameterBlock::TagType tagType = ParameterBlock::TagType::None;
    int memoryPosition = -1;     // position in epc, tid, user; -1: none
    int dataOutputPosition = -1; // position in direct, buffer, none; -1: none selected
    ParameterBlock::Byte start = 0;
    ParameterBlock::Byte length = 0;
    bool filter = false;
    ParameterBlock::Byte filterTime = 0; // sent with the filter on
};

// What an output-data query read; nothing where a read failed or was not made.
struct OutputDataReading {
    std::optional<int> timeIntervalMs;
    std::optional<ParameterBlock::TagType> tagType;
    std::optional<int> memoryPosition;     // -1: no entry; nothing as well for a bank byte of 0
    std::optional<int> dataOutputPosition; // -1: no entry
    std::optional<ParameterBlock::Byte> start;
    std::optional<ParameterBlock::Byte> length;
    bool filter = false; // off also when its read failed
    std::optional<ParameterBlock::Byte> filterTime;
};

// The settings of one reader session. A call that fails ends a read or write
// of keys with ReaderFailure (core/ReaderFailure.h); the groups written before
// it stay written. The window's operations instead log their line of success
// or failure in the session's language and go on.
class ReaderSettings {
public:
    explicit ReaderSettings(ReaderSession &session) : session_(session) {}

    // Reads the groups that hold the keys; every key the reader has when keys is empty (a group it lacks is
    // left out). A named key the reader lacks is a ReaderFailure. An unknown key is std::invalid_argument:
    // check names with IsSettingKey first.
    SettingValues read(const std::vector<std::string> &keys = {}) const;
    // As read, but what the reader lacks is left out and listed instead.
    SettingsReading readAvailable(const std::vector<std::string> &keys = {}) const;

    // Writes checked assignments (CheckAssignments) group by group, in table
    // order. A group given only in part is read first, so that its other keys
    // keep their values (an antenna port the reader lacks has no key to keep);
    // a value read that cannot be written back is a ReaderFailure.
    void write(const SettingValues &assignments) const;

    // The System Config page's operations, one group each as its buttons set
    // and query them; nothing is returned after a failed query.
    std::optional<AntennaPorts> queryAntennas() const;
    void setAntennas(int enabledMask) const;
    std::optional<FirstPortPowers> queryRfPower() const;
    void setRfPower(const FirstPortPowers &dbm) const;
    // Into the session's readerFreqPoints (as the call left them, also when it failed); a successful query
    // makes them the selection that the next set sends.
    bool queryFrequency() const;
    void setFrequency(const FreqPointList &points) const;
    std::optional<NetworkAddresses> queryNetwork() const;
    // Sends the port bytes 00 64 with the addresses; an all-zero address is refused before anything is sent.
    void setNetwork(const NetworkAddresses &addresses) const;
    // The level byte of an output port (0 I/O P1, 1 I/O P2, 2 relay) as the call left it: 0 unless the
    // library wrote it, also after a failure.
    unsigned char queryOutputLevel(unsigned char port) const;
    void setOutputLevel(unsigned char port, unsigned char level) const;
    // Both off when the query failed.
    ParameterBlock::LedBuzzer queryLedBuzzer() const;
    void setLedBuzzer(const ParameterBlock::LedBuzzer &enables) const;
    // Whether the carrier-cancellation strategy is single tag fast mode (else multi-tag mode).
    std::optional<bool> querySingleFastTagMode() const;
    // The working mode (its trigger interval only after the mode was written or read as trigger), then the
    // interfaces with the Wiegand format and the relay hold time their bits call for; seconds out of one
    // byte's range are refused with their own line.
    void setWorkingMode(const WorkingModeChoice &choice) const;
    WorkingModeReading queryWorkingMode() const;
    // Time interval, tag type, memory bank, data output, start, length, filter and its time: no lines, and
    // every write is made even after a failed one.
    void setOutputData(const OutputDataChoice &choice) const;
    OutputDataReading queryOutputData() const;

    // The EPC GEN2 page's inventory settings (every gen2.* key, accepted values), with its line.
    bool applyInventorySettings(const SettingValues &values) const;

private:
    ReaderSession &session_;
};
