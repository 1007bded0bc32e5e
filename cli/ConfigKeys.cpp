/*
 * Translates reader settings between named text values and the calls or parameter bytes that carry
 * them. Builder functions make a ConfigGroup from keys, a read lambda and a write lambda;
 * buildGroups lines them up in one table, which ConfigGroups keeps for the rest of the run.
 * ReadConfig and WriteConfig walk that table in order and run the lambdas of the groups concerned,
 * passing a ConfigValues map. Write lambdas convert text without testing it again, so the key's
 * accepts check has to pass first: CheckAssignments applies it to user input, WriteConfig to the
 * merged values.
 */
#include "cli/ConfigKeys.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>

#include "cli/Arguments.h"
#include "cli/Failure.h"
#include "cli/ReaderLink.h"
#include "config/DottedAddress.h"
#include "config/FreqPoints.h"
#include "config/RfPower.h"
#include "core/ParameterBlock.h"
#include "reader/RFID_StandardProtocol.h"

namespace PB = ParameterBlock;

namespace {
using Byte = PB::Byte;

// A closed list of value names, each standing for one code.
using Choices = std::vector<std::pair<std::string, int>>;

// Linear search for an exact, case-sensitive match: "on" in kOnOff gives 1, "ON" gives nothing.
// Callers that dereference the result rely on the key's accepts check having passed.
std::optional<int> codeOf(const Choices &choices, const std::string &text)
{
    for (const auto &[name, code] : choices)
        if (name == text)
            return code;
    return std::nullopt;
}

// The reverse of codeOf. A code outside the list gives an empty string, which is how a value the
// page does not offer travels through ConfigValues.
std::string nameOf(const Choices &choices, int code)
{
    for (const auto &[name, value] : choices)
        if (value == code)
            return name;
    return {};
}

std::string joined(const Choices &choices)
{
    std::string text;
    // The separator goes in front of a name once there is text before it, so kLevels becomes
    // "low|high" with no bar at either end.
    for (const auto &choice : choices)
        text += (text.empty() ? "" : "|") + choice.first;
    return text;
}

const Choices kOnOff{{"off", 0}, {"on", 1}};
const Choices kLevels{{"low", 0}, {"high", 1}};
const Choices kRegions{{"china", 0}, {"north-america", 1}, {"europe", 2}};

// The accepts lambda keeps a reference to the list, not a copy, so the list must outlive the key.
// Pass one of the namespace-scope constants above; a local list needs a capture by value, as in
// namedByteGroup.
ConfigKey choiceKey(std::string name, const Choices &choices)
{
    return {std::move(name), joined(choices),
            [&choices](const std::string &v) { return codeOf(choices, v).has_value(); }};
}

// Both limits are inclusive, and the unit is only part of the help text: the value itself is typed
// without it.
ConfigKey numberKey(std::string name, int min, int max, std::string unit)
{
    return {std::move(name), std::to_string(min) + "-" + std::to_string(max) + unit,
            [min, max](const std::string &v) { return ParseInteger(v, min, max).has_value(); }};
}

// Dereferences the parse result without a test, so it is only for text that a key has accepted.
// The wide limits leave the real range check to that key.
int number(const std::string &text) { return static_cast<int>(*ParseInteger(text, -1000000, 1000000)); }
bool isOn(const std::string &text) { return text == "on"; }
std::string onOff(bool on) { return on ? "on" : "off"; }

Byte readByte(const ReaderLink &link, int address)
{
    Byte byte = 0;
    // Asks for a single byte at the address. Require gets the address in its message, so a failure
    // names the parameter concerned.
    Require(Parameter_GetReader(link.serial(), link.socket(), address, 1, &byte, RFID_ANY_READER),
            "reading parameter " + std::to_string(address));
    return byte;
}

void writeByte(const ReaderLink &link, int address, Byte byte)
{
    Require(Parameter_SetReader(link.serial(), link.socket(), address, 1, &byte, RFID_ANY_READER),
            "writing parameter " + std::to_string(address));
}

// One key kept in one parameter byte.
ConfigGroup byteGroup(ConfigKey key, int address, std::function<std::string(Byte)> decode,
                      std::function<Byte(const std::string &)> encode)
{
    // The name is copied before the key is moved into the group, because both lambdas need it
    // afterwards and a moved-from string no longer has a known content.
    const std::string name = key.name;
    // The lambdas capture by value since they outlive this call inside the table. The write lambda
    // uses at(), so the map it is given must already hold the key.
    return {
        {std::move(key)},
        [=](const ReaderLink &link, ConfigValues &values) { values[name] = decode(readByte(link, address)); },
        [=](const ReaderLink &link, const ConfigValues &values) { writeByte(link, address, encode(values.at(name))); }};
}

// A parameter byte that stands for one of a list of names, through the page's
// encodings; decode gives the name's position, or -1 when the byte stands for none.
ConfigGroup namedByteGroup(std::string name, std::vector<std::string> names, int address,
                           std::function<int(Byte)> decode, std::function<Byte(int)> encode)
{
    // The position in names becomes the code: {"none", "6c", "6b"} gives none 0, 6c 1 and 6b 2.
    // Reordering the names therefore changes which byte each one is written as.
    Choices choices;
    for (std::size_t i = 0; i < names.size(); ++i)
        choices.emplace_back(names[i], static_cast<int>(i));
    // The list is local to this function, so the lambdas here and below each hold their own copy.
    ConfigKey key{std::move(name), joined(choices),
                  [choices](const std::string &v) { return codeOf(choices, v).has_value(); }};
    // Reading goes byte, position, name, and a position of -1 matches no code and ends as an empty
    // string. Writing goes name, position, byte, with codeOf dereferenced on the strength of the
    // accepts check.
    return byteGroup(
        std::move(key), address, [choices, decode](Byte byte) { return nameOf(choices, decode(byte)); },
        [choices, encode](const std::string &v) { return encode(*codeOf(choices, v)); });
}

// A byte holding a list position as the page's lists do.
ConfigGroup listByteGroup(std::string name, std::vector<std::string> names, int address)
{
    // Taken before the call below, where names is moved away; reading the size among the arguments
    // would depend on their order of evaluation.
    const int count = static_cast<int>(names.size());
    return namedByteGroup(
        std::move(name), std::move(names), address, [count](Byte b) { return PB::DecodeListPosition(b, count); },
        PB::EncodeListPosition);
}

// Whole seconds in one byte, 1 to 255 as the page checks them.
ConfigGroup secondsGroup(std::string name, int address)
{
    // ParseInteger only establishes that the text is a number small enough for an int;
    // CheckSeconds then decides the range, so the rule stays the same one the page applies.
    ConfigKey key{std::move(name), "1-255 (seconds)", [](const std::string &v) {
                      const auto seconds = ParseInteger(v, -1000000, 1000000);
                      return seconds && PB::CheckSeconds(static_cast<int>(*seconds)) == PB::SecondsCheck::Accepted;
                  }};
    return byteGroup(
        std::move(key), address, [](Byte byte) { return std::to_string(byte); },
        [](const std::string &v) { return PB::LowByte(number(v)); });
}

ConfigGroup plainByteGroup(std::string name, int address)
{
    // The limits 0 to 255 are those of a byte, so LowByte cuts nothing off an accepted value.
    return byteGroup(
        numberKey(std::move(name), 0, 255, ""), address, [](Byte byte) { return std::to_string(byte); },
        [](const std::string &v) { return PB::LowByte(number(v)); });
}

// Builds names such as "antenna.2.power". The key lists and the lambdas both go through it, which
// keeps the name offered and the name looked up the same.
std::string portKey(int port, const char *what) { return "antenna." + std::to_string(port) + "." + what; }

// The four ports share one bit mask, port 1 in bit 0. Because the mask is set as a whole, the
// ports form one group, and changing one of them needs the state of the other three.
ConfigGroup antennaGroup()
{
    ConfigGroup group;
    for (int port = 1; port <= 4; ++port)
        group.keys.push_back(choiceKey(portKey(port, "enabled"), kOnOff));
    group.read = [](const ReaderLink &link, ConfigValues &values) {
        int enabled = 0, status = 0;
        Require(Config_GetAntenna(link.serial(), link.socket(), &enabled, &status, RFID_ANY_READER), "antenna query");
        // The shift binds tighter than the &, so this tests bit port - 1. A mask of 5 (binary
        // 0101) reads as ports 1 and 3 on, 2 and 4 off.
        for (int port = 1; port <= 4; ++port)
            values[portKey(port, "enabled")] = onOff(enabled >> (port - 1) & 1);
    };
    group.write = [](const ReaderLink &link, const ConfigValues &values) {
        int mask = 0;
        // Ports 1 and 3 on give 1 | 4 = 5, the mask that the read lambda takes apart again.
        for (int port = 1; port <= 4; ++port)
            mask |= isOn(values.at(portKey(port, "enabled"))) ? 1 << (port - 1) : 0;
        Require(Config_SetAntenna(link.serial(), link.socket(), mask, RFID_ANY_READER), "antenna set");
    };
    return group;
}

// One call carries the power of four ports, with port n at index n - 1 of the array. The limits in
// the accepted text and in the check come from the same two constants.
ConfigGroup rfPowerGroup()
{
    ConfigGroup group;
    for (int port = 1; port <= 4; ++port)
        group.keys.push_back(numberKey(portKey(port, "power"), kMinRfPower, kMaxRfPower, " (dBm)"));
    group.read = [](const ReaderLink &link, ConfigValues &values) {
        unsigned char power[4] = {};
        Require(Config_GetRfPower(link.serial(), link.socket(), power, RFID_ANY_READER), "RF power query");
        for (int port = 1; port <= 4; ++port)
            values[portKey(port, "power")] = std::to_string(power[port - 1]);
    };
    group.write = [](const ReaderLink &link, const ConfigValues &values) {
        unsigned char power[4];
        // The loop fills the whole array, which has no initial values, before it is handed over.
        for (int port = 1; port <= 4; ++port)
            power[port - 1] = static_cast<unsigned char>(number(values.at(portKey(port, "power"))));
        Require(Config_SetRfPower(link.serial(), link.socket(), power, RFID_ANY_READER), "RF power set");
    };
    return group;
}

// "china", "north-america", "europe", or frequency points in MHz as the page
// labels them ("902.75,903.00"), each once.
std::optional<FreqPointList> parseFrequency(const std::string &text)
{
    FreqPointList list;
    // A region is told apart from a list of points by the count: it leaves count as it was and
    // puts the region code in entries[0], so "europe" stores 2 there. frequencyText takes a count
    // of 0 the same way.
    if (const auto region = codeOf(kRegions, text)) {
        list.entries[0] = *region;
        return list;
    }
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        // Finds the point by comparing with the labels, so the text must match a label exactly:
        // "902.75" is found but "902.750" is not. Running to kFreqPointCount means that no label
        // matched.
        int index = 0;
        while (index < kFreqPointCount && FreqPointLabel(index).toStdString() != item)
            ++index;
        // The search for a duplicate covers only the entries filled so far; the ones after them
        // hold no points yet. As each point is taken once, the count cannot exceed
        // kFreqPointCount.
        const auto used = list.entries.begin() + list.count;
        if (index == kFreqPointCount || std::find(list.entries.begin(), used, index) != used)
            return std::nullopt;
        list.entries[list.count++] = index;
    }
    // getline does not report an empty item after a final comma, so "902.75," would pass the loop
    // as one point and is refused here. Empty text gives a count of 0, and that test comes first
    // because back() needs at least one character.
    if (list.count == 0 || text.back() == ',')
        return std::nullopt;
    return list;
}

std::string frequencyText(const FreqPointList &list)
{
    // Here entries[0] is a region code, not a point index. An unknown region gives an empty
    // string.
    if (list.count == 0)
        return nameOf(kRegions, list.entries[0]);
    std::string text;
    for (int i = 0; i < UsableCount(list); ++i) {
        // One index outside the label table empties the whole text, since a list with a point left
        // out would misstate what the reader holds.
        if (list.entries[i] < 0 || list.entries[i] >= kFreqPointCount)
            return {};
        text += (i ? "," : "") + FreqPointLabel(list.entries[i]).toStdString();
    }
    return text;
}

ConfigGroup frequencyGroup()
{
    ConfigGroup group;
    // A single key covers both forms, so the group is never partly given and WriteConfig does not
    // read it before writing.
    group.keys.push_back({"frequency", joined(kRegions) + "|MHz,MHz,... (900.00 to 930.75 in steps of 0.25)",
                          [](const std::string &v) { return parseFrequency(v).has_value(); }});
    group.read = [](const ReaderLink &link, ConfigValues &values) {
        FreqPointList list;
        Require(Config_GetFreqPoint(link.serial(), link.socket(), &list.count, list.entries.data(), RFID_ANY_READER),
                "frequency query");
        values["frequency"] = frequencyText(list);
    };
    group.write = [](const ReaderLink &link, const ConfigValues &values) {
        // Parsed again from the text; the dereference relies on accepts, which runs this same
        // parser.
        const FreqPointList list = *parseFrequency(values.at("frequency"));
        Require(Config_SetFreqPoint(link.serial(), link.socket(), list.count, list.entries.data(), RFID_ANY_READER),
                "frequency set");
    };
    return group;
}

// 0.0.0.0 is refused as the page refuses it: it would leave the reader unreachable.
bool isUsableAddress(const std::string &text)
{
    in_addr address{};
    // inet_pton wants four decimal parts and returns 1 only for a well-formed address, so
    // "192.168.1" is refused. The zero test reads the same in either byte order.
    return inet_pton(AF_INET, text.c_str(), &address) == 1 && address.s_addr != 0;
}

// The order is that of the address arguments in the network calls: index 0 is the IP address, 1
// the mask, 2 the gateway. The lambdas below pair names and addresses by index.
const char *const kNetworkKeys[3] = {"network.ip", "network.mask", "network.gateway"};

// The three addresses go out in one call, so they form one group. Changing just network.ip makes
// WriteConfig read the group for the mask and gateway, and the write lambda then queries once more
// for the port.
ConfigGroup networkGroup()
{
    ConfigGroup group;
    for (const char *name : kNetworkKeys)
        group.keys.push_back({name, "dotted IPv4 address, not 0.0.0.0", isUsableAddress});
    group.read = [](const ReaderLink &link, ConfigValues &values) {
        AddressBytes address[3]{};
        unsigned char port[2] = {};
        Require(Config_GetIntrnetAccess(link.serial(), link.socket(), address[0].data(), address[1].data(),
                                        address[2].data(), port, RFID_ANY_READER),
                "network query");
        for (int i = 0; i < 3; ++i)
            values[kNetworkKeys[i]] = DottedText(address[i]);
    };
    group.write = [](const ReaderLink &link, const ConfigValues &values) {
        // The port bytes travel with the addresses; they are sent back as the reader holds them.
        AddressBytes current[3]{};
        // Filled by the query and passed on unchanged to the set call below; without that query
        // the port would be sent as zero.
        unsigned char port[2] = {};
        Require(Config_GetIntrnetAccess(link.serial(), link.socket(), current[0].data(), current[1].data(),
                                        current[2].data(), port, RFID_ANY_READER),
                "network query");
        AddressBytes address[3];
        for (int i = 0; i < 3; ++i)
            address[i] = DottedBytes(values.at(kNetworkKeys[i]));
        Require(Config_SetIntrnetAccess(link.serial(), link.socket(), address[0].data(), address[1].data(),
                                        address[2].data(), port, RFID_ANY_READER),
                "network set");
    };
    return group;
}

// An output port's level: set on the output, queried as the page does on the port's input.
ConfigGroup ioGroup(std::string name, unsigned char portCode)
{
    ConfigGroup group;
    // The name is copied into the key rather than moved, because both lambdas capture it below for
    // the map and the messages.
    group.keys.push_back(choiceKey(name, kLevels));
    group.read = [=](const ReaderLink &link, ConfigValues &values) {
        unsigned char level = 0;
        Require(Config_GetInPort(link.serial(), link.socket(), portCode, &level, RFID_ANY_READER), name + " query");
        // A level other than 0 or 1 has no name in kLevels and is stored as an empty string.
        values[name] = nameOf(kLevels, level);
    };
    group.write = [=](const ReaderLink &link, const ConfigValues &values) {
        const auto level = static_cast<unsigned char>(*codeOf(kLevels, values.at(name)));
        Require(Config_SetOutPort(link.serial(), link.socket(), portCode, level, RFID_ANY_READER), name + " set");
    };
    return group;
}

// Two keys share one parameter byte, which byteGroup cannot express. Both are needed for a write:
// setting only "led" has WriteConfig read the byte first so that the buzzer keeps its state.
ConfigGroup ledBuzzerGroup()
{
    ConfigGroup group{{choiceKey("led", kOnOff), choiceKey("buzzer", kOnOff)}, {}, {}};
    group.read = [](const ReaderLink &link, ConfigValues &values) {
        const PB::LedBuzzer enables = PB::DecodeLedBuzzer(readByte(link, PB::kLedBuzzer));
        values["led"] = onOff(enables.led);
        values["buzzer"] = onOff(enables.buzzer);
    };
    group.write = [](const ReaderLink &link, const ConfigValues &values) {
        writeByte(link, PB::kLedBuzzer, PB::EncodeLedBuzzer({isOn(values.at("led")), isOn(values.at("buzzer"))}));
    };
    return group;
}

// The lambdas below pair these names by index with the interface flags. A change of order here
// must be made in the bits array and in the arguments of EncodeInterfaces too.
const char *const kInterfaceKeys[5] = {"interface.rs485", "interface.wiegand", "interface.rs232", "interface.network",
                                       "interface.relay"};

ConfigGroup interfacesGroup()
{
    ConfigGroup group;
    for (const char *name : kInterfaceKeys)
        group.keys.push_back(choiceKey(name, kOnOff));
    group.read = [](const ReaderLink &link, ConfigValues &values) {
        const PB::OutputInterfaces on = PB::DecodeInterfaces(readByte(link, PB::kOutputInterfaces));
        // Listed in the order of kInterfaceKeys, so that index i means the same interface in both
        // arrays.
        const bool bits[5] = {on.rs485, on.wiegand, on.rs232, on.network, on.relay};
        for (int i = 0; i < 5; ++i)
            values[kInterfaceKeys[i]] = onOff(bits[i]);
    };
    group.write = [](const ReaderLink &link, const ConfigValues &values) {
        // Looks up the flag by its index in kInterfaceKeys; a write needs all five, because they
        // share one byte.
        const auto on = [&](int i) { return isOn(values.at(kInterfaceKeys[i])); };
        writeByte(link, PB::kOutputInterfaces, PB::EncodeInterfaces({on(0), on(1), on(2), on(3), on(4)}));
    };
    return group;
}

// Steps of 10 from 0 to 2550 make 256 values, as many as one byte can tell apart. A value such as
// 15 is refused rather than rounded, and EncodeTimeInterval is dereferenced on that basis.
ConfigGroup timeIntervalGroup()
{
    ConfigKey key{"output.time-interval", "0-2550 (milliseconds, a multiple of 10)", [](const std::string &v) {
                      const auto ms = ParseInteger(v, 0, 2550);
                      return ms && *ms % 10 == 0;
                  }};
    return byteGroup(
        std::move(key), PB::kTimeInterval, [](Byte byte) { return std::to_string(PB::DecodeTimeInterval(byte)); },
        [](const std::string &v) { return *PB::EncodeTimeInterval(v); });
}

std::vector<ConfigGroup> buildGroups()
{
    // Groups are read and written from top to bottom, so a setting that another depends on goes
    // first. In the namedByteGroup entries a name's position is what the lambdas convert:
    // "trigger" is position 2 and is cast to WorkingMode. For "output.bank", "none" is position 3,
    // which stands in for a byte that decodes to no bank and is encoded from -1.
    std::vector<ConfigGroup> groups{
        antennaGroup(),
        rfPowerGroup(),
        frequencyGroup(),
        networkGroup(),
        ioGroup("io.p1", 0),
        ioGroup("io.p2", 1),
        ioGroup("io.relay", 2),
        ledBuzzerGroup(),
        namedByteGroup(
            "mode", {"command", "timing", "trigger"}, PB::kWorkingMode,
            [](Byte b) { return static_cast<int>(PB::DecodeWorkingMode(b)); },
            [](int i) { return PB::EncodeWorkingMode(static_cast<PB::WorkingMode>(i)); }),
        secondsGroup("mode.trigger-interval", PB::kTriggerInterval),
        interfacesGroup(),
        listByteGroup("interface.wiegand-format", {"wiegand26", "wiegand34"}, PB::kWiegandFormat),
        secondsGroup("interface.relay-hold-time", PB::kRelayHoldTime),
        timeIntervalGroup(),
        namedByteGroup(
            "output.tag-type", {"none", "6c", "6b"}, PB::kTagType,
            [](Byte b) { return static_cast<int>(PB::DecodeTagType(b)); },
            [](int i) { return PB::EncodeTagType(static_cast<PB::TagType>(i)); }),
        namedByteGroup(
            "output.bank", {"epc", "tid", "user", "none"}, PB::kMemoryBank,
            [](Byte b) { return PB::DecodeMemoryBank(b, 3).value_or(3); },
            [](int i) { return PB::EncodeMemoryBank(i == 3 ? -1 : i); }),
        listByteGroup("output.data", {"direct", "buffer", "none"}, PB::kDataOutput),
        plainByteGroup("output.start", PB::kStartAddress),
        plainByteGroup("output.length", PB::kLength),
        namedByteGroup(
            "output.filter", {"off", "on"}, PB::kFilterEnable, [](Byte b) { return PB::DecodeFilter(b) ? 1 : 0; },
            [](int i) { return PB::EncodeFilter(i == 1); }),
        plainByteGroup("output.filter-time", PB::kFilterTime)};
    return groups;
}

// Returns a pointer into the table, which stays valid because the table is not changed once built.
// groupIndex is written only when the key is found, so a caller must look at the result first.
const ConfigKey *findKey(const std::string &name, std::size_t *groupIndex = nullptr)
{
    const auto &groups = ConfigGroups();
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (const ConfigKey &key : groups[g].keys)
            if (key.name == name) {
                if (groupIndex)
                    *groupIndex = g;
                return &key;
            }
    return nullptr;
}

// Tells WriteConfig whether a group is concerned at all; one assigned key is enough.
bool holdsAny(const ConfigGroup &group, const ConfigValues &values)
{
    return std::any_of(group.keys.begin(), group.keys.end(), [&](const ConfigKey &k) { return values.count(k.name); });
}
} // namespace

const std::vector<ConfigGroup> &ConfigGroups()
{
    // Built on the first call and kept until the program ends, so references and key pointers
    // taken from it can be held.
    static const std::vector<ConfigGroup> groups = buildGroups();
    return groups;
}

bool IsConfigKey(const std::string &name) { return findKey(name) != nullptr; }

std::vector<std::string> CheckAssignments(const ConfigValues &assignments)
{
    std::vector<std::string> problems;
    // The map is sorted by name, so the problems come out in that order and not as the user typed
    // them. Checking goes on after a problem, which lets one run report them all.
    for (const auto &[name, value] : assignments) {
        const ConfigKey *key = findKey(name);
        if (!key)
            problems.push_back("unknown key \"" + name + "\"");
        else if (!key->accepts(value))
            problems.push_back(name + ": \"" + value + "\" is not accepted (" + key->accepted + ")");
    }
    return problems;
}

ConfigValues ReadConfig(const ReaderLink &link, const std::vector<std::string> &keys)
{
    // With no keys asked for, each flag starts as true and the loop below is skipped, so the whole
    // table is read.
    std::vector<bool> wanted(ConfigGroups().size(), keys.empty());
    // Names are resolved before the first call to the reader, so an unknown key fails without any
    // traffic. Two keys of one group set the same flag and cost one read.
    for (const std::string &name : keys) {
        std::size_t group = 0;
        if (!findKey(name, &group))
            throw UsageError("unknown key \"" + name + "\"");
        wanted[group] = true;
    }
    ConfigValues values;
    // A group is read whole, so the result can hold more than was asked: "network.ip" also brings
    // the mask and the gateway.
    for (std::size_t g = 0; g < wanted.size(); ++g)
        if (wanted[g])
            ConfigGroups()[g].read(link, values);
    return values;
}

void WriteConfig(const ReaderLink &link, const ConfigValues &assignments)
{
    for (const ConfigGroup &group : ConfigGroups()) {
        // Groups without an assigned key are passed over, and so is a name that is in no group;
        // unknown names have to be caught by CheckAssignments beforehand.
        if (!holdsAny(group, assignments))
            continue;
        ConfigValues values;
        // True when at least one key of the group is not assigned. A fully assigned group skips
        // the read.
        const bool partial = std::any_of(group.keys.begin(), group.keys.end(),
                                         [&](const ConfigKey &k) { return !assignments.count(k.name); });
        if (partial)
            group.read(link, values);
        // Runs after the read, so that assigned values replace those from the reader. In the other
        // order the read would undo them.
        for (const ConfigKey &key : group.keys)
            if (assignments.count(key.name))
                values[key.name] = assignments.at(key.name);
        for (const ConfigKey &key : group.keys)
            if (!key.accepts(values[key.name]))
                throw ReaderError("the reader holds a value for " + key.name +
                                  " that cannot be written back; set it as well");
        // Each group is written before the next is looked at, so when a later group throws, the
        // earlier ones have already been changed.
        group.write(link, values);
    }
}

ConfigValues ExportedValues(const ConfigValues &all)
{
    // False when the controlling key is absent as well as when it differs, so a dependent setting
    // is left out unless its condition is known to hold.
    const auto is = [&](const char *key, const char *value) { return all.count(key) && all.at(key) == value; };
    ConfigValues exported;
    for (const auto &[name, value] : all) {
        // An empty value stands for something without a name here, and an import could not turn it
        // back into a setting.
        if (value.empty())
            continue;
        // With mode "command", for instance, mode.trigger-interval is dropped while mode itself is
        // still exported.
        if ((name == "mode.trigger-interval" && !is("mode", "trigger")) ||
            (name == "interface.wiegand-format" && !is("interface.wiegand", "on")) ||
            (name == "interface.relay-hold-time" && !is("interface.relay", "on")) ||
            (name == "output.filter-time" && !is("output.filter", "on")))
            continue;
        exported[name] = value;
    }
    return exported;
}
