#include "reader/KorvanBackend.h"

#include <algorithm>
#include <cstring>

#include "reader/FetchRecord.h"
#include "reader/FrameTrace.h"
#include "reader/TagReadRecord.h"
#include "wire/TagRecords.h"

namespace korvan::reader {

using namespace korvan::wire;

namespace {

bool noReplyFields(PayloadReader &fields) { return fields.consumedExactly(); }

// Reads exactly `size` bytes into `out`.
bool readExactly(PayloadReader &fields, unsigned char *out, std::size_t size)
{
    const auto bytes = fields.bytes(size);
    if (!fields.consumedExactly())
        return false;
    std::memcpy(out, bytes.data(), size);
    return true;
}

std::span<const std::uint8_t> view(const unsigned char *bytes, std::size_t size) { return {bytes, size}; }

void writeWordAccess(PayloadWriter &out, const WordAccess &access)
{
    out.u8(static_cast<std::uint8_t>(access.bank));
    out.bytes(view(access.password, 4));
    out.u16(static_cast<std::uint16_t>(access.startWord));
    out.u8(static_cast<std::uint8_t>(access.wordCount));
}

void writeParameterRange(PayloadWriter &out, int address, std::size_t length)
{
    out.u16(static_cast<std::uint16_t>(address));
    out.u16(static_cast<std::uint16_t>(length));
}

} // namespace

KorvanBackend::KorvanBackend(Transport &transport, std::function<int()> replyMs, Watch watched, bool overSocket)
    : transport_(transport), replyMs_(std::move(replyMs)), watched_(std::move(watched)), overSocket_(overSocket)
{
    request_.reserve(kMaxFrame);
}

// ---- exchange ----

int KorvanBackend::exchange(Command command, const RequestWriter &writeRequest, std::span<const std::uint8_t> &reply)
{
    // Whatever is still queued is the late answer to an earlier request.
    transport_.discardInput();
    parser_.reset();

    ++sequence_;
    request_.clear();
    FrameWriter writer(request_, {readerAddress_, sequence_, static_cast<std::uint8_t>(command)});
    if (writeRequest)
        writeRequest(writer);
    if (!writer.finish())
        return RFID_ERR_ARGUMENT;

    const auto deadline = Clock::now() + std::chrono::milliseconds(replyMs_());
    traceFrame(transport_, TraceDirection::Sent, Protocol::Korvan, request_);
    switch (transport_.send(request_, deadline)) {
    case IoStatus::Ok:
        break;
    case IoStatus::TimedOut:
        return RFID_ERR_TIMEOUT;
    case IoStatus::Broken:
        return RFID_ERR_CONNECTION;
    }
    return awaitReply(static_cast<std::uint8_t>(command), deadline, reply);
}

int KorvanBackend::awaitReply(std::uint8_t command, Clock::time_point deadline, std::span<const std::uint8_t> &reply)
{
    for (;;) {
        for (ParseResult result = parser_.next(); result.status != ParseStatus::NeedMore; result = parser_.next()) {
            if (result.status != ParseStatus::Frame)
                continue; // broken bytes: keep looking for the reply behind them
            traceFrame(transport_, TraceDirection::Received, Protocol::Korvan, result.frame.bytes);
            const FrameHeader &header = result.frame.header;
            const bool ours = header.command == (command | kReplyBit) && header.sequence == sequence_ &&
                              (readerAddress_ == kAnyReader || header.address == readerAddress_);
            if (!ours)
                continue;
            PayloadReader fields(result.frame.payload);
            const auto status = fields.u8();
            if (!fields.ok())
                return RFID_ERR_REPLY;
            if (status != static_cast<std::uint8_t>(Status::Ok))
                return status;
            reply = result.frame.payload.subspan(1);
            return RFID_OK;
        }
        const ReceiveResult received = transport_.receive(parser_.writable(), deadline);
        switch (received.status) {
        case IoStatus::Ok:
            parser_.commit(received.count);
            break;
        case IoStatus::TimedOut:
            return RFID_ERR_TIMEOUT;
        case IoStatus::Broken:
            return RFID_ERR_CONNECTION;
        }
    }
}

int KorvanBackend::command(Command command, const RequestWriter &writeRequest, const ReplyReader &readReply)
{
    std::span<const std::uint8_t> reply;
    int result = watched_([&] { return exchange(command, writeRequest, reply); }, [this] { return probe(); });
    if (result == RFID_ERR_CONNECTION && overSocket_ && !answered_)
        result = RFID_ERR_REFUSED;
    answered_ = answered_ || result == RFID_OK || result > 0;
    if (result != RFID_OK)
        return result;
    PayloadReader fields(reply);
    return readReply(fields) ? RFID_OK : RFID_ERR_REPLY;
}

int KorvanBackend::command(Command command, const RequestWriter &writeRequest)
{
    return this->command(command, writeRequest, noReplyFields);
}

int KorvanBackend::probe()
{
    std::span<const std::uint8_t> version;
    return exchange(Command::GetLocatorVersion, {}, version);
}

// ---- Config_ ----

int KorvanBackend::getVersion(unsigned char &major, unsigned char &minor)
{
    return command(Command::GetLocatorVersion, {}, [&](PayloadReader &fields) {
        const std::uint8_t first = fields.u8();
        const std::uint8_t second = fields.u8();
        if (!fields.consumedExactly())
            return false;
        major = first;
        minor = second;
        return true;
    });
}

int KorvanBackend::setRfPower(const unsigned char power[4])
{
    return command(Command::SetRfPower, [&](PayloadWriter &out) { out.bytes(view(power, 4)); });
}

int KorvanBackend::getRfPower(unsigned char power[4])
{
    return command(Command::GetRfPower, {}, [&](PayloadReader &fields) { return readExactly(fields, power, 4); });
}

namespace {

// The power commands carry one byte per port.
constexpr int kPowerPorts = 4;

} // namespace

int KorvanBackend::setPortRfPower(int port, int dbm)
{
    if (port > kPowerPorts)
        return RFID_ERR_NO_PORT;
    // The protocol sets all four powers at once: keep the others as the reader has them.
    unsigned char power[kPowerPorts] = {};
    const int read = getRfPower(power);
    if (read != RFID_OK)
        return read;
    power[port - 1] = static_cast<unsigned char>(dbm);
    return setRfPower(power);
}

int KorvanBackend::getPortRfPower(int port, int &dbm)
{
    if (port > kPowerPorts)
        return RFID_ERR_NO_PORT;
    unsigned char power[kPowerPorts] = {};
    const int read = getRfPower(power);
    if (read == RFID_OK)
        dbm = power[port - 1];
    return read;
}

int KorvanBackend::setAntenna(int enableMask)
{
    return command(Command::SetAntenna, [&](PayloadWriter &out) { out.u8(static_cast<std::uint8_t>(enableMask)); });
}

int KorvanBackend::getAntenna(int &enableMask, int &statusMask)
{
    return command(Command::GetAntenna, {}, [&](PayloadReader &fields) {
        const std::uint8_t enabled = fields.u8();
        const std::uint8_t status = fields.u8();
        if (!fields.consumedExactly())
            return false;
        enableMask = enabled;
        statusMask = status;
        return true;
    });
}

int KorvanBackend::setFreqPoints(int count, const int *points)
{
    const int entries = count == 0 ? 1 : count; // count 0 sends the region code
    return command(Command::SetFreqPoint, [&](PayloadWriter &out) {
        out.u8(static_cast<std::uint8_t>(count));
        for (int i = 0; i < entries; ++i)
            out.u8(static_cast<std::uint8_t>(points[i]));
    });
}

int KorvanBackend::getFreqPoints(int &count, int *points)
{
    return command(Command::GetFreqPoint, {}, [&](PayloadReader &fields) {
        const std::uint8_t received = fields.u8();
        const auto entries = fields.bytes(received == 0 ? 1 : received);
        if (!fields.consumedExactly() || received > RFID_MAX_FREQ_POINTS)
            return false;
        count = received;
        for (std::size_t i = 0; i < entries.size(); ++i)
            points[i] = entries[i];
        return true;
    });
}

int KorvanBackend::setSingleFastTagMode(unsigned char mode)
{
    return command(Command::SetSingleFastTagMode, [&](PayloadWriter &out) { out.u8(mode); });
}

int KorvanBackend::getSingleFastTagMode(unsigned char &mode)
{
    return command(Command::GetSingleFastTagMode, {},
                   [&](PayloadReader &fields) { return readExactly(fields, &mode, 1); });
}

int KorvanBackend::setTestMode(unsigned char mode)
{
    return command(Command::SetTestMode, [&](PayloadWriter &out) { out.u8(mode); });
}

int KorvanBackend::setOutPort(unsigned char port, unsigned char level)
{
    return command(Command::SetOutPort, [&](PayloadWriter &out) {
        out.u8(port);
        out.u8(level);
    });
}

int KorvanBackend::getInPort(unsigned char port, unsigned char &level)
{
    return command(
        Command::GetInPort, [&](PayloadWriter &out) { out.u8(port); },
        [&](PayloadReader &fields) { return readExactly(fields, &level, 1); });
}

int KorvanBackend::setNetwork(const ConstNetworkSettings &settings)
{
    return command(Command::SetIntrnetAccess, [&](PayloadWriter &out) {
        out.bytes(view(settings.ip, 4));
        out.bytes(view(settings.mask, 4));
        out.bytes(view(settings.gateway, 4));
        out.bytes(view(settings.port, 2));
    });
}

int KorvanBackend::getNetwork(const NetworkSettings &settings)
{
    return command(Command::GetIntrnetAccess, {}, [&](PayloadReader &fields) {
        const auto bytes = fields.bytes(14);
        if (!fields.consumedExactly())
            return false;
        std::memcpy(settings.ip, bytes.data(), 4);
        std::memcpy(settings.mask, bytes.data() + 4, 4);
        std::memcpy(settings.gateway, bytes.data() + 8, 4);
        std::memcpy(settings.port, bytes.data() + 12, 2);
        return true;
    });
}

int KorvanBackend::resetReader() { return command(Command::ResetReader); }

// ---- Parameter_ ----

int KorvanBackend::setParameters(int address, std::span<const std::uint8_t> bytes)
{
    return command(Command::SetParameter, [&](PayloadWriter &out) {
        writeParameterRange(out, address, bytes.size());
        out.bytes(bytes);
    });
}

int KorvanBackend::getParameters(int address, std::span<std::uint8_t> bytes)
{
    return command(
        Command::GetParameter, [&](PayloadWriter &out) { writeParameterRange(out, address, bytes.size()); },
        [&](PayloadReader &fields) { return readExactly(fields, bytes.data(), bytes.size()); });
}

// ---- GEN2_ ----

bool KorvanBackend::readTotal(PayloadReader &fields, int &total)
{
    const std::uint32_t count = fields.u32();
    if (!fields.consumedExactly() || count > static_cast<std::uint32_t>(INT32_MAX))
        return false;
    total = static_cast<int>(count);
    fetchIndex_ = 0;
    readParams_.reset();
    return true;
}

int KorvanBackend::inventory(int &total)
{
    return command(Command::MultiTagInventory, {}, [&](PayloadReader &fields) { return readTotal(fields, total); });
}

int KorvanBackend::multiTagRead(const RFID_ReadParams &params, int &total)
{
    const auto asked = [&](int bit, std::int32_t value) {
        return static_cast<std::uint16_t>((params.bankMask & bit) ? value : 0);
    };
    return command(
        Command::MultiTagRead,
        [&](PayloadWriter &out) {
            out.u8(static_cast<std::uint8_t>(params.bankMask));
            out.u16(asked(1, params.reserveStart));
            out.u16(asked(1, params.reserveWords));
            out.u16(asked(2, params.epcStart));
            out.u16(asked(2, params.epcWords));
            out.u16(asked(4, params.tidStart));
            out.u16(asked(4, params.tidWords));
            out.u16(asked(8, params.userStart));
            out.u16(asked(8, params.userWords));
        },
        [&](PayloadReader &fields) {
            if (!readTotal(fields, total))
                return false;
            readParams_ = params;
            return true;
        });
}

int KorvanBackend::multiTagWrite(const RFID_WriteParams &params, int &total)
{
    return command(
        Command::MultiTagWrite,
        [&](PayloadWriter &out) {
            out.u8(static_cast<std::uint8_t>(params.bank));
            out.u16(static_cast<std::uint16_t>(params.startWord));
            out.u8(static_cast<std::uint8_t>(params.wordCount));
            out.bytes(view(params.data, 2 * static_cast<std::size_t>(params.wordCount)));
        },
        [&](PayloadReader &fields) { return readTotal(fields, total); });
}

int KorvanBackend::secRead(const WordAccess &access, unsigned char *data)
{
    return command(
        Command::SecRead, [&](PayloadWriter &out) { writeWordAccess(out, access); },
        [&](PayloadReader &fields) {
            return access.wordCount == 0 ? fields.consumedExactly()
                                         : readExactly(fields, data, 2 * static_cast<std::size_t>(access.wordCount));
        });
}

int KorvanBackend::secWrite(const WordAccess &access, const unsigned char *data)
{
    return command(Command::SecWrite, [&](PayloadWriter &out) {
        writeWordAccess(out, access);
        if (access.wordCount > 0)
            out.bytes(view(data, 2 * static_cast<std::size_t>(access.wordCount)));
    });
}

int KorvanBackend::secLock(int area, const unsigned char password[4], int level)
{
    return command(Command::SecLock, [&](PayloadWriter &out) {
        out.u8(static_cast<std::uint8_t>(area));
        out.bytes(view(password, 4));
        out.u8(static_cast<std::uint8_t>(level));
    });
}

int KorvanBackend::killTag(const unsigned char password[4])
{
    return command(Command::KillTag, [&](PayloadWriter &out) { out.bytes(view(password, 4)); });
}

int KorvanBackend::selectTag(const TagSelection &selection)
{
    return command(Command::SecSelectConfig, [&](PayloadWriter &out) {
        out.u8(selection.enabled ? 1 : 0);
        out.u8(static_cast<std::uint8_t>(selection.enabled ? selection.bank : 0));
        out.u16(static_cast<std::uint16_t>(selection.enabled ? selection.startWord : 0));
        out.u8(static_cast<std::uint8_t>(selection.enabled ? selection.wordCount : 0));
        if (selection.enabled && selection.wordCount > 0)
            out.bytes(view(selection.mask, 2 * static_cast<std::size_t>(selection.wordCount)));
    });
}

// ---- BufferM_ ----

int KorvanBackend::fetchRecords(int limit, const RecordWriter &writeRecords, int &count)
{
    return command(
        Command::GetTagData, [&](PayloadWriter &out) { out.u32(fetchIndex_); },
        [&](PayloadReader &fields) {
            const auto kind = static_cast<RecordKind>(fields.u8());
            const std::uint8_t records = fields.u8();
            if (!fields.ok() || records > RFID_MAX_RECORDS_PER_FETCH)
                return false;
            CompactRecord parsed[RFID_MAX_RECORDS_PER_FETCH];
            for (std::uint8_t i = 0; i < records; ++i) {
                const auto record = readTagRecord(fields);
                if (!record || !recordFitsKind(kind, record->data.size()))
                    return false;
                parsed[i] = *record;
            }
            if (!fields.consumedExactly())
                return false;
            // Records beyond the limit stay in the reader's buffer for the next fetch.
            const int taken = std::min<int>(records, limit);
            writeRecords(kind, std::span(parsed, static_cast<std::size_t>(taken)));
            count = taken;
            fetchIndex_ += static_cast<std::uint32_t>(taken);
            return true;
        });
}

int KorvanBackend::fetchTags(int &count, unsigned char *buffer)
{
    return fetchRecords(
        RFID_MAX_RECORDS_PER_FETCH,
        [&](RecordKind kind, std::span<const CompactRecord> records) {
            for (std::size_t i = 0; i < records.size(); ++i)
                writeFetchRecord(kind, records[i], buffer + i * RFID_TAG_RECORD_SIZE);
        },
        count);
}

int KorvanBackend::fetchTagReads(std::span<RFID_TagRead> reads, int &count)
{
    return fetchRecords(
        static_cast<int>(reads.size()),
        [&](RecordKind kind, std::span<const CompactRecord> records) {
            // Our own reader keeps no times: the records count as seen when they arrive.
            const SeenTimes arrived = hostTimesNow();
            const RFID_ReadParams *params = readParams_ ? &*readParams_ : nullptr;
            for (std::size_t i = 0; i < records.size(); ++i)
                reads[i] = tagReadOfRecord(kind, records[i], params, arrived);
        },
        count);
}

int KorvanBackend::clearTags()
{
    return command(Command::ClearBuffer, {}, [this](PayloadReader &fields) {
        fetchIndex_ = 0;
        return fields.consumedExactly();
    });
}

} // namespace korvan::reader
