/*
 * Reads, checks and writes a reader's settings in two ways that share the same library calls. One
 * is a table of groups, built once: a group holds named text keys, the check for their texts, and
 * a read and a write that move the whole group together. ReaderSettings::read, readAvailable and
 * write walk that table and report failure by exception. The other is the window's operations,
 * which take typed values, mostly log an outcome line and return a default or an empty optional on
 * failure. A group is sent whole, so write first reads any group that is assigned only in part.
 */
#include "core/ReaderSettings.h"

#include <arpa/inet.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "core/DecimalText.h"
#include "core/FreqPoints.h"
#include "core/InventorySettingsText.h"
#include "core/Language.h"
#include "core/Outcome.h"
#include "core/ParameterAccess.h"
#include "core/ReaderFailure.h"
#include "core/ReaderSession.h"
#include "core/RfPower.h"

namespace PB = ParameterBlock;

namespace {
using Byte = PB::Byte;

// ---- reader calls ----

// A library call with the session's handles before its own arguments and the reader address after them.
template <class Entry, class... Args> int call(ReaderSession &session, Entry ReaderLibrary::*entry, Args... args)
{
    // With port 5, call(session, &ReaderLibrary::Config_GetPortRfPower, 5, &dbm) becomes
    // Config_GetPortRfPower(serial, socket, 5, &dbm, kReaderAddress). The extra arguments are
    // taken by value, so results come back only through pointers.
    const ReaderHandles &h = session.handles();
    return (session.library().*entry)(h.serial, h.socket, args..., kReaderAddress);
}

// A setting the reader does not have: its protocol has no message for it, or it lacks the antenna port.
struct SettingLacking : ReaderFailure {
    SettingLacking(const std::string &what, int result) : ReaderFailure(what), portMissing(result == RFID_ERR_NO_PORT)
    {
    }
    // Tells a missing antenna port from a missing protocol message. readGroups reports only the
    // second kind when all keys are read, because a reader with fewer ports is an ordinary case
    // there.
    bool portMissing;
};

// Every result reaches the session (which says once per connection that the
// reader does not support a setting); a failure ends the read or write.
void require(ReaderSession &session, int result, const std::string &what)
{
    // Called for its notice, not for its answer. It has to come before the throws below, which
    // would otherwise skip the once-per-connection line about an unsupported setting.
    session.succeeded(result);
    if (result == RFID_ERR_UNSUPPORTED || result == RFID_ERR_NO_PORT)
        throw SettingLacking(what + ": " + ResultText(result), result);
    Require(result, what);
}

// Every reader has keys for ports 1-4, the ports of Config_GetRfPower and Config_SetRfPower.
constexpr int kFirstPorts = 4;
// Bit 0 stands for port 1, so four ports give (1 << 4) - 1 = 15, the bits 0 to 3.
constexpr int kFirstPortsMask = (1 << kFirstPorts) - 1;

int portPower(ReaderSession &session, int port, int &dbm)
{
    return call(session, &ReaderLibrary::Config_GetPortRfPower, port, &dbm);
}

// The antenna ports the reader has: the highest port it gives the RF power of, at least the first four.
int portCount(ReaderSession &session)
{
    // Asks from the highest port down, so the first port that answers is the count, and the ports
    // below it are taken to exist. If the ports above 6 are refused with RFID_ERR_NO_PORT and 6
    // answers, the count is 6. Ports 1-4 are not asked for.
    for (int port = RFID_MAX_PORTS; port > kFirstPorts; --port) {
        int dbm = 0;
        const int result = portPower(session, port, dbm);
        if (result == RFID_OK)
            return port;
        // Only RFID_ERR_NO_PORT means that the next lower port is worth a try. Another failure
        // must end the query, or a broken connection would look like a reader with four ports.
        if (result != RFID_ERR_NO_PORT)
            require(session, result, "antenna port query");
    }
    return kFirstPorts;
}

// The network addresses travel with the reader's TCP port, high byte first.
struct NetworkAccess {
    NetworkAddresses addresses;
    std::array<unsigned char, 2> port{};
};

int queryNetworkAccess(ReaderSession &session, NetworkAccess &access)
{
    NetworkAddresses &a = access.addresses;
    // The port bytes come back in the same call as the addresses, so a caller that means to send
    // the addresses again can keep the port unchanged.
    return call(session, &ReaderLibrary::Config_GetIntrnetAccess, a.ip.data(), a.mask.data(), a.gateway.data(),
                access.port.data());
}

int sendNetworkAccess(ReaderSession &session, const NetworkAccess &access)
{
    const NetworkAddresses &a = access.addresses;
    return call(session, &ReaderLibrary::Config_SetIntrnetAccess, a.ip.data(), a.mask.data(), a.gateway.data(),
                access.port.data());
}

// Entries of the page's Memory and Data Output lists, which the output.bank and output.data names follow.
constexpr int kMemoryBanks = 3;
// The three positions include none here. In output.bank the name none is instead the extra
// position 3, after the kMemoryBanks real banks.
constexpr int kDataOutputs = 3;

// ---- keys ----

// A closed list of value names, each standing for one code.
using Choices = std::vector<std::pair<std::string, int>>;

// Names match letter for letter, so "Off" is not "off". Callers that dereference the result rely
// on the key's check having accepted the text before.
std::optional<int> codeOf(const Choices &choices, const std::string &text)
{
    for (const auto &[name, code] : choices)
        if (name == text)
            return code;
    return std::nullopt;
}

// A code outside the list gives an empty text. Such a reading stays among the values as an empty
// entry, which ExportedValues leaves out and which no choice key accepts on the way back to the
// reader.
std::string nameOf(const Choices &choices, int code)
{
    for (const auto &[name, value] : choices)
        if (value == code)
            return name;
    return {};
}

// Gives the accepted-values text that a refused assignment is reported with: kOnOff becomes
// "off|on".
std::string joined(const Choices &choices)
{
    std::string text;
    for (const auto &choice : choices)
        text += (text.empty() ? "" : "|") + choice.first;
    return text;
}

// The position is the code: {"command", "timing", "trigger"} gives 0, 1 and 2. The order of the
// names in buildGroups is therefore part of what is sent to the reader, and a new name belongs
// where its code puts it.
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
const Choices kTargets{{"A", RFID_TARGET_A}, {"B", RFID_TARGET_B}, {"AB", RFID_TARGET_AB}};

SettingKey choiceKey(std::string name, const Choices &choices)
{
    // The check captures its own copy of the choices. namedByteGroup passes a local list, and the
    // key lives on in the table long after that list is gone.
    return {std::move(name), joined(choices),
            [choices](const std::string &v) { return codeOf(choices, v).has_value(); }};
}

SettingKey numberKey(std::string name, int min, int max, std::string unit)
{
    // The accepted text and the check come from the same limits, so the two cannot drift apart: 0
    // and 255 with no unit read "0-255".
    return {std::move(name), std::to_string(min) + "-" + std::to_string(max) + unit,
            [min, max](const std::string &v) { return ParseInteger(v, min, max).has_value(); }};
}

// The parse result is dereferenced without a test, so the text must have passed its key's check.
// ReaderSettings::write makes that check before it calls a group's write. The limits keep the cast
// within int.
int number(const std::string &text) { return static_cast<int>(*ParseInteger(text, -1000000, 1000000)); }
// Whatever is not exactly "on" counts as off here; refusing other words is the task of the key's
// check.
bool isOn(const std::string &text) { return text == "on"; }
std::string onOff(bool on) { return on ? "on" : "off"; }

// A key kept in one parameter byte, alone or with others: its text from the
// byte, and the bits its (accepted) text sets in the byte.
struct ByteKey {
    SettingKey key;
    std::function<std::string(Byte)> decode;
    // Returns the bits of this key alone and leaves the others zero, because byteOf joins the
    // results of all keys in the byte with OR.
    std::function<Byte(const std::string &)> encode;
};

// Builds a group around one parameter byte. A write sends the joined bits of the keys and nothing
// else, so a bit that no key stands for is not carried over from the reader. The lambdas hold
// copies of the keys, since they outlive this call.
SettingGroup byteGroup(int address, std::vector<ByteKey> byteKeys)
{
    SettingGroup group;
    for (const ByteKey &byteKey : byteKeys)
        group.keys.push_back(byteKey.key);
    group.parameter = address;
    // Gives the byte that the values describe, without touching the reader: counts() uses it to
    // look at a switch, and write to get what it sends. Absent keys and texts that are not
    // accepted add no bits. The result is empty when no key contributes, which differs from a byte
    // of 0, as when every flag is "off".
    group.byteOf = [byteKeys](const SettingValues &values) -> std::optional<Byte> {
        std::optional<Byte> byte;
        for (const ByteKey &byteKey : byteKeys)
            if (const auto found = values.find(byteKey.key.name);
                found != values.end() && byteKey.key.accepts(found->second))
                byte = static_cast<Byte>(byte.value_or(0) | byteKey.encode(found->second));
        return byte;
    };
    // One reader call serves all keys of the byte, so flags that share it come from the same
    // moment.
    group.read = [address, byteKeys](ReaderSession &session, SettingValues &values) {
        Byte byte = 0;
        require(session, ReadParameterResult(session, address, &byte, 1),
                "reading parameter " + std::to_string(address));
        for (const ByteKey &byteKey : byteKeys)
            values[byteKey.key.name] = byteKey.decode(byte);
    };
    // Takes a copy of the byteOf function, not a reference to the local group, which is gone when
    // the write runs.
    group.write = [address, byteOf = group.byteOf](ReaderSession &session, const SettingValues &values) {
        // Dereferencing needs at least one accepted key. ReaderSettings::write sees to that, as it
        // skips groups without an assignment and checks the merged texts first.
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
    // A name and its byte meet through the position: "trigger" is position 2 of the mode names,
    // and encode(2) gives the byte to send. On the way back a decode result of -1 finds no name
    // and leaves the text empty.
    const Choices choices = numbered(names);
    return byteGroup(address, {{choiceKey(std::move(name), choices),
                                [choices, decode](Byte byte) { return nameOf(choices, decode(byte)); },
                                [choices, encode](const std::string &v) { return encode(*codeOf(choices, v)); }}});
}

// A byte holding a list position as the page's lists do.
SettingGroup listByteGroup(std::string name, const std::vector<std::string> &names, int address)
{
    // The count comes from the names themselves, so adding a name also widens the positions that
    // decoding lets through.
    const int count = static_cast<int>(names.size());
    return namedByteGroup(
        std::move(name), names, address, [count](Byte b) { return PB::DecodeListPosition(b, count); },
        PB::EncodeListPosition);
}

// to_string sees the byte as an integer, so 65 becomes "65" and not the letter.
std::string byteNumber(Byte byte) { return std::to_string(byte); }
// The keys that use this accept at most 255, so taking the low byte cuts nothing off.
Byte numberByte(const std::string &text) { return PB::LowByte(number(text)); }

// Whole seconds in one byte, 1 to 255 as the page checks them.
SettingGroup secondsGroup(std::string name, int address)
{
    // The wide parse range leaves the decision to CheckSeconds, the rule setFollowing applies to
    // the window's values, and keeps the cast to int within range. 0 and 256 are both refused
    // here.
    SettingKey key{std::move(name), "1-255 (seconds)", [](const std::string &v) {
                       const auto seconds = ParseInteger(v, -1000000, 1000000);
                       return seconds && PB::CheckSeconds(static_cast<int>(*seconds)) == PB::SecondsCheck::Accepted;
                   }};
    return byteGroup(address, {{std::move(key), byteNumber, numberByte}});
}

SettingGroup plainByteGroup(std::string name, int address)
{
    // Zero is accepted here, unlike in secondsGroup.
    return byteGroup(address, {{numberKey(std::move(name), 0, 255, ""), byteNumber, numberByte}});
}

// On/off keys, each one flag of a byte that the page encodes as a whole.
template <class Flags>
SettingGroup flagsByteGroup(int address, const std::vector<std::pair<std::string, bool Flags::*>> &flags,
                            Byte (*encode)(const Flags &), Flags (*decode)(Byte))
{
    std::vector<ByteKey> byteKeys;
    for (const auto &nameAndFlag : flags) {
        // A local copy of the member pointer, which the two lambdas capture by value; the list it
        // comes from belongs to the caller.
        bool Flags::*flag = nameAndFlag.second;
        byteKeys.push_back({choiceKey(nameAndFlag.first, kOnOff),
                            [decode, flag](Byte byte) { return onOff(decode(byte).*flag); },
                            [encode, flag](const std::string &v) {
                                // Encodes the byte with just this flag set as asked. byteOf then
                                // joins the bytes: with rs485 and relay "on", the result is the OR
                                // of the byte for rs485 alone and the byte for relay alone. This
                                // holds as long as an encoder gives each flag its own bit and an
                                // off flag no bit.
                                Flags only{};
                                only.*flag = isOn(v);
                                return encode(only);
                            }});
    }
    return byteGroup(address, std::move(byteKeys));
}

// The one place where port key names are formed, for example "antenna.5.power". Key lists, reads
// and writes must agree on the spelling, since values are looked up by it.
std::string portKey(int port, const char *what) { return "antenna." + std::to_string(port) + "." + what; }

SettingKey powerKey(int port) { return numberKey(portKey(port, "power"), kMinRfPower, kMaxRfPower, " (dBm)"); }

// The enabled ports, 1-4 on every reader and 5-8 on a reader that has them.
SettingGroup antennaGroup()
{
    // The key list names all ports up to RFID_MAX_PORTS, but the read below fills in only those
    // the reader has. A key without a value after a successful read is how readGroups notices a
    // missing port.
    SettingGroup group;
    for (int port = 1; port <= RFID_MAX_PORTS; ++port)
        group.keys.push_back(choiceKey(portKey(port, "enabled"), kOnOff));
    group.read = [](ReaderSession &session, SettingValues &values) {
        AntennaPorts ports;
        require(session, call(session, &ReaderLibrary::Config_GetAntenna, &ports.enabled, &ports.connected),
                "antenna query");
        // A cleared bit in the enabled mask may mean a port that is switched off or one that is
        // not there, so the number of ports has to be asked for separately.
        const int count = portCount(session);
        // Port 1 is bit 0. An enabled mask of 5 (binary 0101) gives "on" for ports 1 and 3 and
        // "off" for 2 and 4; the shift binds tighter than the & here.
        for (int port = 1; port <= count; ++port)
            values[portKey(port, "enabled")] = onOff(ports.enabled >> (port - 1) & 1);
    };
    group.write = [](ReaderSession &session, const SettingValues &values) {
        // Ports 1 and 3 "on" give 1 | 4 = 5. A port without a value counts as off, so the ports
        // that were not assigned must have been filled in from the reader first;
        // ReaderSettings::write does that for a partly assigned group.
        int mask = 0;
        for (int port = 1; port <= RFID_MAX_PORTS; ++port)
            if (const auto enabled = values.find(portKey(port, "enabled"));
                enabled != values.end() && isOn(enabled->second))
                mask |= 1 << (port - 1);
        require(session, call(session, &ReaderLibrary::Config_SetAntenna, mask), "antenna set");
    };
    return group;
}

SettingGroup firstPortsPowerGroup()
{
    SettingGroup group;
    for (int port = 1; port <= kFirstPorts; ++port)
        group.keys.push_back(powerKey(port));
    group.read = [](ReaderSession &session, SettingValues &values) {
        FirstPortPowers power{};
        require(session, call(session, &ReaderLibrary::Config_GetRfPower, power.data()), "RF power query");
        for (int port = 1; port <= kFirstPorts; ++port)
            values[portKey(port, "power")] = std::to_string(power[port - 1]);
    };
    group.write = [](ReaderSession &session, const SettingValues &values) {
        FirstPortPowers power{};
        // One byte per port, port 1 at index 0. at() throws for an absent key, so all four must be
        // present: changing only antenna.2.power works because write has read the other three
        // before.
        for (int port = 1; port <= kFirstPorts; ++port)
            power[port - 1] = static_cast<unsigned char>(number(values.at(portKey(port, "power"))));
        require(session, call(session, &ReaderLibrary::Config_SetRfPower, power.data()), "RF power set");
    };
    return group;
}

// The power of one port above the first four, on a reader that has it.
SettingGroup portPowerGroup(int port)
{
    // Each higher port is a group of its own, since the library call takes one port at a time. A
    // reader without port 7 then lacks just that key, and the other ports are still read.
    SettingGroup group;
    group.keys.push_back(powerKey(port));
    const std::string key = group.keys.front().name;
    group.read = [port, key](ReaderSession &session, SettingValues &values) {
        int dbm = 0;
        // A port that is not there ends in SettingLacking with portMissing set, which readGroups
        // catches.
        require(session, portPower(session, port, dbm), key + " query");
        values[key] = std::to_string(dbm);
    };
    group.write = [port, key](ReaderSession &session, const SettingValues &values) {
        require(session, call(session, &ReaderLibrary::Config_SetPortRfPower, port, number(values.at(key))),
                key + " set");
    };
    return group;
}

// "china", "north-america", "europe", or frequency points in MHz as the page
// labels them ("902.75,903.00"), each once.
std::optional<FreqPointList> parseFrequency(const std::string &text)
{
    // Two kinds of setting share one list: with count 0 the first entry is a region code,
    // otherwise the first count entries are indexes of frequency points. "europe" gives count 0
    // and entries[0] = 2.
    FreqPointList list;
    if (const auto region = codeOf(kRegions, text)) {
        list.entries[0] = *region;
        return list;
    }
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        int index = 0;
        // Points are compared as text with the page's labels, so "902.75" is found but "902.750"
        // or " 902.75" is not. An empty item, as between two commas, matches no label and ends the
        // parse below.
        while (index < kFreqPointCount && FreqPointLabel(index).toStdString() != item)
            ++index;
        const auto used = list.entries.begin() + list.count;
        // Looks only through the entries filled so far. Refusing a repeated point also keeps count
        // from growing past kFreqPointCount.
        if (index == kFreqPointCount || std::find(list.entries.begin(), used, index) != used)
            return std::nullopt;
        list.entries[list.count++] = index;
    }
    // getline yields no empty last item after a trailing comma, so that comma has to be looked for
    // itself. An empty text is caught by the count test, which must come first because back()
    // needs at least one character.
    if (list.count == 0 || text.back() == ',')
        return std::nullopt;
    return list;
}

std::string frequencyText(const FreqPointList &list)
{
    // The counterpart of parseFrequency: count 0 is a region, and an unknown region code gives an
    // empty text.
    if (list.count == 0)
        return nameOf(kRegions, list.entries[0]);
    std::string text;
    for (int i = 0; i < UsableCount(list); ++i) {
        // One index outside the table empties the whole text. A shortened list would look like a
        // valid setting and could be written back as one, whereas parseFrequency refuses an empty
        // text.
        if (list.entries[i] < 0 || list.entries[i] >= kFreqPointCount)
            return {};
        text += (i ? "," : "") + FreqPointLabel(list.entries[i]).toStdString();
    }
    return text;
}

int sendFrequency(ReaderSession &session, const FreqPointList &list)
{
    return call(session, &ReaderLibrary::Config_SetFreqPoint, list.count, list.entries.data());
}

SettingGroup frequencyGroup()
{
    SettingGroup group;
    group.keys.push_back({"frequency", joined(kRegions) + "|MHz,MHz,... (900.00 to 930.75 in steps of 0.25)",
                          [](const std::string &v) { return parseFrequency(v).has_value(); }});
    group.read = [](ReaderSession &session, SettingValues &values) {
        FreqPointList list;
        require(session, call(session, &ReaderLibrary::Config_GetFreqPoint, &list.count, list.entries.data()),
                "frequency query");
        values["frequency"] = frequencyText(list);
    };
    // With a single key the group is never partly assigned, so write sends the assigned text
    // without reading the frequency first.
    group.write = [](ReaderSession &session, const SettingValues &values) {
        require(session, sendFrequency(session, *parseFrequency(values.at("frequency"))), "frequency set");
    };
    return group;
}

// 0.0.0.0 is refused as the page refuses it: it would leave the reader unreachable.
bool isUsableAddress(const std::string &text)
{
    // inet_pton returns 1 only for a complete dotted address, so "192.168.1" is refused. The zero
    // test needs no byte swapping, as zero is the same in both byte orders.
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1 && address.s_addr != 0;
}

constexpr AddressBytes NetworkAddresses::*kNetworkFields[3] = {&NetworkAddresses::ip, &NetworkAddresses::mask,
                                                               &NetworkAddresses::gateway};
// Runs parallel to kNetworkFields: index 0 is the address, 1 the mask and 2 the gateway in both.
// Reads and writes pair them by index, so the two must keep the same order.
const char *const kNetworkKeys[3] = {"network.ip", "network.mask", "network.gateway"};

SettingGroup networkGroup()
{
    SettingGroup group;
    for (const char *name : kNetworkKeys)
        group.keys.push_back({name, "dotted IPv4 address, not 0.0.0.0", isUsableAddress});
    group.read = [](ReaderSession &session, SettingValues &values) {
        NetworkAccess access;
        require(session, queryNetworkAccess(session, access), "network query");
        for (int i = 0; i < 3; ++i)
            values[kNetworkKeys[i]] = DottedText(access.addresses.*kNetworkFields[i]);
    };
    group.write = [](ReaderSession &session, const SettingValues &values) {
        // The port bytes travel with the addresses; they are sent back as the reader holds them.
        NetworkAccess access;
        require(session, queryNetworkAccess(session, access), "network query");
        // All three addresses are replaced, so the port is the only thing kept from the query
        // above. By now write has completed the three texts and checked them.
        for (int i = 0; i < 3; ++i)
            access.addresses.*kNetworkFields[i] = DottedBytes(values.at(kNetworkKeys[i]));
        require(session, sendNetworkAccess(session, access), "network set");
    };
    return group;
}

// An output port's level: set on the output, queried as the page does on the port's input.
SettingGroup ioGroup(std::string name, unsigned char portCode)
{
    SettingGroup group;
    // The name is copied here and not moved, because both lambdas below still need it as their key
    // and in their failure texts.
    group.keys.push_back(choiceKey(name, kLevels));
    group.read = [=](ReaderSession &session, SettingValues &values) {
        unsigned char level = 0;
        require(session, call(session, &ReaderLibrary::Config_GetInPort, portCode, &level), name + " query");
        // A level other than 0 or 1 has no name and reads as an empty text.
        values[name] = nameOf(kLevels, level);
    };
    group.write = [=](ReaderSession &session, const SettingValues &values) {
        const auto level = static_cast<unsigned char>(*codeOf(kLevels, values.at(name)));
        require(session, call(session, &ReaderLibrary::Config_SetOutPort, portCode, level), name + " set");
    };
    return group;
}

SettingGroup timeIntervalGroup()
{
    // The multiples of 10 from 0 to 2550 are 256 values, as many as one byte can tell apart. The
    // write dereferences what EncodeTimeInterval returns, so this check must not accept a text
    // that the encoder refuses.
    SettingKey key{"output.time-interval", "0-2550 (milliseconds, a multiple of 10)", [](const std::string &v) {
                       const auto ms = ParseInteger(v, 0, 2550);
                       return ms && *ms % 10 == 0;
                   }};
    return byteGroup(PB::kTimeInterval,
                     {{std::move(key), [](Byte byte) { return std::to_string(PB::DecodeTimeInterval(byte)); },
                       [](const std::string &v) { return *PB::EncodeTimeInterval(v); }}});
}

// The Gen2 inventory settings of the multi-tag runs (LLRP readers).
SettingGroup gen2Group()
{
    // No parameter address is set, so counts() treats these keys as present whatever the other
    // values say, and groupAt never finds this group.
    SettingGroup group;
    group.keys = {numberKey(kGen2Session, 0, 3, ""),
                  choiceKey(kGen2Target, kTargets),
                  numberKey(kGen2Population, 0, 0xFFFF, " (expected tags; 0: the reader's choice)"),
                  {kGen2Mode, std::string(kReaderRfMode) + "|ID (an RF mode's id, as korvan-cli modes lists them)",
                   [](const std::string &v) { return ParseRfModeChoice(v).has_value(); }}};
    for (const char *name : kGen2Select)
        group.keys.push_back({name, std::string(kNoSelectFilter) + "|BANK:BITPTR:HEXMASK[:ACTION]",
                              [](const std::string &v) { return v == kNoSelectFilter || ParseSelectFilter(v); }});
    group.read = [](ReaderSession &session, SettingValues &values) {
        RFID_InventorySettings settings{};
        require(session, call(session, &ReaderLibrary::GEN2_GetInventorySettings, &settings),
                "inventory settings query");
        for (auto &[key, value] : Gen2SettingValues(settings))
            values[key] = value;
    };
    group.write = [](ReaderSession &session, const SettingValues &values) {
        // The settings travel as one structure, so changing a single Gen2 key goes through a read
        // of all of them, a merge in ReaderSettings::write and one call here.
        const RFID_InventorySettings settings = Gen2SettingsOf(values);
        require(session, call(session, &ReaderLibrary::GEN2_SetInventorySettings, &settings), "inventory settings");
    };
    return group;
}

std::vector<SettingGroup> buildGroups()
{
    using Interfaces = PB::OutputInterfaces;
    // The order of the table is the order in which groups are read and written. A key name must
    // appear once, as lookups stop at the first match, and every switch address named in
    // PB::kDependencies needs a byte group here, because counts() dereferences it. For
    // output.bank, "none" is position 3: it is encoded from -1, and a byte that decodes to no bank
    // comes back as 3.
    return {antennaGroup(),
            firstPortsPowerGroup(),
            portPowerGroup(5),
            portPowerGroup(6),
            portPowerGroup(7),
            portPowerGroup(8),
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
                [](Byte b) { return PB::DecodeMemoryBank(b, kMemoryBanks).value_or(kMemoryBanks); },
                [](int i) { return PB::EncodeMemoryBank(i == kMemoryBanks ? -1 : i); }),
            listByteGroup("output.data", {"direct", "buffer", "none"}, PB::kDataOutput),
            plainByteGroup("output.start", PB::kStartAddress),
            plainByteGroup("output.length", PB::kLength),
            namedByteGroup(
                "output.filter", {"off", "on"}, PB::kFilterEnable, [](Byte b) { return PB::DecodeFilter(b) ? 1 : 0; },
                [](int i) { return PB::EncodeFilter(i == 1); }),
            plainByteGroup("output.filter-time", PB::kFilterTime),
            gen2Group()};
}

const SettingGroup *groupOf(const std::string &name)
{
    // The pointer leads into the table, which does not change once built, so callers may keep it
    // and readGroups can turn it into an index. nullptr means an unknown key.
    for (const SettingGroup &group : SettingGroups())
        for (const SettingKey &key : group.keys)
            if (key.name == name)
                return &group;
    return nullptr;
}

const SettingGroup *groupAt(int parameter)
{
    // group.parameter is optional, and an empty one equals no address, so the groups that are not
    // parameter bytes are passed over.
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
    // The search cannot come back empty-handed, since groupOf has just found the name in this very
    // group; hence no test before the dereference.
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
    // Unknown names and groups that are not parameter bytes have no switch to ask about.
    if (!group || !group->parameter)
        return true;
    for (const PB::Dependency &dependency : PB::kDependencies) {
        if (dependency.setting != *group->parameter)
            continue;
        // The switch is judged from the given values, not from the reader. When they hold none of
        // the switch's keys, byteOf is empty and the setting does not count. The first dependency
        // that names the setting decides.
        const std::optional<Byte> switchByte = groupAt(dependency.switchAddress)->byteOf(values);
        return switchByte && dependency.follows(*switchByte);
    }
    return true;
}

// A key the reader lacks, with why.
struct MissingKey {
    std::string key;
    std::string why;
};

struct GroupsRead {
    SettingValues values;
    std::vector<MissingKey> missing;
};

// Reads the groups of the keys (every group when none is named). A named key
// the reader lacks is missing; of all keys, those of the groups its protocol has no message for.
GroupsRead readGroups(ReaderSession &session, const std::vector<std::string> &keys)
{
    const std::vector<SettingGroup> &groups = SettingGroups();
    // With no keys named, every entry starts out true and the loop below has nothing to do.
    std::vector<bool> wanted(groups.size(), keys.empty());
    for (const std::string &name : keys) {
        const SettingGroup *group = groupOf(name);
        // Names are all checked before the first group is read, so a misspelt key fails without
        // any call to the reader.
        if (!group)
            throw std::invalid_argument("unknown key \"" + name + "\"");
        // groupOf returns a pointer into this same vector, so the difference is the group's index.
        // Two keys of one group mark the same entry, and the group is read once.
        wanted[static_cast<std::size_t>(group - groups.data())] = true;
    }
    GroupsRead read;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (!wanted[g])
            continue;
        std::optional<SettingLacking> lacking;
        // A setting the reader lacks is noted and the remaining groups are still read. Other
        // failures are not caught: they leave the function, and the values read so far go with
        // them.
        try {
            groups[g].read(session, read.values);
        } catch (const SettingLacking &failure) {
            lacking = failure;
        }
        for (const SettingKey &key : groups[g].keys) {
            // A named key is missing when the read gave it no value, whether or not the group
            // failed. On a reader with four ports, antenna.6.enabled has no value although its
            // group was read, so the port message is made up here, while antenna.6.power brings
            // the text of its own failure. With no keys named, missing ports are passed over and
            // only groups without a protocol message are listed.
            const bool named = std::find(keys.begin(), keys.end(), key.name) != keys.end();
            if (named && !read.values.count(key.name))
                read.missing.push_back(
                    {key.name, lacking ? lacking->what() : key.name + ": " + ResultText(RFID_ERR_NO_PORT)});
            else if (keys.empty() && lacking && !lacking->portMissing)
                read.missing.push_back({key.name, lacking->what()});
        }
    }
    return read;
}

// ---- the window's operations ----

// Tells the session of a call's result and logs the outcome's line; whether the call succeeded.
bool logged(ReaderSession &session, int result, const Outcome &outcome)
{
    // Must come before the outcome's line: the session notes an unsupported call here, and with
    // that no failure line is logged for it.
    const bool ok = session.succeeded(result);
    outcome.log(session.log(), ok);
    return ok;
}

constexpr Outcome kAntennaQueried{{"天线工作状态查询成功!", "Antenna work state query success"},
                                  {"天线工作状态查询失败!", "Antenna work state query failed"}};
constexpr Outcome kAntennaSet{{"天线工作状态设置成功!", "Antenna work state set success"},
                              {"天线工作状态设置失败!", "Antenna work state set failed"}};
constexpr MessagePair kAntennasBeyondPage{"此页只设置天线 1-4，读写器的天线 5-8 保持原状",
                                          "This page sets antennas 1-4; the reader's antennas 5-8 keep their setting"};
constexpr Outcome kPowerQueried{{"天线功率查询成功!", "Antenna power query success"},
                                {"天线功率查询失败!", "Antenna power query failed"}};
constexpr Outcome kPowerSet{{"天线功率设置成功!", "Antenna power set success"},
                            {"天线功率设置失败!", "Antenna power set failed"}};
constexpr Outcome kFrequencyQueried{{"天线频率查询成功!", "Antenna frequency query success"},
                                    {"天线频率查询失败!", "Antenna frequency query failed"}};
constexpr Outcome kFrequencySet{{"天线频率率设置成功!", "Antenna frequency set success"},
                                {"天线频率设置失败!", "Antenna frequency set failed"}};
constexpr Outcome kNetworkQueried{{"查询读写器网口参数成功!", "Query reader internet port parameter success"},
                                  {"查询读写器网口参数失败!", "Query reader interest port parameter failed"}};
constexpr Outcome kNetworkSet{{"设置读写器网口参数成功!", "Set reader internet port parameter success"},
                              {"设置读写器网口参数失败!", "Set reader internet port parameter failed"}};
constexpr MessagePair kInvalidAddress{"IP地址无效!", "Invalid IP address!"};
// The port bytes the page sends with the network addresses; it shows no port.
constexpr std::array<unsigned char, 2> kPagePortBytes{0x00, 0x64};
constexpr Outcome kOutputLevelSet{{"设置读写器设置可编程IO口成功!", "Set reader outport IO port success"},
                                  {"设置读写器设置可编程IO口失败!", "Set reader outport IO port failed"}};
constexpr Outcome kOutputLevelQueried{{"查询读写器设置可编程IO口成功!", "Query reader set outport IO port success"},
                                      {"查询读写器设置可编程IO口失败!", "Query reader set outport IO port failed"}};
constexpr Outcome kLedBuzzerSet{{"Set led and buzzer success", "Set led and buzzer success"},
                                {"Set led and buzzer failed", "Set led and buzzer failed"}};
constexpr Outcome kLedBuzzerQueried{{"Query led and buzzer success", "Query led and buzzer success"},
                                    {"Query led and buzzer failed", "Query led and buzzer failed"}};
constexpr Outcome kStrategyQueried{{"查询读写器载波抵消策略成功!", "Query reader single fast tag mode success"},
                                   {"查询读写器载波抵消策略失败!", "Query reader single fast tag mode failed"}};
constexpr Outcome kWorkingModeSet{{"工作模式设置成功!", "Work model set success!"},
                                  {"工作模式设置失败!", "Work model set fail!"}};
constexpr Outcome kWorkingModeQueried{{"查询工作模式成功!", "Work model query success!"},
                                      {"查询工作模式失败!", "Work model query fail!"}};
constexpr Outcome kInterfacesSet{{"设置输出接口成功!", "OutInterface set success!"},
                                 {"设置输出接口失败!", "OutInterface set fail!"}};
constexpr Outcome kInterfacesQueried{{"查询输出接口成功!", "OutInterface query success!"},
                                     {"查询输出接口失败!", "OutInterface query fail!"}};
constexpr MessagePair kInventorySettingsApplied{"盘存设置成功!", "Set inventory settings success!"};
// Ends in a colon and a space because applyInventorySettings appends the text of the result.
constexpr MessagePair kInventorySettingsFailed{"盘存设置失败: ", "Set inventory settings fail: "};

// A byte that the working mode and the interfaces bring with them, with its own lines.
struct FollowingByte {
    int address;
    Outcome set;
    Outcome query;
    // Whole seconds: zero and what one byte cannot hold are refused with these lines.
    std::optional<MessagePair> zeroRefused;
    // Both refusals are empty for a byte that is not a number of seconds. setFollowing then
    // ignores the range check and writes the value.
    std::optional<MessagePair> outOfRangeRefused;
};

// Named like the parameter address PB::kTriggerInterval. Without the prefix, code in this file
// means this record, which holds that address and the log lines; the two records below follow the
// same pattern.
const FollowingByte kTriggerInterval{
    PB::kTriggerInterval,
    {{"设置触发时间成功!", "Trigger time set success!"}, {"设置触发时间失败!", "Trigger time set fail!"}},
    {{"查询触发时间成功!", "Trigger time query success!"}, {"查询触发时间失败!", "Trigger time query fail!"}},
    MessagePair{"触发时间不能为空或者0!", "Trigger time doesn't null or zero!"},
    MessagePair{"触发时间超出范围(1-255)!", "Trigger time out of range (1-255)!"}};

// The value is a position in the format list, where 0 is a valid choice (wiegand26), so no refusal
// lines are given.
const FollowingByte kWiegandFormat{
    PB::kWiegandFormat,
    {{"设置韦根类型成功!", "Weigen style set success!"}, {"设置韦根类型失败!", "Weigen style set fail!"}},
    {{"查询韦根类型成功!", "Weigen style query success!"}, {"查询韦根类型失败!", "Weigen style query fail!"}},
    std::nullopt,
    std::nullopt};

const FollowingByte kRelayHoldTime{
    PB::kRelayHoldTime,
    {{"设置继电器保持时间成功!", "Relay delaytime set success!"},
     {"设置继电器保持时间失败!", "Relay delaytime set fail!"}},
    {{"查询继电器保持时间成功!", "Relay delaytime query success!"},
     {"查询继电器保持时间失败!", "Relay delaytime query fail!"}},
    MessagePair{"继电器保持时间不能为空或者0!", "Relay delaytime doesn't null or zero!"},
    MessagePair{"继电器保持时间超出范围(1-255)!", "Relay delaytime out of range (1-255)!"}};

void setFollowing(ReaderSession &session, const FollowingByte &setting, int value)
{
    // For the two times, 0 logs the zero line and 300 the range line, and nothing is sent in
    // either case; 30 is written and logged with the set outcome.
    const PB::SecondsCheck check = PB::CheckSeconds(value);
    if (setting.zeroRefused && check == PB::SecondsCheck::Zero) {
        session.log().append(*setting.zeroRefused);
    } else if (setting.outOfRangeRefused && check == PB::SecondsCheck::OutOfRange) {
        session.log().append(*setting.outOfRangeRefused);
    } else {
        const Byte byte = PB::LowByte(value);
        logged(session, WriteParameterResult(session, setting.address, &byte, 1), setting.set);
    }
}

std::optional<int> queryFollowing(ReaderSession &session, const FollowingByte &setting)
{
    // The byte is returned as the reader holds it, without the seconds check. After a failure the
    // result is empty and the failure line has been logged.
    Byte byte = 0;
    if (!logged(session, ReadParameterResult(session, setting.address, &byte, 1), setting.query))
        return std::nullopt;
    return byte;
}

// A silent read of one parameter byte: nothing when it failed.
std::optional<Byte> readByte(ReaderSession &session, int address)
{
    Byte byte = 0;
    if (!ReadParameterByte(session, address, byte))
        return std::nullopt;
    return byte;
}
} // namespace

const std::vector<SettingGroup> &SettingGroups()
{
    // Built on the first call and kept until the program ends, so the references and pointers
    // handed out stay valid. The Choices lists above are filled at program start; the first call
    // must come after that, not from the start-up code of another source file.
    static const std::vector<SettingGroup> groups = buildGroups();
    return groups;
}

bool IsSettingKey(const std::string &name) { return findKey(name) != nullptr; }

std::vector<std::string> CheckAssignments(const SettingValues &assignments)
{
    // Collects all problems instead of stopping at the first, and an empty result means that
    // everything is accepted. Setting io.p1 to "up" gives: io.p1: "up" is not accepted (low|high).
    // The reader is not asked, so a key it lacks is not noticed here.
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
    // Leaves out readings without a name and settings whose switch is off. The switch is looked up
    // in the full set, not in the exported one, which is still being filled.
    for (const auto &[name, value] : all)
        if (!value.empty() && counts(name, all))
            exported[name] = value;
    return exported;
}

SettingValues ReaderSettings::read(const std::vector<std::string> &keys) const
{
    GroupsRead read = readGroups(session_, keys);
    // Named keys are all or nothing: the first missing one ends the read with its reason. When
    // every key is read, lacking ones are simply absent from the result.
    if (!keys.empty() && !read.missing.empty())
        throw ReaderFailure(read.missing.front().why);
    // A member of a local variable is not moved on return by itself, so the move has to be written
    // out to avoid copying the map.
    return std::move(read.values);
}

SettingsReading ReaderSettings::readAvailable(const std::vector<std::string> &keys) const
{
    GroupsRead read = readGroups(session_, keys);
    // Only the values are moved out; the missing keys, used just below, are untouched. Failures
    // other than a lacking setting still leave as exceptions from readGroups.
    SettingsReading reading{std::move(read.values), {}};
    for (const MissingKey &missing : read.missing)
        reading.lacking.push_back(missing.key);
    return reading;
}

void ReaderSettings::write(const SettingValues &assignments) const
{
    // Groups are written in table order, whatever the order of the assignments. A name that no
    // group holds is passed over in silence, so callers should run CheckAssignments first. A
    // failure stops the loop, and the groups already written keep their new values.
    for (const SettingGroup &group : SettingGroups()) {
        if (!holdsAny(group, assignments))
            continue;
        SettingValues values;
        // Setting only "led" reads the shared byte first, which fills in both led and buzzer. The
        // assigned led then replaces the one read, and buzzer goes back as it was. The assignments
        // have to be merged after the read, or it would overwrite them.
        const bool partial = std::any_of(group.keys.begin(), group.keys.end(),
                                         [&](const SettingKey &k) { return !assignments.count(k.name); });
        if (partial)
            group.read(session_, values);
        for (const SettingKey &key : group.keys)
            if (assignments.count(key.name))
                values[key.name] = assignments.at(key.name);
        // Covers the values just read as well as the assigned ones. A byte without a name reads as
        // an empty text, which no key can encode, so the write stops before this group is sent.
        // Keys without a value, such as ports the reader lacks, are skipped.
        for (const SettingKey &key : group.keys)
            if (const auto value = values.find(key.name); value != values.end() && !key.accepts(value->second))
                throw ReaderFailure("the reader holds a value for " + key.name +
                                    " that cannot be written back; set it as well");
        group.write(session_, values);
    }
}

std::optional<AntennaPorts> ReaderSettings::queryAntennas() const
{
    AntennaPorts ports;
    if (!logged(session_, call(session_, &ReaderLibrary::Config_GetAntenna, &ports.enabled, &ports.connected),
                kAntennaQueried))
        return std::nullopt;
    // 0xFF & ~15 leaves the bits of ports 5-8. An enabled mask of 0x11 has ports 1 and 5 on, so
    // the note is logged; 0x0F does not cause it. A port that is only connected counts too.
    if ((ports.enabled | ports.connected) & 0xFF & ~kFirstPortsMask)
        session_.log().append(kAntennasBeyondPage);
    return ports;
}

void ReaderSettings::setAntennas(int enabledMask) const
{
    // The mask goes out as given, with bit 0 for port 1. Unlike the write of the antenna group,
    // nothing is read from the reader first to complete it.
    logged(session_, call(session_, &ReaderLibrary::Config_SetAntenna, enabledMask), kAntennaSet);
}

std::optional<FirstPortPowers> ReaderSettings::queryRfPower() const
{
    FirstPortPowers power{};
    if (!logged(session_, call(session_, &ReaderLibrary::Config_GetRfPower, power.data()), kPowerQueried))
        return std::nullopt;
    return power;
}

void ReaderSettings::setRfPower(const FirstPortPowers &dbm) const
{
    logged(session_, call(session_, &ReaderLibrary::Config_SetRfPower, dbm.data()), kPowerSet);
}

bool ReaderSettings::queryFrequency() const
{
    // The library fills the session's list in place, so new frequency point dialogs see the answer
    // without further copying.
    FreqPointList &points = session_.readerFreqPoints;
    if (!logged(session_, call(session_, &ReaderLibrary::Config_GetFreqPoint, &points.count, points.entries.data()),
                kFrequencyQueried))
        return false;
    // Reached only after a successful query, so a failed one leaves the selection for the next Set
    // alone. The selection gets the usable count, while readerFreqPoints keeps the count the
    // reader reported.
    session_.freqPointSelection = points;
    session_.freqPointSelection.count = UsableCount(points);
    return true;
}

void ReaderSettings::setFrequency(const FreqPointList &points) const
{
    logged(session_, sendFrequency(session_, points), kFrequencySet);
}

std::optional<NetworkAddresses> ReaderSettings::queryNetwork() const
{
    NetworkAccess access;
    if (!logged(session_, queryNetworkAccess(session_, access), kNetworkQueried))
        return std::nullopt;
    return access.addresses;
}

void ReaderSettings::setNetwork(const NetworkAddresses &addresses) const
{
    if (std::any_of(std::begin(kNetworkFields), std::end(kNetworkFields),
                    [&](AddressBytes NetworkAddresses::*field) { return addresses.*field == AddressBytes{}; })) {
        session_.log().append(kInvalidAddress);
        return;
    }
    // Sends the page's fixed port bytes, 0x00 and 0x64 or 100 with the high byte first. The
    // network group's write differs here, as it sends back the port it has just queried.
    logged(session_, sendNetworkAccess(session_, {addresses, kPagePortBytes}), kNetworkSet);
}

unsigned char ReaderSettings::queryOutputLevel(unsigned char port) const
{
    unsigned char level = 0;
    // If the call fails, the level normally stays at its initial 0, which is also the code for
    // low; the log line tells the two cases apart.
    logged(session_, call(session_, &ReaderLibrary::Config_GetInPort, port, &level), kOutputLevelQueried);
    return level;
}

void ReaderSettings::setOutputLevel(unsigned char port, unsigned char level) const
{
    logged(session_, call(session_, &ReaderLibrary::Config_SetOutPort, port, level), kOutputLevelSet);
}

PB::LedBuzzer ReaderSettings::queryLedBuzzer() const
{
    Byte byte = 0;
    // A failed read returns the default LedBuzzer, so the log line is what tells it from an
    // answer.
    if (!logged(session_, ReadParameterResult(session_, PB::kLedBuzzer, &byte, 1), kLedBuzzerQueried))
        return {};
    return PB::DecodeLedBuzzer(byte);
}

void ReaderSettings::setLedBuzzer(const PB::LedBuzzer &enables) const
{
    // Both enables share one byte and are sent together, so the caller must give the wanted state
    // of both.
    const Byte byte = PB::EncodeLedBuzzer(enables);
    logged(session_, WriteParameterResult(session_, PB::kLedBuzzer, &byte, 1), kLedBuzzerSet);
}

std::optional<bool> ReaderSettings::querySingleFastTagMode() const
{
    unsigned char strategy = 0;
    if (!logged(session_, call(session_, &ReaderLibrary::Config_GetSingleFastTagMode, &strategy), kStrategyQueried))
        return std::nullopt;
    // Strategy 0 counts as the mode being on and any other value as off. A failed query is neither
    // and gives the empty optional.
    return strategy == 0;
}

void ReaderSettings::setWorkingMode(const WorkingModeChoice &choice) const
{
    const Byte mode = PB::EncodeWorkingMode(choice.mode);
    const bool modeWritten = session_.succeeded(WriteParameterResult(session_, PB::kWorkingMode, &mode, 1));
    // The interval is sent only once its mode has been accepted, and its line appears above the
    // mode's own, which is logged afterwards. When the mode write fails, no other call comes in
    // between, so the failure line still belongs to that write.
    if (modeWritten && PB::TriggerIntervalFollows(mode))
        setFollowing(session_, kTriggerInterval, choice.triggerInterval);
    kWorkingModeSet.log(session_.log(), modeWritten);
    // The Wiegand format and the relay hold time follow the bits sent, whatever the write's result.
    const Byte interfaces = PB::EncodeInterfaces(choice.interfaces);
    logged(session_, WriteParameterResult(session_, PB::kOutputInterfaces, &interfaces, 1), kInterfacesSet);
    if (PB::WiegandFormatFollows(interfaces))
        setFollowing(session_, kWiegandFormat, choice.wiegandPosition);
    if (PB::RelayHoldTimeFollows(interfaces))
        setFollowing(session_, kRelayHoldTime, choice.relayHoldTime);
}

WorkingModeReading ReaderSettings::queryWorkingMode() const
{
    WorkingModeReading reading;
    Byte mode = 0;
    const bool modeRead = session_.succeeded(ReadParameterResult(session_, PB::kWorkingMode, &mode, 1));
    // Without a mode byte there is nothing to tell whether an interval applies, so both fields
    // keep their defaults. The interfaces are queried either way.
    if (modeRead) {
        reading.mode = PB::DecodeWorkingMode(mode);
        if (PB::TriggerIntervalFollows(mode))
            reading.triggerInterval = queryFollowing(session_, kTriggerInterval);
    }
    kWorkingModeQueried.log(session_.log(), modeRead);
    Byte interfaces = 0;
    // A failure here still returns the reading, with whatever the mode part has already put into
    // it.
    if (!logged(session_, ReadParameterResult(session_, PB::kOutputInterfaces, &interfaces, 1), kInterfacesQueried))
        return reading;
    reading.interfaces = PB::DecodeInterfaces(interfaces);
    if (PB::WiegandFormatFollows(interfaces))
        reading.wiegandFormat = queryFollowing(session_, kWiegandFormat);
    if (PB::RelayHoldTimeFollows(interfaces))
        reading.relayHoldTime = queryFollowing(session_, kRelayHoldTime);
    return reading;
}

void ReaderSettings::setOutputData(const OutputDataChoice &choice) const
{
    // An empty interval leaves the reader's present one alone. The other bytes are written one by
    // one, and their results are not used here.
    if (choice.timeInterval)
        WriteParameterByte(session_, PB::kTimeInterval, *choice.timeInterval);
    WriteParameterByte(session_, PB::kTagType, PB::EncodeTagType(choice.tagType));
    WriteParameterByte(session_, PB::kMemoryBank, PB::EncodeMemoryBank(choice.memoryPosition));
    WriteParameterByte(session_, PB::kDataOutput, PB::EncodeListPosition(choice.dataOutputPosition));
    WriteParameterByte(session_, PB::kStartAddress, choice.start);
    WriteParameterByte(session_, PB::kLength, choice.length);
    // Kept in a variable because the same byte is sent and then decides whether the filter time is
    // written as well. With a filter that needs no time, choice.filterTime is not sent.
    const Byte filter = PB::EncodeFilter(choice.filter);
    WriteParameterByte(session_, PB::kFilterEnable, filter);
    if (PB::FilterTimeFollows(filter))
        WriteParameterByte(session_, PB::kFilterTime, choice.filterTime);
}

OutputDataReading ReaderSettings::queryOutputData() const
{
    OutputDataReading reading;
    // A byte that cannot be read leaves its field as it was created, and the reads after it go on,
    // so a reading may be filled only in part.
    if (const auto byte = readByte(session_, PB::kTimeInterval))
        reading.timeIntervalMs = PB::DecodeTimeInterval(*byte);
    if (const auto byte = readByte(session_, PB::kTagType))
        reading.tagType = PB::DecodeTagType(*byte);
    // The decoder's answer is stored as it is. The output.bank key differs: it turns a byte
    // without a bank into position 3, the name none.
    if (const auto byte = readByte(session_, PB::kMemoryBank))
        reading.memoryPosition = PB::DecodeMemoryBank(*byte, kMemoryBanks);
    if (const auto byte = readByte(session_, PB::kDataOutput))
        reading.dataOutputPosition = PB::DecodeListPosition(*byte, kDataOutputs);
    reading.start = readByte(session_, PB::kStartAddress);
    reading.length = readByte(session_, PB::kLength);
    // A failed read counts as byte 0, both for the filter's state and for the question whether its
    // time is read.
    const Byte filter = readByte(session_, PB::kFilterEnable).value_or(0);
    reading.filter = PB::DecodeFilter(filter);
    if (PB::FilterTimeFollows(filter))
        reading.filterTime = readByte(session_, PB::kFilterTime);
    return reading;
}

bool ReaderSettings::applyInventorySettings(const SettingValues &values) const
{
    const RFID_InventorySettings settings = Gen2SettingsOf(values);
    const int result = call(session_, &ReaderLibrary::GEN2_SetInventorySettings, &settings);
    // Logged as finished text in the session's language, because the text of the result has to be
    // joined to the message. This does not go through logged(), so the session's notice for
    // unsupported settings is not raised here.
    session_.log().append(result == RFID_OK ? session_.text(kInventorySettingsApplied)
                                            : session_.text(kInventorySettingsFailed) + ResultText(result));
    return result == RFID_OK;
}
