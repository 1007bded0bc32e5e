#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ReaderSession;

// The System Config page's reader settings under stable key names, as
// korvan-cli's "config" and the gateway read and write them. Values are text
// ("on", "30", "192.168.1.200"); a value read that stands for nothing the page
// offers is empty. The names are documented in korvan-cli(1) and README.md:
// never rename one, add new names instead.
using SettingValues = std::map<std::string, std::string>;

struct SettingKey {
    std::string name;
    std::string accepted; // the values it takes, for help texts and error messages
    std::function<bool(const std::string &)> accepts;
};

// Keys read and written together by one reader call (or one parameter byte).
struct SettingGroup {
    std::vector<SettingKey> keys;
    std::function<void(ReaderSession &, SettingValues &)> read;        // sets every key of the group
    std::function<void(ReaderSession &, const SettingValues &)> write; // gets every key of the group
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

// The keys read and written through a reader session's library calls. A call
// that fails ends the read or write with ReaderFailure (core/ReaderFailure.h);
// the groups written before it stay written.
class ReaderSettings {
public:
    explicit ReaderSettings(ReaderSession &session) : session_(session) {}

    // Reads the groups that hold the keys (every group when keys is empty).
    // An unknown key is std::invalid_argument: check names with IsSettingKey first.
    SettingValues read(const std::vector<std::string> &keys = {}) const;

    // Writes checked assignments (CheckAssignments) group by group, in table
    // order. A group given only in part is read first, so that its other keys
    // keep their values; a value read that cannot be written back is a ReaderFailure.
    void write(const SettingValues &assignments) const;

private:
    ReaderSession &session_;
};
