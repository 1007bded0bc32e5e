#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

class ReaderLink;

// The reader settings of the System Config page under stable key names, for
// "config get / set / export / import". Values are text ("on", "30",
// "192.168.1.200"); a value read that stands for nothing the page offers is
// empty. The names are documented in korvan-cli(1) and README.md: never
// rename one, add new names instead.
using ConfigValues = std::map<std::string, std::string>;

struct ConfigKey {
    std::string name;
    std::string accepted; // the values it takes, for --help and error messages
    std::function<bool(const std::string &)> accepts;
};

// Keys read and written together by one reader call (or one parameter byte).
struct ConfigGroup {
    std::vector<ConfigKey> keys;
    std::function<void(const ReaderLink &, ConfigValues &)> read;        // sets every key of the group
    std::function<void(const ReaderLink &, const ConfigValues &)> write; // gets every key of the group
};

// In the order they are read and written (working mode before its trigger interval, and so on).
const std::vector<ConfigGroup> &ConfigGroups();

bool IsConfigKey(const std::string &name);

// Every problem of the assignments (unknown key, value not accepted), one line each; empty when all are good.
std::vector<std::string> CheckAssignments(const ConfigValues &assignments);

// Reads the groups that hold the keys (every group when keys is empty).
// Throws UsageError for an unknown key, ReaderError when a read fails.
ConfigValues ReadConfig(const ReaderLink &link, const std::vector<std::string> &keys);

// Writes checked assignments group by group, in table order. A group given only
// in part is read first, so its other keys keep their values.
void WriteConfig(const ReaderLink &link, const ConfigValues &assignments);

// What an export saves of a full read: every key with a value, except the
// settings that only count with another one (the trigger interval without
// trigger mode, the Wiegand format without the Wiegand output, the relay hold
// time without the relay output, the filter time without the filter).
ConfigValues ExportedValues(const ConfigValues &all);
