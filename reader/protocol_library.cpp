// The C entry points: check the arguments, resolve the handles, build the
// request of docs/protocol.md, and check the reply's layout before any output
// is written.
#include <cstdint>
#include <cstring>
#include <functional>

#include "reader/HandleTable.h"
#include "reader/RFID_StandardProtocol.h"
#include "reader/wire/TagRecords.h"

using namespace korvan::reader;
using namespace korvan::wire;

namespace {

constexpr int kMaxTimeoutMs = 60000;

bool fitsU8(int value)
{
    return value >= 0 && value <= 0xFF;
}

bool fitsU16(int value)
{
    return value >= 0 && value <= 0xFFFF;
}

using RequestWriter = std::function<void(PayloadWriter &)>;
// Reads the reply fields after the status; returns false (having written no
// output) when they do not have the command's layout.
using ReplyReader = std::function<bool(PayloadReader &, Connection &)>;

bool noReplyFields(PayloadReader &fields, Connection &)
{
    return fields.consumedExactly();
}

// The connection a command goes to, or why there is none.
int resolveCommand(int serialHandle, int socketHandle, int readerAddress, Connection *&connection)
{
    if (!fitsU8(readerAddress))
        return RFID_ERR_ARGUMENT;
    connection = handleTable().resolve(serialHandle, socketHandle);
    return connection != nullptr ? RFID_OK : RFID_ERR_HANDLE;
}

int exchangeOn(Connection &connection, int readerAddress, Command command, const RequestWriter &writeRequest,
               const ReplyReader &readReply)
{
    const auto address = static_cast<std::uint8_t>(readerAddress);
    const int replyMs = handleTable().timeouts.replyMs;
    std::span<const std::uint8_t> reply;
    const int result = connection.replyWatch.run(
        [&] { return connection.exchange(address, command, writeRequest, replyMs, reply); },
        [&] {
            std::span<const std::uint8_t> version;
            return connection.exchange(address, Command::GetLocatorVersion, {}, replyMs, version);
        });
    if (result != RFID_OK)
        return result;
    PayloadReader fields(reply);
    return readReply(fields, connection) ? RFID_OK : RFID_ERR_REPLY;
}

int runCommand(int serialHandle, int socketHandle, int readerAddress, Command command,
               const RequestWriter &writeRequest, const ReplyReader &readReply = noReplyFields)
{
    Connection *connection = nullptr;
    const int resolved = resolveCommand(serialHandle, socketHandle, readerAddress, connection);
    return resolved != RFID_OK ? resolved : exchangeOn(*connection, readerAddress, command, writeRequest, readReply);
}

// Reads exactly `size` bytes into `out`.
bool readExactly(PayloadReader &fields, unsigned char *out, std::size_t size)
{
    const auto bytes = fields.bytes(size);
    if (!fields.consumedExactly())
        return false;
    std::memcpy(out, bytes.data(), size);
    return true;
}

std::span<const std::uint8_t> view(const unsigned char *bytes, std::size_t size)
{
    return {bytes, size};
}

// Reply of the commands that fill the tag buffer: the record total.
bool readTotal(PayloadReader &fields, Connection &connection, int *total)
{
    const std::uint32_t count = fields.u32();
    if (!fields.consumedExactly() || count > static_cast<std::uint32_t>(INT32_MAX))
        return false;
    *total = static_cast<int>(count);
    connection.fetchIndex = 0;
    return true;
}

// Writes one compact record as the 520-byte record of the fetch buffer.
void expandRecord(RecordKind kind, const CompactRecord &compact, unsigned char *out)
{
    RFID_TagRecord record{};
    const auto size = static_cast<std::int32_t>(compact.data.size());
    std::memcpy(record.data, compact.data.data(), compact.data.size());
    if (kind == RecordKind::Inventory) {
        record.data[size] = compact.antenna;
        record.length = size + 1;
    } else {
        record.length = size;
    }
    record.rssi = compact.rssi;
    std::memcpy(out, &record, sizeof record);
}

bool readFetchReply(PayloadReader &fields, Connection &connection, int *count, unsigned char *buffer)
{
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
    for (std::uint8_t i = 0; i < records; ++i)
        expandRecord(kind, parsed[i], buffer + static_cast<std::size_t>(i) * RFID_TAG_RECORD_SIZE);
    *count = records;
    connection.fetchIndex += records;
    return true;
}

// Bytes that a multi-tag read record carries after the identity, or -1 when
// the block asks for something that does not fit the record.
int readBlockDataBytes(const RFID_ReadParams &params)
{
    if (params.bankMask < 0 || params.bankMask > 0xF)
        return -1;
    const std::int32_t banks[4][2] = {{params.reserveStart, params.reserveWords},
                                      {params.epcStart, params.epcWords},
                                      {params.tidStart, params.tidWords},
                                      {params.userStart, params.userWords}};
    int bytes = 0;
    for (int bank = 0; bank < 4; ++bank) {
        if (!(params.bankMask & (1 << bank)))
            continue;
        if (!fitsU16(banks[bank][0]) || !fitsU16(banks[bank][1]))
            return -1;
        bytes += 2 * banks[bank][1];
    }
    return kIdentityBytes + static_cast<std::size_t>(bytes) <= kMaxRecordData ? bytes : -1;
}

bool validWordAccess(int bank, const unsigned char *password, int startWord, int wordCount,
                     const void *data)
{
    return fitsU8(bank) && password != nullptr && fitsU16(startWord) && wordCount >= 0 &&
           wordCount <= static_cast<int>(kMaxSecWords) && (data != nullptr || wordCount == 0);
}

void writeWordAccess(PayloadWriter &out, int bank, const unsigned char *password, int startWord, int wordCount)
{
    out.u8(static_cast<std::uint8_t>(bank));
    out.bytes(view(password, 4));
    out.u16(static_cast<std::uint16_t>(startWord));
    out.u8(static_cast<std::uint8_t>(wordCount));
}

} // namespace

// ---- connection ----

extern "C" int Serial_OpenSeries(int *handle, const char *portName, int baudRate)
{
    if (handle == nullptr)
        return RFID_ERR_ARGUMENT;
    auto transport = openSerial(portName, baudRate);
    if (!transport)
        return RFID_ERR_CONNECTION;
    const int opened = handleTable().add(std::make_unique<Connection>(ConnectionKind::Serial, std::move(transport)));
    if (opened == 0)
        return RFID_ERR_CONNECTION;
    *handle = opened;
    return RFID_OK;
}

extern "C" int Serial_CloseSeries(int handle)
{
    return handleTable().remove(handle, ConnectionKind::Serial) ? 1 : 0;
}

extern "C" int Socket_ConnectSocket(int *handle, const char *ipAddress, int port)
{
    if (handle == nullptr)
        return RFID_ERR_ARGUMENT;
    bool timedOut = false;
    auto transport = connectTcp(ipAddress, port, handleTable().timeouts.connectMs, timedOut);
    if (!transport)
        return timedOut ? RFID_ERR_TIMEOUT : RFID_ERR_CONNECTION;
    const int opened = handleTable().add(std::make_unique<Connection>(ConnectionKind::Socket, std::move(transport)));
    if (opened == 0)
        return RFID_ERR_CONNECTION;
    *handle = opened;
    return RFID_OK;
}

extern "C" int Socket_CloseSocket(int handle)
{
    return handleTable().remove(handle, ConnectionKind::Socket) ? RFID_OK : RFID_ERR_HANDLE;
}

extern "C" int RFID_SetTimeouts(int connectTimeoutMs, int replyTimeoutMs)
{
    if (connectTimeoutMs < 0 || connectTimeoutMs > kMaxTimeoutMs || replyTimeoutMs < 0 ||
        replyTimeoutMs > kMaxTimeoutMs)
        return RFID_ERR_ARGUMENT;
    Timeouts &timeouts = handleTable().timeouts;
    timeouts.connectMs = connectTimeoutMs != 0 ? connectTimeoutMs : RFID_DEFAULT_CONNECT_TIMEOUT_MS;
    timeouts.replyMs = replyTimeoutMs != 0 ? replyTimeoutMs : RFID_DEFAULT_REPLY_TIMEOUT_MS;
    return RFID_OK;
}

// ---- Config_ ----

namespace {

// Commands whose reply is two bytes for two outputs.
template <class Out>
int getBytePair(int serialHandle, int socketHandle, int readerAddress, Command command, Out *first, Out *second)
{
    if (first == nullptr || second == nullptr)
        return RFID_ERR_ARGUMENT;
    return runCommand(serialHandle, socketHandle, readerAddress, command, {}, [&](PayloadReader &fields, Connection &) {
        const std::uint8_t firstByte = fields.u8();
        const std::uint8_t secondByte = fields.u8();
        if (!fields.consumedExactly())
            return false;
        *first = firstByte;
        *second = secondByte;
        return true;
    });
}

} // namespace

extern "C" int Config_GetLocatorVersion(int serialHandle, int socketHandle, unsigned char *major,
                                        unsigned char *minor, int readerAddress)
{
    return getBytePair(serialHandle, socketHandle, readerAddress, Command::GetLocatorVersion, major, minor);
}

extern "C" int Config_SetRfPower(int serialHandle, int socketHandle, const unsigned char power[4], int readerAddress)
{
    if (power == nullptr)
        return RFID_ERR_ARGUMENT;
    return runCommand(serialHandle, socketHandle, readerAddress, Command::SetRfPower,
                      [&](PayloadWriter &out) { out.bytes(view(power, 4)); });
}

extern "C" int Config_GetRfPower(int serialHandle, int socketHandle, unsigned char power[4], int readerAddress)
{
    if (power == nullptr)
        return RFID_ERR_ARGUMENT;
    return runCommand(serialHandle, socketHandle, readerAddress, Command::GetRfPower, {},
                      [&](PayloadReader &fields, Connection &) { return readExactly(fields, power, 4); });
}

extern "C" int Config_SetAntenna(int serialHandle, int socketHandle, int enableMask, int readerAddress)
{
    if (!fitsU8(enableMask))
        return RFID_ERR_ARGUMENT;
    return runCommand(serialHandle, socketHandle, readerAddress, Command::SetAntenna,
                      [&](PayloadWriter &out) { out.u8(static_cast<std::uint8_t>(enableMask)); });
}

extern "C" int Config_GetAntenna(int serialHandle, int socketHandle, int *enableMask, int *statusMask,
                                 int readerAddress)
{
    return getBytePair(serialHandle, socketHandle, readerAddress, Command::GetAntenna, enableMask, statusMask);
}

extern "C" int Config_SetFreqPoint(int serialHandle, int socketHandle, int count, const int points[124],
                                   int readerAddress)
{
    if (points == nullptr || count < 0 || count > RFID_MAX_FREQ_POINTS)
        return RFID_ERR_ARGUMENT;
    const int entries = count == 0 ? 1 : count; // count 0 sends the region code
    for (int i = 0; i < entries; ++i)
        if (!fitsU8(points[i]))
            return RFID_ERR_ARGUMENT;
    return runCommand(serialHandle, socketHandle, readerAddress, Command::SetFreqPoint, [&](PayloadWriter &out) {
        out.u8(static_cast<std::uint8_t>(count));
        for (int i = 0; i < entries; ++i)
            out.u8(static_cast<std::uint8_t>(points[i]));
    });
}

extern "C" int Config_GetFreqPoint(int serialHandle, int socketHandle, int *count, int points[124], int readerAddress)
{
    if (count == nullptr || points == nullptr)
        return RFID_ERR_ARGUMENT;
    return runCommand(serialHandle, socketHandle, readerAddress, Command::GetFreqPoint, {},
                      [&](PayloadReader &fields, Connection &) {
                          const std::uint8_t received = fields.u8();
                          const auto entries = fields.bytes(received == 0 ? 1 : received);
                          if (!fields.consumedExactly() || received > RFID_MAX_FREQ_POINTS)
                              return false;
                          *count = received;
                          for (std::size_t i = 0; i < entries.size(); ++i)
                              points[i] = entries[i];
                          return true;
                      });
}

namespace {

int setModeByte(int serialHandle, int socketHandle, Command command, unsigned char mode, int readerAddress)
{
    return runCommand(serialHandle, socketHandle, readerAddress, command, [&](PayloadWriter &out) { out.u8(mode); });
}

} // namespace

extern "C" int Config_SetSingleFastTagMode(int serialHandle, int socketHandle, unsigned char mode, int readerAddress)
{
    return setModeByte(serialHandle, socketHandle, Command::SetSingleFastTagMode, mode, readerAddress);
}

extern "C" int Config_GetSingleFastTagMode(int serialHandle, int socketHandle, unsigned char *mode,
                                           int readerAddress)
{
    if (mode == nullptr)
        return RFID_ERR_ARGUMENT;
    return runCommand(serialHandle, socketHandle, readerAddress, Command::GetSingleFastTagMode, {},
                      [&](PayloadReader &fields, Connection &) { return readExactly(fields, mode, 1); });
}

extern "C" int Config_SetTestMode(int serialHandle, int socketHandle, unsigned char mode, int readerAddress)
{
    return setModeByte(serialHandle, socketHandle, Command::SetTestMode, mode, readerAddress);
}

extern "C" int Config_SetOutPort(int serialHandle, int socketHandle, unsigned char port, unsigned char level,
                                 int readerAddress)
{
    return runCommand(serialHandle, socketHandle, readerAddress, Command::SetOutPort, [&](PayloadWriter &out) {
        out.u8(port);
        out.u8(level);
    });
}

extern "C" int Config_GetInPort(int serialHandle, int socketHandle, unsigned char port, unsigned char *level,
                                int readerAddress)
{
    if (level == nullptr)
        return RFID_ERR_ARGUMENT;
    return runCommand(
        serialHandle, socketHandle, readerAddress, Command::GetInPort, [&](PayloadWriter &out) { out.u8(port); },
        [&](PayloadReader &fields, Connection &) { return readExactly(fields, level, 1); });
}

extern "C" int Config_SetIntrnetAccess(int serialHandle, int socketHandle, const unsigned char ip[4],
                                       const unsigned char mask[4], const unsigned char gateway[4],
                                       const unsigned char port[2], int readerAddress)
{
    if (ip == nullptr || mask == nullptr || gateway == nullptr || port == nullptr)
        return RFID_ERR_ARGUMENT;
    return runCommand(serialHandle, socketHandle, readerAddress, Command::SetIntrnetAccess, [&](PayloadWriter &out) {
        out.bytes(view(ip, 4));
        out.bytes(view(mask, 4));
        out.bytes(view(gateway, 4));
        out.bytes(view(port, 2));
    });
}

extern "C" int Config_GetIntrnetAccess(int serialHandle, int socketHandle, unsigned char ip[4], unsigned char mask[4],
                                       unsigned char gateway[4], unsigned char port[2], int readerAddress)
{
    if (ip == nullptr || mask == nullptr || gateway == nullptr || port == nullptr)
        return RFID_ERR_ARGUMENT;
    return runCommand(serialHandle, socketHandle, readerAddress, Command::GetIntrnetAccess, {},
                      [&](PayloadReader &fields, Connection &) {
                          const auto bytes = fields.bytes(14);
                          if (!fields.consumedExactly())
                              return false;
                          std::memcpy(ip, bytes.data(), 4);
                          std::memcpy(mask, bytes.data() + 4, 4);
                          std::memcpy(gateway, bytes.data() + 8, 4);
                          std::memcpy(port, bytes.data() + 12, 2);
                          return true;
                      });
}

extern "C" int Config_ResetReader(int serialHandle, int socketHandle, int readerAddress)
{
    return runCommand(serialHandle, socketHandle, readerAddress, Command::ResetReader, {});
}

// ---- Parameter_ ----

namespace {

bool validParameterRange(int paramAddress, int length, const void *buffer)
{
    return buffer != nullptr && fitsU16(paramAddress) && length >= 1 &&
           length <= static_cast<int>(kMaxParameterLength);
}

void writeParameterRange(PayloadWriter &out, int paramAddress, int length)
{
    out.u16(static_cast<std::uint16_t>(paramAddress));
    out.u16(static_cast<std::uint16_t>(length));
}

} // namespace

extern "C" int Parameter_SetReader(int serialHandle, int socketHandle, int paramAddress, int length,
                                   const unsigned char *buffer, int readerAddress)
{
    if (!validParameterRange(paramAddress, length, buffer))
        return RFID_ERR_ARGUMENT;
    return runCommand(serialHandle, socketHandle, readerAddress, Command::SetParameter, [&](PayloadWriter &out) {
        writeParameterRange(out, paramAddress, length);
        out.bytes(view(buffer, static_cast<std::size_t>(length)));
    });
}

extern "C" int Parameter_GetReader(int serialHandle, int socketHandle, int paramAddress, int length,
                                   unsigned char *buffer, int readerAddress)
{
    if (!validParameterRange(paramAddress, length, buffer))
        return RFID_ERR_ARGUMENT;
    return runCommand(
        serialHandle, socketHandle, readerAddress, Command::GetParameter,
        [&](PayloadWriter &out) { writeParameterRange(out, paramAddress, length); },
        [&](PayloadReader &fields, Connection &) {
            return readExactly(fields, buffer, static_cast<std::size_t>(length));
        });
}

// ---- GEN2_ ----

extern "C" int GEN2_MultiTagInventory(int serialHandle, int socketHandle, int *total, int readerAddress)
{
    if (total == nullptr)
        return RFID_ERR_ARGUMENT;
    return runCommand(serialHandle, socketHandle, readerAddress, Command::MultiTagInventory, {},
                      [&](PayloadReader &fields, Connection &connection) {
                          return readTotal(fields, connection, total);
                      });
}

extern "C" int GEN2_MultiTagRead(int serialHandle, int socketHandle, RFID_ReadParams params, int *total,
                                 int readerAddress)
{
    if (total == nullptr || readBlockDataBytes(params) < 0)
        return RFID_ERR_ARGUMENT;
    const auto asked = [&](int bit, std::int32_t value) {
        return static_cast<std::uint16_t>((params.bankMask & bit) ? value : 0);
    };
    return runCommand(
        serialHandle, socketHandle, readerAddress, Command::MultiTagRead,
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
        [&](PayloadReader &fields, Connection &connection) { return readTotal(fields, connection, total); });
}

extern "C" int GEN2_MultiTagWrite(int serialHandle, int socketHandle, RFID_WriteParams params, int *total,
                                  int readerAddress)
{
    if (total == nullptr || !fitsU8(params.bank) || !fitsU16(params.startWord) || params.wordCount < 1 ||
        params.wordCount > static_cast<int>(kMaxWriteWords))
        return RFID_ERR_ARGUMENT;
    return runCommand(
        serialHandle, socketHandle, readerAddress, Command::MultiTagWrite,
        [&](PayloadWriter &out) {
            out.u8(static_cast<std::uint8_t>(params.bank));
            out.u16(static_cast<std::uint16_t>(params.startWord));
            out.u8(static_cast<std::uint8_t>(params.wordCount));
            out.bytes(view(params.data, 2 * static_cast<std::size_t>(params.wordCount)));
        },
        [&](PayloadReader &fields, Connection &connection) { return readTotal(fields, connection, total); });
}

extern "C" int GEN2_SecRead(int serialHandle, int socketHandle, int bank, const unsigned char password[4],
                            int startWord, int wordCount, unsigned char *data, int readerAddress)
{
    if (!validWordAccess(bank, password, startWord, wordCount, data))
        return RFID_ERR_ARGUMENT;
    return runCommand(
        serialHandle, socketHandle, readerAddress, Command::SecRead,
        [&](PayloadWriter &out) { writeWordAccess(out, bank, password, startWord, wordCount); },
        [&](PayloadReader &fields, Connection &) {
            return wordCount == 0 ? fields.consumedExactly()
                                  : readExactly(fields, data, 2 * static_cast<std::size_t>(wordCount));
        });
}

extern "C" int GEN2_SecWrite(int serialHandle, int socketHandle, int bank, const unsigned char password[4],
                             int startWord, int wordCount, const unsigned char *data, int readerAddress)
{
    if (!validWordAccess(bank, password, startWord, wordCount, data))
        return RFID_ERR_ARGUMENT;
    return runCommand(serialHandle, socketHandle, readerAddress, Command::SecWrite, [&](PayloadWriter &out) {
        writeWordAccess(out, bank, password, startWord, wordCount);
        if (wordCount > 0)
            out.bytes(view(data, 2 * static_cast<std::size_t>(wordCount)));
    });
}

extern "C" int GEN2_SecLock(int serialHandle, int socketHandle, int area, const unsigned char password[4], int level,
                            int readerAddress)
{
    if (!fitsU8(area) || password == nullptr || !fitsU8(level))
        return RFID_ERR_ARGUMENT;
    return runCommand(serialHandle, socketHandle, readerAddress, Command::SecLock, [&](PayloadWriter &out) {
        out.u8(static_cast<std::uint8_t>(area));
        out.bytes(view(password, 4));
        out.u8(static_cast<std::uint8_t>(level));
    });
}

extern "C" int GEN2_KillTag(int serialHandle, int socketHandle, const unsigned char password[4], int readerAddress)
{
    if (password == nullptr)
        return RFID_ERR_ARGUMENT;
    return runCommand(serialHandle, socketHandle, readerAddress, Command::KillTag,
                      [&](PayloadWriter &out) { out.bytes(view(password, 4)); });
}

extern "C" int GEN2_SecSelectConfig(int serialHandle, int socketHandle, int enable, int bank, int startWord,
                                    int wordCount, const unsigned char *mask, int readerAddress)
{
    const bool selecting = enable != 0;
    if (selecting && (!fitsU8(bank) || !fitsU16(startWord) || wordCount < 0 ||
                      wordCount > static_cast<int>(kMaxSelectWords) || (mask == nullptr && wordCount > 0)))
        return RFID_ERR_ARGUMENT;
    return runCommand(serialHandle, socketHandle, readerAddress, Command::SecSelectConfig, [&](PayloadWriter &out) {
        out.u8(selecting ? 1 : 0);
        out.u8(static_cast<std::uint8_t>(selecting ? bank : 0));
        out.u16(static_cast<std::uint16_t>(selecting ? startWord : 0));
        out.u8(static_cast<std::uint8_t>(selecting ? wordCount : 0));
        if (selecting && wordCount > 0)
            out.bytes(view(mask, 2 * static_cast<std::size_t>(wordCount)));
    });
}

// ---- BufferM_ ----

extern "C" int BufferM_GetTagData(int serialHandle, int socketHandle, int *count, unsigned char *buffer,
                                  int readerAddress)
{
    if (count == nullptr || buffer == nullptr)
        return RFID_ERR_ARGUMENT;
    Connection *connection = nullptr;
    const int resolved = resolveCommand(serialHandle, socketHandle, readerAddress, connection);
    if (resolved != RFID_OK)
        return resolved;
    return exchangeOn(
        *connection, readerAddress, Command::GetTagData, [&](PayloadWriter &out) { out.u32(connection->fetchIndex); },
        [&](PayloadReader &fields, Connection &) { return readFetchReply(fields, *connection, count, buffer); });
}

extern "C" int BufferM_ClearBuffer(int serialHandle, int socketHandle, int readerAddress)
{
    return runCommand(serialHandle, socketHandle, readerAddress, Command::ClearBuffer, {},
                      [](PayloadReader &fields, Connection &connection) {
                          connection.fetchIndex = 0;
                          return fields.consumedExactly();
                      });
}
