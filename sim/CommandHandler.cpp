/*
 * Turns a request frame into a reply by looking up the command code in one table and running the
 * function found there on the shared Reader state. The functions follow one order: read the whole
 * payload, answer BadFrame unless it was consumed exactly, check the values, and only then touch
 * the reader, so a request refused by these checks changes nothing. Multi-tag commands leave their
 * results in the reader's buffer and answer just the record count; getTagData then fetches the
 * records in portions. Single-tag commands act through onChosenTag on the strongest tag that
 * matches the stored selection.
 */
#include "sim/CommandHandler.h"

#include <algorithm>
#include <array>

#include "wire/Payload.h"
#include "wire/TagRecords.h"

namespace sim {
namespace {

using korvan::wire::Command;
using korvan::wire::PayloadReader;
using korvan::wire::PayloadWriter;
using korvan::wire::RecordKind;
using korvan::wire::Status;
namespace wire = korvan::wire;

constexpr uint8_t kRegionCodes = 3;
constexpr uint8_t kFreqPointIndices = 124;
constexpr uint8_t kIoPorts = 3;
constexpr size_t kSerialNumberBytes = 6;

// ---- field helpers ----

// Passwords travel most significant byte first.
uint32_t readPassword(PayloadReader &in)
{
    uint32_t value = 0;
    // Shifting by eight before each byte is added makes the first byte the highest: 12 34 56 78
    // gives 0x12345678.
    for (uint8_t byte : in.bytes(4))
        value = (value << 8) | byte;
    return value;
}

// Tag memory words travel most significant byte first.
std::vector<uint16_t> toWords(std::span<const uint8_t> bytes)
{
    std::vector<uint16_t> words;
    // Testing i + 1 leaves out an odd last byte and skips the loop on empty input without an
    // unsigned underflow. Bytes 12 34 become 0x1234.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        words.push_back(static_cast<uint16_t>((bytes[i] << 8) | bytes[i + 1]));
    return words;
}

// The inverse of toWords: 0x1234 goes out as 12 and then 34, the second cast keeping just the low
// byte.
void appendWords(std::vector<uint8_t> &out, const std::vector<uint16_t> &words)
{
    for (uint16_t word : words) {
        out.push_back(static_cast<uint8_t>(word >> 8));
        out.push_back(static_cast<uint8_t>(word));
    }
}

// The 12 identity bytes of read and write records: the EPC, cut or padded with zeros.
std::vector<uint8_t> identity(const Gen2Tag &tag)
{
    std::vector<uint8_t> bytes = tag.epcBytes();
    // An EPC of 8 bytes gets 4 zeros and one of 16 loses its last 4, so the bank data of a read
    // record starts at a fixed offset.
    bytes.resize(wire::kIdentityBytes, 0);
    return bytes;
}

Status statusOf(TagResult result)
{
    switch (result) {
    case TagResult::Ok:
        return Status::Ok;
    case TagResult::WrongPassword:
        return Status::WrongPassword;
    case TagResult::MemoryOverrun:
        return Status::MemoryOverrun;
    case TagResult::MemoryLocked:
        return Status::MemoryLocked;
    case TagResult::KillFailed:
        return Status::KillFailed;
    // A killed tag no longer answers, which looks the same as an absent one, so it shares the
    // NoTag status below.
    case TagResult::Killed:
        break;
    }
    return Status::NoTag;
}

// Has to pass before a byte is cast to Bank, and relies on User being the highest bank number.
bool validBank(uint8_t bank) { return bank <= static_cast<uint8_t>(Bank::User); }

// Treats both ranges as half-open, so neighbours do not overlap: start 4 with length 2 ends before
// 6 and leaves a range starting at 6 alone.
bool rangesOverlap(size_t start, size_t length, size_t otherStart, size_t otherLength)
{
    return start < otherStart + otherLength && otherStart < start + length;
}

// Request payload in, reply fields out (written only when the status is Ok).
using CommandFn = Status (*)(Reader &, PayloadReader &, PayloadWriter &);

// Reads a request with no payload.
bool empty(PayloadReader &in) { return in.consumedExactly(); }

// A query: no request payload, and reply fields that cannot fail.
template <void (*Write)(Reader &, PayloadWriter &)> Status query(Reader &r, PayloadReader &in, PayloadWriter &out)
{
    if (!empty(in))
        return Status::BadFrame;
    // Having the writer as a template argument makes each query<...> a plain function that fits
    // CommandFn and the command table.
    Write(r, out);
    return Status::Ok;
}

// ---- configuration ----

void writeVersion(Reader &r, PayloadWriter &out)
{
    out.u8(r.firmwareMajor);
    out.u8(r.firmwareMinor);
}

// The reader protocol reaches ports 1-4, whatever LLRP reports: four power bytes, four bits of the antenna mask.
constexpr int kProtocolPorts = 4;

Status setRfPower(Reader &r, PayloadReader &in, PayloadWriter &)
{
    auto power = in.bytes(kProtocolPorts);
    if (!in.consumedExactly())
        return Status::BadFrame;
    // All four powers are checked before the first is stored, so one value too high leaves the old
    // settings whole. The entries for ports 5 to 8 are not reached and keep their power.
    if (std::any_of(power.begin(), power.end(), [](uint8_t p) { return p > wire::kMaxRfPower; }))
        return Status::BadArgument;
    std::copy(power.begin(), power.end(), r.radio.powerDbm.begin());
    return Status::Ok;
}

void writeRfPower(Reader &r, PayloadWriter &out) { out.bytes(std::span(r.radio.powerDbm).first<kProtocolPorts>()); }

Status setAntenna(Reader &r, PayloadReader &in, PayloadWriter &)
{
    uint8_t mask = in.u8();
    if (!in.consumedExactly())
        return Status::BadFrame;
    // portsOf(4) is 0x0F, so a mask of 0x1F leaves bit 4 over and is refused. A mask of 0 passes
    // and switches off every port, after which no tag is visible.
    if (mask & ~RadioSettings::portsOf(kProtocolPorts))
        return Status::BadArgument;
    r.radio.enabledAntennas = mask;
    return Status::Ok;
}

void writeAntenna(Reader &r, PayloadWriter &out)
{
    out.u8(r.radio.enabledAntennas);
    // The second byte tells which enabled ports have an antenna: enabled 0x0F with connected 0x03
    // gives 0x03.
    out.u8(r.radio.enabledAntennas & r.radio.connectedAntennas);
}

Status setFreqPoint(Reader &r, PayloadReader &in, PayloadWriter &)
{
    uint8_t count = in.u8();
    // A count of 0 changes what follows: one region code, which must be below 3, instead of count
    // indices, which must be below 124. So 00 02 picks region 2, while 02 05 7B sets the points 5
    // and 123.
    auto entries = in.bytes(count == 0 ? 1 : count);
    if (!in.consumedExactly())
        return Status::BadFrame;
    const uint8_t limit = count == 0 ? kRegionCodes : kFreqPointIndices;
    if (count > wire::kMaxFreqPoints ||
        std::any_of(entries.begin(), entries.end(), [limit](uint8_t e) { return e >= limit; }))
        return Status::BadArgument;
    r.freqCount = count;
    // The count check above has to come before the copy, as it bounds what goes into the array.
    // Clearing first removes what a longer earlier list left behind.
    r.freqPoints.fill(0);
    std::copy(entries.begin(), entries.end(), r.freqPoints.begin());
    return Status::Ok;
}

// Mirrors the request of setFreqPoint: with count 0 there is still one byte to send, the region
// code.
void writeFreqPoint(Reader &r, PayloadWriter &out)
{
    out.u8(r.freqCount);
    out.bytes(std::span(r.freqPoints).first(r.freqCount == 0 ? 1 : r.freqCount));
}

// Shared by the one-byte settings, which accept any value from 0 to 255. The target stays as it
// was when the payload has the wrong length.
Status setByte(uint8_t &target, PayloadReader &in)
{
    uint8_t value = in.u8();
    if (!in.consumedExactly())
        return Status::BadFrame;
    target = value;
    return Status::Ok;
}

Status setSingleFastTagMode(Reader &r, PayloadReader &in, PayloadWriter &) { return setByte(r.singleFastTagMode, in); }
Status setTestMode(Reader &r, PayloadReader &in, PayloadWriter &) { return setByte(r.testMode, in); }

void writeSingleFastTagMode(Reader &r, PayloadWriter &out) { out.u8(r.singleFastTagMode); }

Status setOutPort(Reader &r, PayloadReader &in, PayloadWriter &)
{
    // The two initializers run from left to right, so port takes the first byte and level the
    // second.
    uint8_t port = in.u8(), level = in.u8();
    if (!in.consumedExactly())
        return Status::BadFrame;
    if (port >= kIoPorts || level > 1)
        return Status::BadArgument;
    r.portLevels[port] = level;
    return Status::Ok;
}

// The simulated I/O lines are wired back to themselves: an input reads the level last set.
Status getInPort(Reader &r, PayloadReader &in, PayloadWriter &out)
{
    uint8_t port = in.u8();
    if (!in.consumedExactly())
        return Status::BadFrame;
    if (port >= kIoPorts)
        return Status::BadArgument;
    out.u8(r.portLevels[port]);
    return Status::Ok;
}

Status setIntrnetAccess(Reader &r, PayloadReader &in, PayloadWriter &)
{
    // The size of the stored block sets the length expected, so a request replaces the whole block
    // or nothing.
    auto bytes = in.bytes(r.network.size());
    if (!in.consumedExactly())
        return Status::BadFrame;
    std::copy(bytes.begin(), bytes.end(), r.network.begin());
    return Status::Ok;
}

void writeIntrnetAccess(Reader &r, PayloadWriter &out) { out.bytes(r.network); }

// The server drops the link and reboots once this reply is out.
Status resetReader(Reader &, PayloadReader &in, PayloadWriter &) { return empty(in) ? Status::Ok : Status::BadFrame; }

// ---- parameter memory ----

// Checks a parameter range; Ok when it lies inside the memory.
Status checkParameterRange(size_t address, size_t length)
{
    if (length < 1 || length > wire::kMaxParameterLength)
        return Status::BadArgument;
    // The arguments are size_t so that two 16-bit fields cannot wrap when added: address 65535
    // with length 2 sums to 65537, not 1.
    return address + length > Reader::kParameterMemory ? Status::MemoryOverrun : Status::Ok;
}

Status setParameter(Reader &r, PayloadReader &in, PayloadWriter &)
{
    uint16_t address = in.u16(), length = in.u16();
    auto bytes = in.bytes(length);
    if (!in.consumedExactly())
        return Status::BadFrame;
    if (Status range = checkParameterRange(address, length); range != Status::Ok)
        return range;
    // A write that touches even one byte of the serial number or MAC address is refused whole, so
    // the rest of its range is not written either.
    if (rangesOverlap(address, length, Reader::kSerialNumberAddress, kSerialNumberBytes) ||
        rangesOverlap(address, length, Reader::kMacAddress, Reader::kDefaultMac.size()))
        return Status::ReadOnly;
    std::copy(bytes.begin(), bytes.end(), r.parameters.begin() + address);
    return Status::Ok;
}

Status getParameter(Reader &r, PayloadReader &in, PayloadWriter &out)
{
    uint16_t address = in.u16(), length = in.u16();
    if (!in.consumedExactly())
        return Status::BadFrame;
    if (Status range = checkParameterRange(address, length); range != Status::Ok)
        return range;
    // Needs the range check above, since subspan requires offset and length to lie inside the
    // memory.
    out.bytes(std::span(r.parameters).subspan(address, length));
    return Status::Ok;
}

// ---- multi-tag commands ----

void replaceBuffer(Reader &r, RecordKind kind, PayloadWriter &out)
{
    // The caller has to refill r.buffer first, because its size is what the reply reports. The
    // kind labels the records for getTagData, which sends it along.
    r.bufferKind = kind;
    out.u32(static_cast<uint32_t>(r.buffer.size()));
}

Status multiTagInventory(Reader &r, PayloadReader &in, PayloadWriter &out)
{
    if (!empty(in))
        return Status::BadFrame;
    r.buffer.clear();
    // Covers the tags visible at the current radio settings; the selection for single-tag commands
    // is not consulted. A tag read twice in the round gets two records.
    const std::vector<Sighting> round = r.field.inventoryRound(r.radio, r.repeatChance);
    r.buffer.reserve(round.size());
    for (const Sighting &s : round) {
        std::vector<uint8_t> epc = r.field.tag(s.tag).epcBytes();
        // A PC written with length 0 leaves no identity to report: such a tag is left out.
        if (!epc.empty())
            r.buffer.push_back({s.antenna, s.rssi, std::move(epc)});
    }
    replaceBuffer(r, RecordKind::Inventory, out);
    return Status::Ok;
}

Status multiTagRead(Reader &r, PayloadReader &in, PayloadWriter &out)
{
    uint8_t mask = in.u8();
    std::array<std::pair<uint16_t, uint16_t>, 4> ranges; // start, count per bank
    for (auto &range : ranges) {
        range.first = in.u16();
        range.second = in.u16();
    }
    if (!in.consumedExactly())
        return Status::BadFrame;
    // Sums the size of one record before any tag is read. Mask 0x05 with counts 2 and 4 for banks
    // 0 and 2 gives 12 + 4 + 8 = 24 bytes; the counts of unselected banks do not matter.
    size_t dataBytes = wire::kIdentityBytes;
    for (size_t bank = 0; bank < ranges.size(); ++bank)
        if (mask & (1 << bank))
            dataBytes += 2 * size_t{ranges[bank].second};
    if ((mask & 0xF0) || dataBytes > wire::kMaxRecordData)
        return Status::BadArgument;

    r.buffer.clear();
    for (const Sighting &s : r.field.visible(r.radio)) {
        const Gen2Tag &tag = r.field.tag(s.tag);
        std::vector<uint8_t> data = identity(tag);
        bool readable = true;
        // One failed bank ends the loop and drops the tag, so a stored record holds the words of
        // all selected banks, in bank order after the identity. The client can split it by the
        // counts it asked for.
        for (size_t bank = 0; bank < ranges.size() && readable; ++bank) {
            if (!(mask & (1 << bank)))
                continue;
            std::vector<uint16_t> words;
            readable =
                tag.read(static_cast<Bank>(bank), 0, ranges[bank].first, ranges[bank].second, words) == TagResult::Ok;
            appendWords(data, words);
        }
        if (readable)
            r.buffer.push_back({s.antenna, s.rssi, std::move(data)});
    }
    replaceBuffer(r, RecordKind::Read, out);
    return Status::Ok;
}

Status multiTagWrite(Reader &r, PayloadReader &in, PayloadWriter &out)
{
    uint8_t bank = in.u8();
    uint16_t start = in.u16();
    uint8_t count = in.u8();
    auto data = in.bytes(2 * size_t{count});
    if (!in.consumedExactly())
        return Status::BadFrame;
    if (!validBank(bank) || count < 1 || count > wire::kMaxWriteWords)
        return Status::BadArgument;

    const std::vector<uint16_t> words = toWords(data);
    r.buffer.clear();
    // visible() returns a list of its own, so writing to the tags does not disturb the loop. A tag
    // whose write fails is just missing from the buffer: the command still answers Ok, and the
    // count tells how many tags took the data.
    for (const Sighting &s : r.field.visible(r.radio)) {
        Gen2Tag &tag = r.field.tag(s.tag);
        // The tag answers with the identity it had when singulated, before the write.
        std::vector<uint8_t> id = identity(tag);
        // The request has no password field, so the access goes out with password 0.
        if (tag.write(static_cast<Bank>(bank), 0, start, words) == TagResult::Ok)
            r.buffer.push_back({s.antenna, s.rssi, std::move(id)});
    }
    replaceBuffer(r, RecordKind::Write, out);
    return Status::Ok;
}

// ---- single-tag commands ----

// Runs op on the tag single-tag commands act on: the strongest visible (selected) tag.
template <typename Op> Status onChosenTag(Reader &r, Op op)
{
    // The choice is made anew for each command, so a changed power, antenna mask or selection can
    // move the next one to another tag. Without a match op is not called.
    auto sighting = r.field.strongest(r.radio, r.selection);
    if (!sighting)
        return Status::NoTag;
    return statusOf(op(r.field.tag(sighting->tag)));
}

// The head of a secure read or write request.
struct WordAccess {
    uint8_t bank;
    uint32_t password;
    uint16_t start;
    // Counted in 16-bit words; in a write request twice as many data bytes follow.
    uint8_t count;
};

WordAccess readWordAccess(PayloadReader &in)
{
    WordAccess access{};
    // The statements must keep this order, as each takes the next bytes of the payload: bank 1,
    // password 4, start 2 and count 1, eight in all.
    access.bank = in.u8();
    access.password = readPassword(in);
    access.start = in.u16();
    access.count = in.u8();
    return access;
}

bool validWordAccess(const WordAccess &access) { return validBank(access.bank) && access.count <= wire::kMaxSecWords; }

Status secRead(Reader &r, PayloadReader &in, PayloadWriter &out)
{
    const WordAccess access = readWordAccess(in);
    if (!in.consumedExactly())
        return Status::BadFrame;
    if (!validWordAccess(access))
        return Status::BadArgument;
    std::vector<uint16_t> words;
    Status status = onChosenTag(r, [&](Gen2Tag &tag) {
        return tag.read(static_cast<Bank>(access.bank), access.password, access.start, access.count, words);
    });
    // Runs after a failed read too: handle() sends the fields only with status Ok, so whatever was
    // written here is then dropped.
    std::vector<uint8_t> bytes;
    appendWords(bytes, words);
    out.bytes(bytes);
    return status;
}

Status secWrite(Reader &r, PayloadReader &in, PayloadWriter &)
{
    const WordAccess access = readWordAccess(in);
    // The length depends on the count just read, so the exact-length check also ties the two
    // together: count 3 needs six data bytes.
    auto data = in.bytes(2 * size_t{access.count});
    if (!in.consumedExactly())
        return Status::BadFrame;
    if (!validWordAccess(access))
        return Status::BadArgument;
    return onChosenTag(r, [&](Gen2Tag &tag) {
        return tag.write(static_cast<Bank>(access.bank), access.password, access.start, toWords(data));
    });
}

Status secLock(Reader &r, PayloadReader &in, PayloadWriter &)
{
    uint8_t area = in.u8();
    uint32_t password = readPassword(in);
    uint8_t level = in.u8();
    if (!in.consumedExactly())
        return Status::BadFrame;
    // Both limits rely on KillPassword and PermaLocked being the highest enumerators; a value
    // added after either would be refused here.
    if (area > static_cast<uint8_t>(LockArea::KillPassword) || level > static_cast<uint8_t>(LockLevel::PermaLocked))
        return Status::BadArgument;
    return onChosenTag(r, [&](Gen2Tag &tag) {
        return tag.lock(static_cast<LockArea>(area), password, static_cast<LockLevel>(level));
    });
}

Status killTag(Reader &r, PayloadReader &in, PayloadWriter &)
{
    uint32_t password = readPassword(in);
    if (!in.consumedExactly())
        return Status::BadFrame;
    // A tag killed earlier cannot be chosen, as visible() leaves it out. Repeating a successful
    // kill therefore tries the next strongest match or gives NoTag.
    return onChosenTag(r, [&](Gen2Tag &tag) { return tag.kill(password); });
}

Status secSelectConfig(Reader &r, PayloadReader &in, PayloadWriter &)
{
    uint8_t enable = in.u8(), bank = in.u8();
    uint16_t start = in.u16();
    uint8_t count = in.u8();
    auto mask = in.bytes(2 * size_t{count});
    if (!in.consumedExactly())
        return Status::BadFrame;
    // Gen2 offers no select on the reserved bank: matching it would give the passwords away.
    if (enable > 1 || !validBank(bank) || (enable && bank == static_cast<uint8_t>(Bank::Reserved)) ||
        count > wire::kMaxSelectWords)
        return Status::BadArgument;
    // Switching off still needs a complete payload with a valid bank, though the reserved one is
    // then accepted. The stored selection takes effect through onChosenTag.
    if (enable)
        r.selection = Selection{static_cast<Bank>(bank), start, toWords(mask)};
    else
        r.selection.reset();
    return Status::Ok;
}

// ---- tag buffer ----

Status getTagData(Reader &r, PayloadReader &in, PayloadWriter &out)
{
    uint32_t first = in.u32();
    if (!in.consumedExactly())
        return Status::BadFrame;
    // A start past the end is moved back to it and answers Ok with zero records, so a client can
    // fetch until none come. With 10 records and first 8, at most 2 are sent. Fetching removes
    // nothing from the buffer.
    const size_t begin = std::min<size_t>(first, r.buffer.size());
    const size_t count = std::min(r.buffer.size() - begin, wire::kMaxRecordsPerFetch);
    out.u8(static_cast<uint8_t>(r.bufferKind));
    // Fits the byte only while kMaxRecordsPerFetch is at most 255.
    out.u8(static_cast<uint8_t>(count));
    for (size_t i = begin; i < begin + count; ++i) {
        const BufferedRecord &record = r.buffer[i];
        wire::appendTagRecord(out, {record.antenna, record.rssi, record.data});
    }
    return Status::Ok;
}

Status clearBuffer(Reader &r, PayloadReader &in, PayloadWriter &)
{
    if (!empty(in))
        return Status::BadFrame;
    r.buffer.clear();
    r.bufferKind = RecordKind::None;
    return Status::Ok;
}

struct CommandEntry {
    Command code;
    // The name by which a command is chosen to fail; handle() looks it up in failCommands_.
    const char *libraryCall;
    CommandFn run;
};

// A new command needs a function and a row here; lookup by code and the check of names both walk
// this table.
constexpr CommandEntry kCommands[] = {
    {Command::GetLocatorVersion, "Config_GetLocatorVersion", query<writeVersion>},
    {Command::SetRfPower, "Config_SetRfPower", setRfPower},
    {Command::GetRfPower, "Config_GetRfPower", query<writeRfPower>},
    {Command::SetAntenna, "Config_SetAntenna", setAntenna},
    {Command::GetAntenna, "Config_GetAntenna", query<writeAntenna>},
    {Command::SetFreqPoint, "Config_SetFreqPoint", setFreqPoint},
    {Command::GetFreqPoint, "Config_GetFreqPoint", query<writeFreqPoint>},
    {Command::SetSingleFastTagMode, "Config_SetSingleFastTagMode", setSingleFastTagMode},
    {Command::GetSingleFastTagMode, "Config_GetSingleFastTagMode", query<writeSingleFastTagMode>},
    {Command::SetTestMode, "Config_SetTestMode", setTestMode},
    {Command::SetOutPort, "Config_SetOutPort", setOutPort},
    {Command::GetInPort, "Config_GetInPort", getInPort},
    {Command::SetIntrnetAccess, "Config_SetIntrnetAccess", setIntrnetAccess},
    {Command::GetIntrnetAccess, "Config_GetIntrnetAccess", query<writeIntrnetAccess>},
    {Command::ResetReader, "Config_ResetReader", resetReader},
    {Command::SetParameter, "Parameter_SetReader", setParameter},
    {Command::GetParameter, "Parameter_GetReader", getParameter},
    {Command::MultiTagInventory, "GEN2_MultiTagInventory", multiTagInventory},
    {Command::MultiTagRead, "GEN2_MultiTagRead", multiTagRead},
    {Command::MultiTagWrite, "GEN2_MultiTagWrite", multiTagWrite},
    {Command::SecRead, "GEN2_SecRead", secRead},
    {Command::SecWrite, "GEN2_SecWrite", secWrite},
    {Command::SecLock, "GEN2_SecLock", secLock},
    {Command::KillTag, "GEN2_KillTag", killTag},
    {Command::SecSelectConfig, "GEN2_SecSelectConfig", secSelectConfig},
    {Command::GetTagData, "BufferM_GetTagData", getTagData},
    {Command::ClearBuffer, "BufferM_ClearBuffer", clearBuffer},
};

const CommandEntry *findCommand(uint8_t code)
{
    for (const CommandEntry &entry : kCommands)
        if (static_cast<uint8_t>(entry.code) == code)
            return &entry;
    return nullptr;
}

} // namespace

CommandHandler::CommandHandler(Reader &reader, std::set<std::string> failCommands)
    : reader_(reader), failCommands_(std::move(failCommands))
{
}

bool CommandHandler::isCommandName(const std::string &name)
{
    return std::any_of(std::begin(kCommands), std::end(kCommands),
                       [&name](const CommandEntry &entry) { return name == entry.libraryCall; });
}

std::optional<Outgoing> CommandHandler::handle(const wire::FrameView &frame)
{
    const wire::FrameHeader &header = frame.header;
    // A request to any reader is answered as well, with this reader's own address in the reply.
    // Dropping frames that carry the reply bit keeps a reader from answering an answer.
    if ((header.command & wire::kReplyBit) || (header.address != wire::kAnyReader && header.address != kOwnAddress))
        return std::nullopt;

    // Remains when the table has no entry, so an unknown code still gets a reply.
    Status status = Status::UnknownCommand;
    std::vector<uint8_t> fields;
    if (const CommandEntry *entry = findCommand(header.command)) {
        // Tested before run, so a command set to fail leaves the reader state untouched.
        if (failCommands_.count(entry->libraryCall)) {
            status = Status::CommandFailed;
        } else {
            PayloadReader in(frame.payload);
            PayloadWriter out(fields);
            status = entry->run(reader_, in, out);
        }
    }

    std::vector<uint8_t> reply;
    // The reply repeats the sequence number and the command code with the reply bit added, which
    // lets the client match it to its request.
    wire::FrameWriter writer(reply,
                             {kOwnAddress, header.sequence, static_cast<uint8_t>(header.command | wire::kReplyBit)});
    writer.u8(static_cast<uint8_t>(status));
    if (status == Status::Ok)
        writer.bytes(fields);
    writer.finish();
    // A reset with a bad payload, or one set to fail, must not reboot the reader, hence the test
    // of the status.
    const bool reboot = header.command == static_cast<uint8_t>(Command::ResetReader) && status == Status::Ok;
    return Outgoing{.bytes = std::move(reply), .rebootAfter = reboot};
}

} // namespace sim
