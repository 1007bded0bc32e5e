#include "core/ReaderSettings.h"

#include <arpa/inet.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "core/DottedAddress.h"
#include "core/FreqPoints.h"
#include "core/RfPower.h"
#include "core/DecimalText.h"
#include "core/ParameterAccess.h"
#include "core/ParameterBlock.h"
#include "core/ReaderFailure.h"
#include "core/ReaderSession.h"

namespace PB = ParameterBlock;

namespace {
using Byte = PB::Byte;

// A closed list of value names, each standing for one code.
using Choices = std::vector<std::pair<std::string, int>>;

std::optional<int> codeOf(const Choices &choices, const std::string &text)
{
    for (const auto &[name, code] : choices)
        if (name == text)
            return code;
    return std::nullopt;
}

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
    for (const auto &choice : choices)
        text += (text.empty() ? "" : "|") + choice.first;
    return text;
}

Choices numbered(const std::vector<std::string> &names)
{
    Choices choices;
    for (std::size_t i = 0; i < names.size(); ++i)
        choices.emplace_back(names[i], static_cast<int>(i));
    return choices;
}

const Choices kOnOff{{"off", 0}, {"on", 1}};
const Choices kLevels{{"low", 0}, {"high", 1}};
const Choices kRegions{{"china", 0}, {"north-america", 1}, {"europe", 2}};

SettingKey choiceKey(std::string name, const Choices &choices)
{
    return {std::move(name), joined(choices),
            [choices](const std::string &v) { return codeOf(choices, v).has_value(); }};
}

SettingKey numberKey(std::string name, int min, int max, std::string unit)
{
    return {std::move(name), std::to_string(min) + "-" + std::to_string(max) + unit,
            [min, max](const std::string &v) { return ParseInteger(v, min, max).has_value(); }};
}

int number(const std::string &text) { return static_cast<int>(*ParseInteger(text, -1000000, 1000000)); }
bool isOn(const std::string &text) { return text == "on"; }
std::string onOff(bool on) { return on ? "on" : "off"; }

// Every result reaches the session (which says once per connection that the
// reader does not support a setting); a failure ends the read or write.
void require(ReaderSession &session, int result, const std::string &what)
{
    session.succeeded(result);
    Require(result, what);
}

// A key kept in one parameter byte, alone or with others: its text from the
// byte, and the bits its (accepted) text sets in the byte.
struct ByteKey {
    SettingKey key;
    std::function<std::string(Byte)> decode;
    std::function<Byte(const std::string &)> encode;
};

SettingGroup byteGroup(int address, std::vector<ByteKey> byteKeys)
{
    SettingGroup group;
    for (const ByteKey &byteKey : byteKeys)
        group.keys.push_back(byteKey.key);
    group.parameter = address;
    group.byteOf = [byteKeys](const SettingValues &values) -> std::optional<Byte> {
        std::optional<Byte> byte;
        for (const ByteKey &byteKey : byteKeys)
            if (const auto found = values.find(byteKey.key.name);
                found != values.end() && byteKey.key.accepts(found->second))
                byte = static_cast<Byte>(byte.value_or(0) | byteKey.encode(found->second));
        return byte;
    };
    group.read = [address, byteKeys](ReaderSession &session, SettingValues &values) {
        Byte byte = 0;
        require(session, ReadParameterResult(session, address, &byte, 1),
                "reading parameter " + std::to_string(address));
        for (const ByteKey &byteKey : byteKeys)
            values[byteKey.key.name] = byteKey.decode(byte);
    };
    group.write = [address, byteOf = group.byteOf](ReaderSession &session, const SettingValues &values) {
        const Byte byte = *byteOf(values);
        require(session, WriteParameterResult(session, address, &byte, 1),
                "writing parameter " + std::to_string(address));
    };
    return group;
}

// A parameter byte that stands for one of a list of names, through the page's
// encodings; decode gives the name's position, or -1 when the byte stands for none.
SettingGroup namedByteGroup(std::string name, const std::vector<std::string> &names, int address,
                            std::function<int(Byte)> decode, std::function<Byte(int)> encode)
{
    const Choices choices = numbered(names);
    return byteGroup(address, {{choiceKey(std::move(name), choices),
                                [choices, decode](Byte byte) { return nameOf(choices, decode(byte)); },
                                [choices, encode](const std::string &v) { return encode(*codeOf(choices, v)); }}});
}

// A byte holding a list position as the page's lists do.
SettingGroup listByteGroup(std::string name, const std::vector<std::string> &names, int address)
{
    const int count = static_cast<int>(names.size());
    return namedByteGroup(
        std::move(name), names, address, [count](Byte b) { return PB::DecodeListPosition(b, count); },
        PB::EncodeListPosition);
}

std::string byteNumber(Byte byte) { return std::to_string(byte); }
Byte numberByte(const std::string &text) { return PB::LowByte(number(text)); }

// Whole seconds in one byte, 1 to 255 as the page checks them.
SettingGroup secondsGroup(std::string name, int address)
{
    SettingKey key{std::move(name), "1-255 (seconds)", [](const std::string &v) {
                       const auto seconds = ParseInteger(v, -1000000, 1000000);
                       return seconds && PB::CheckSeconds(static_cast<int>(*seconds)) == PB::SecondsCheck::Accepted;
                   }};
    return byteGroup(address, {{std::move(key), byteNumber, numberByte}});
}

SettingGroup plainByteGroup(std::string name, int address)
{
    return byteGroup(address, {{numberKey(std::move(name), 0, 255, ""), byteNumber, numberByte}});
}

// On/off keys, each one flag of a byte that the page encodes as a whole.
template <class Flags>
SettingGroup flagsByteGroup(int address, const std::vector<std::pair<std::string, bool Flags::*>> &flags,
                            Byte (*encode)(const Flags &), Flags (*decode)(Byte))
{
    std::vector<ByteKey> byteKeys;
    for (const auto &nameAndFlag : flags) {
        bool Flags::*flag = nameAndFlag.second;
        byteKeys.push_back({choiceKey(nameAndFlag.first, kOnOff),
                            [decode, flag](Byte byte) { return onOff(decode(byte).*flag); },
                            [encode, flag](const std::string &v) {
                                Flags only{};
                                only.*flag = isOn(v);
                                return encode(only);
                            }});
    }
    return byteGroup(address, std::move(byteKeys));
}

std::string portKey(int port, const char *what) { return "antenna." + std::to_string(port) + "." + what; }

SettingGroup antennaGroup()
{
    SettingGroup group;
    for (int port = 1; port <= 4; ++port)
        group.keys.push_back(choiceKey(portKey(port, "enabled"), kOnOff));
    group.read = [](ReaderSession &session, SettingValues &values) {
        const ReaderHandles &h = session.handles();
        int enabled = 0, status = 0;
        require(session, session.library().Config_GetAntenna(h.serial, h.socket, &enabled, &status, kReaderAddress),
                "antenna query");
        for (int port = 1; port <= 4; ++port)
            values[portKey(port, "enabled")] = onOff(enabled >> (port - 1) & 1);
    };
    group.write = [](ReaderSession &session, const SettingValues &values) {
        const ReaderHandles &h = session.handles();
        int mask = 0;
        for (int port = 1; port <= 4; ++port)
            mask |= isOn(values.at(portKey(port, "enabled"))) ? 1 << (port - 1) : 0;
        require(session, session.library().Config_SetAntenna(h.serial, h.socket, mask, kReaderAddress), "antenna set");
    };
    return group;
}

SettingGroup rfPowerGroup()
{
    SettingGroup group;
    for (int port = 1; port <= 4; ++port)
        group.keys.push_back(numberKey(portKey(port, "power"), kMinRfPower, kMaxRfPower, " (dBm)"));
    group.read = [](ReaderSession &session, SettingValues &values) {
        const ReaderHandles &h = session.handles();
        unsigned char power[4] = {};
        require(session, session.library().Config_GetRfPower(h.serial, h.socket, power, kReaderAddress),
                "RF power query");
        for (int port = 1; port <= 4; ++port)
            values[portKey(port, "power")] = std::to_string(power[port - 1]);
    };
    group.write = [](ReaderSession &session, const SettingValues &values) {
        const ReaderHandles &h = session.handles();
        unsigned char power[4];
        for (int port = 1; port <= 4; ++port)
            power[port - 1] = static_cast<unsigned char>(number(values.at(portKey(port, "power"))));
        require(session, session.library().Config_SetRfPower(h.serial, h.socket, power, kReaderAddress),
                "RF power set");
    };
    return group;
}

// "china", "north-america", "europe", or frequency points in MHz as the page
// labels them ("902.75,903.00"), each once.
std::optional<FreqPointList> parseFrequency(const std::string &text)
{
    FreqPointList list;
    if (const auto region = codeOf(kRegions, text)) {
        list.entries[0] = *region;
        return list;
    }
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        int index = 0;
        while (index < kFreqPointCount && FreqPointLabel(index).toStdString() != item)
            ++index;
        const auto used = list.entries.begin() + list.count;
        if (index == kFreqPointCount || std::find(list.entries.begin(), used, index) != used)
            return std::nullopt;
        list.entries[list.count++] = index;
    }
    if (list.count == 0 || text.back() == ',')
        return std::nullopt;
    return list;
}

std::string frequencyText(const FreqPointList &list)
{
    if (list.count == 0)
        return nameOf(kRegions, list.entries[0]);
    std::string text;
    for (int i = 0; i < UsableCount(list); ++i) {
        if (list.entries[i] < 0 || list.entries[i] >= kFreqPointCount)
            return {};
        text += (i ? "," : "") + FreqPointLabel(list.entries[i]).toStdString();
    }
    return text;
}

SettingGroup frequencyGroup()
{
    SettingGroup group;
    group.keys.push_back({"frequency", joined(kRegions) + "|MHz,MHz,... (900.00 to 930.75 in steps of 0.25)",
                          [](const std::string &v) { return parseFrequency(v).has_value(); }});
    group.read = [](ReaderSession &session, SettingValues &values) {
        const ReaderHandles &h = session.handles();
        FreqPointList list;
        require(
            session,
            session.library().Config_GetFreqPoint(h.serial, h.socket, &list.count, list.entries.data(), kReaderAddress),
            "frequency query");
        values["frequency"] = frequencyText(list);
    };
    group.write = [](ReaderSession &session, const SettingValues &values) {
        const ReaderHandles &h = session.handles();
        const FreqPointList list = *parseFrequency(values.at("frequency"));
        require(
            session,
            session.library().Config_SetFreqPoint(h.serial, h.socket, list.count, list.entries.data(), kReaderAddress),
            "frequency set");
    };
    return group;
}

// 0.0.0.0 is refused as the page refuses it: it would leave the reader unreachable.
bool isUsableAddress(const std::string &text)
{
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1 && address.s_addr != 0;
}

const char *const kNetworkKeys[3] = {"network.ip", "network.mask", "network.gateway"};

struct NetworkAccess {
    AddressBytes address[3]{};
    unsigned char port[2] = {};
};

NetworkAccess queryNetwork(ReaderSession &session)
{
    const ReaderHandles &h = session.handles();
    NetworkAccess access;
    require(session,
            session.library().Config_GetIntrnetAccess(h.serial, h.socket, access.address[0].data(),
                                                      access.address[1].data(), access.address[2].data(), access.port,
                                                      kReaderAddress),
            "network query");
    return access;
}

SettingGroup networkGroup()
{
    SettingGroup group;
    for (const char *name : kNetworkKeys)
        group.keys.push_back({name, "dotted IPv4 address, not 0.0.0.0", isUsableAddress});
    group.read = [](ReaderSession &session, SettingValues &values) {
        const NetworkAccess access = queryNetwork(session);
        for (int i = 0; i < 3; ++i)
            values[kNetworkKeys[i]] = DottedText(access.address[i]);
    };
    group.write = [](ReaderSession &session, const SettingValues &values) {
        // The port bytes travel with the addresses; they are sent back as the reader holds them.
        NetworkAccess access = queryNetwork(session);
        for (int i = 0; i < 3; ++i)
            access.address[i] = DottedBytes(values.at(kNetworkKeys[i]));
        const ReaderHandles &h = session.handles();
        require(session,
                session.library().Config_SetIntrnetAccess(h.serial, h.socket, access.address[0].data(),
                                                          access.address[1].data(), access.address[2].data(),
                                                          access.port, kReaderAddress),
                "network set");
    };
    return group;
}

// An output port's level: set on the output, queried as the page does on the port's input.
SettingGroup ioGroup(std::string name, unsigned char portCode)
{
    SettingGroup group;
    group.keys.push_back(choiceKey(name, kLevels));
    group.read = [=](ReaderSession &session, SettingValues &values) {
        const ReaderHandles &h = session.handles();
        unsigned char level = 0;
        require(session, session.library().Config_GetInPort(h.serial, h.socket, portCode, &level, kReaderAddress),
                name + " query");
        values[name] = nameOf(kLevels, level);
    };
    group.write = [=](ReaderSession &session, const SettingValues &values) {
        const ReaderHandles &h = session.handles();
        const auto level = static_cast<unsigned char>(*codeOf(kLevels, values.at(name)));
        require(session, session.library().Config_SetOutPort(h.serial, h.socket, portCode, level, kReaderAddress),
                name + " set");
    };
    return group;
}

SettingGroup timeIntervalGroup()
{
    SettingKey key{"output.time-interval", "0-2550 (milliseconds, a multiple of 10)", [](const std::string &v) {
                       const auto ms = ParseInteger(v, 0, 2550);
                       return ms && *ms % 10 == 0;
                   }};
    return byteGroup(PB::kTimeInterval,
                     {{std::move(key), [](Byte byte) { return std::to_string(PB::DecodeTimeInterval(byte)); },
                       [](const std::string &v) { return *PB::EncodeTimeInterval(v); }}});
}

std::vector<SettingGroup> buildGroups()
{
    using Interfaces = PB::OutputInterfaces;
    std::vector<SettingGroup> groups{
        antennaGroup(),
        rfPowerGroup(),
        frequencyGroup(),
        networkGroup(),
        ioGroup("io.p1", 0),
        ioGroup("io.p2", 1),
        ioGroup("io.relay", 2),
        flagsByteGroup<PB::LedBuzzer>(PB::kLedBuzzer,
                                      {{"led", &PB::LedBuzzer::led}, {"buzzer", &PB::LedBuzzer::buzzer}},
                                      PB::EncodeLedBuzzer, PB::DecodeLedBuzzer),
        namedByteGroup(
            "mode", {"command", "timing", "trigger"}, PB::kWorkingMode,
            [](Byte b) { return static_cast<int>(PB::DecodeWorkingMode(b)); },
            [](int i) { return PB::EncodeWorkingMode(static_cast<PB::WorkingMode>(i)); }),
        secondsGroup("mode.trigger-interval", PB::kTriggerInterval),
        flagsByteGroup<Interfaces>(PB::kOutputInterfaces,
                                   {{"interface.rs485", &Interfaces::rs485},
                                    {"interface.wiegand", &Interfaces::wiegand},
                                    {"interface.rs232", &Interfaces::rs232},
                                    {"interface.network", &Interfaces::network},
                                    {"interface.relay", &Interfaces::relay}},
                                   PB::EncodeInterfaces, PB::DecodeInterfaces),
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

const SettingGroup *groupOf(const std::string &name)
{
    for (const SettingGroup &group : SettingGroups())
        for (const SettingKey &key : group.keys)
            if (key.name == name)
                return &group;
    return nullptr;
}

const SettingGroup *groupAt(int parameter)
{
    for (const SettingGroup &group : SettingGroups())
        if (group.parameter == parameter)
            return &group;
    return nullptr;
}

const SettingKey *findKey(const std::string &name)
{
    const SettingGroup *group = groupOf(name);
    if (!group)
        return nullptr;
    return &*std::find_if(group->keys.begin(), group->keys.end(), [&](const SettingKey &k) { return k.name == name; });
}

bool holdsAny(const SettingGroup &group, const SettingValues &values)
{
    return std::any_of(group.keys.begin(), group.keys.end(), [&](const SettingKey &k) { return values.count(k.name); });
}

// Whether a key's value counts among the values: always, unless its parameter
// has a switch (ParameterBlock::kDependencies) that the values do not turn on.
bool counts(const std::string &name, const SettingValues &values)
{
    const SettingGroup *group = groupOf(name);
    if (!group || !group->parameter)
        return true;
    for (const PB::Dependency &dependency : PB::kDependencies) {
        if (dependency.setting != *group->parameter)
            continue;
        const std::optional<Byte> switchByte = groupAt(dependency.switchAddress)->byteOf(values);
        return switchByte && dependency.follows(*switchByte);
    }
    return true;
}
} // namespace

const std::vector<SettingGroup> &SettingGroups()
{
    static const std::vector<SettingGroup> groups = buildGroups();
    return groups;
}

bool IsSettingKey(const std::string &name) { return findKey(name) != nullptr; }

std::vector<std::string> CheckAssignments(const SettingValues &assignments)
{
    std::vector<std::string> problems;
    for (const auto &[name, value] : assignments) {
        const SettingKey *key = findKey(name);
        if (!key)
            problems.push_back("unknown key \"" + name + "\"");
        else if (!key->accepts(value))
            problems.push_back(name + ": \"" + value + "\" is not accepted (" + key->accepted + ")");
    }
    return problems;
}

SettingValues ExportedValues(const SettingValues &all)
{
    SettingValues exported;
    for (const auto &[name, value] : all)
        if (!value.empty() && counts(name, all))
            exported[name] = value;
    return exported;
}

SettingValues ReaderSettings::read(const std::vector<std::string> &keys) const
{
    const std::vector<SettingGroup> &groups = SettingGroups();
    std::vector<bool> wanted(groups.size(), keys.empty());
    for (const std::string &name : keys) {
        const SettingGroup *group = groupOf(name);
        if (!group)
            throw std::invalid_argument("unknown key \"" + name + "\"");
        wanted[static_cast<std::size_t>(group - groups.data())] = true;
    }
    SettingValues values;
    for (std::size_t g = 0; g < groups.size(); ++g)
        if (wanted[g])
            groups[g].read(session_, values);
    return values;
}

void ReaderSettings::write(const SettingValues &assignments) const
{
    for (const SettingGroup &group : SettingGroups()) {
        if (!holdsAny(group, assignments))
            continue;
        SettingValues values;
        const bool partial = std::any_of(group.keys.begin(), group.keys.end(),
                                         [&](const SettingKey &k) { return !assignments.count(k.name); });
        if (partial)
            group.read(session_, values);
        for (const SettingKey &key : group.keys)
            if (assignments.count(key.name))
                values[key.name] = assignments.at(key.name);
        for (const SettingKey &key : group.keys)
            if (!key.accepts(values[key.name]))
                throw ReaderFailure("the reader holds a value for " + key.name +
                                    " that cannot be written back; set it as well");
        group.write(session_, values);
    }
}
