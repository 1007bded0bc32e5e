// The C entry points: check the arguments, find the connection, and hand the
// call to the backend of the wire protocol spoken on it (Backend.h).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "reader/Address.h"
#include "reader/HandleTable.h"
#include "reader/InventorySettings.h"
#include "reader/RFID_StandardProtocol.h"
#include "reader/SizedRecord.h"
#include "wire/WireProtocol.h"

using namespace korvan::reader;
using namespace korvan::wire;

namespace {

// Inclusive upper limit for both time-outs a caller may set: validTimeouts accepts 60000 and
// refuses 60001.
constexpr int kMaxTimeoutMs = 60000;

// The C interface takes plain ints for values that travel in one byte, so the range is tested
// before any narrowing: 256 cast to a byte would turn into 0, and -1 into 255, each naming
// something the caller did not mean.
bool fitsU8(int value) { return value >= 0 && value <= 0xFF; }

bool fitsU16(int value) { return value >= 0 && value <= 0xFFFF; }

// Runs `call` on the backend of the connection that the handles name, or says why there is none.
template <class Call> int onReader(int serialHandle, int socketHandle, int readerAddress, Call call)
{
    // Tested first, so a bad reader address gives RFID_ERR_ARGUMENT even when the handles are bad
    // too. It also makes the cast to one byte further down lossless.
    if (!fitsU8(readerAddress))
        return RFID_ERR_ARGUMENT;
    Connection *connection = handleTable().resolve(serialHandle, socketHandle);
    if (connection == nullptr)
        return RFID_ERR_HANDLE;
    // A second pass happens only after a successful switch to LLRP, so `call` can run twice. A
    // lambda handed to onReader must therefore be repeatable: it may overwrite its outputs, but
    // must not add to them or use up what it captured. Example: the first pass ends in an error
    // and a late greeting has been heard; switchToLlrp succeeds; the second pass fetches the
    // backend again and its result is the one returned.
    for (;;) {
        Backend *backend = nullptr;
        const int found = connection->backend(backend);
        if (found != RFID_OK)
            return found;
        // Set on each pass, because the backend fetched after a switch need not be the one from
        // the first pass, and because the address belongs to this call: an earlier call on the
        // same connection may have used another.
        backend->setReaderAddress(static_cast<std::uint8_t>(readerAddress));
        const int result = call(*backend);
        // "Unsupported" from our own protocol is said without asking the reader; a late LLRP
        // greeting would go unseen, so the reader is asked once before that answer stands.
        if (result == RFID_ERR_UNSUPPORTED && connection->protocolUnproven())
            backend->probe();
        // An LLRP reader that greeted too late for our own protocol: the call
        // did not reach it; make it again over LLRP (once: the switch ends the watch).
        if (!connection->heardLateLlrpGreeting())
            return result;
        // When the switch fails, its code replaces the first result, which came from talking a
        // protocol the reader does not speak.
        const int switched = connection->switchToLlrp();
        if (switched != RFID_OK)
            return switched;
    }
}

// Bytes that a multi-tag read record carries after the identity, or -1 when
// the block asks for something that does not fit the record.
int readBlockDataBytes(const RFID_ReadParams &params)
{
    // Only bits 0 to 3 name banks, in the row order of the table below: reserve, EPC, TID, user. A
    // higher bit or a negative mask is refused, not ignored.
    if (params.bankMask < 0 || params.bankMask > 0xF)
        return -1;
    const std::int32_t banks[4][2] = {{params.reserveStart, params.reserveWords},
                                      {params.epcStart, params.epcWords},
                                      {params.tidStart, params.tidWords},
                                      {params.userStart, params.userWords}};
    // An int is wide enough: four banks of at most 65535 words each come to 524280 bytes. Example:
    // mask 0x6 with 6 EPC words and 4 TID words gives 12 + 8 = 20.
    int bytes = 0;
    for (int bank = 0; bank < 4; ++bank) {
        if (!(params.bankMask & (1 << bank)))
            continue;
        // Banks left out of the mask are skipped before this test, so their start and word fields
        // may hold anything.
        if (!fitsU16(banks[bank][0]) || !fitsU16(banks[bank][1]))
            return -1;
        bytes += 2 * banks[bank][1];
    }
    // The sum is not negative here, so the cast to an unsigned size keeps its value. The identity
    // shares the record with the bank data, and a total of exactly kMaxRecordData still fits. A
    // mask of 0 gives 0 bytes, which counts as a valid block.
    return kIdentityBytes + static_cast<std::size_t>(bytes) <= kMaxRecordData ? bytes : -1;
}

bool validWordAccess(int bank, const unsigned char *password, int startWord, int wordCount, const void *data)
{
    // Shared by GEN2_SecRead and GEN2_SecWrite. Zero words pass, and only then may data be null;
    // the password is required even so. The upper limit counts words, not bytes.
    return fitsU8(bank) && password != nullptr && fitsU16(startWord) && wordCount >= 0 &&
           wordCount <= static_cast<int>(kMaxSecWords) && (data != nullptr || wordCount == 0);
}

} // namespace

// ---- connection ----

namespace {

// Hands out a handle for an open connection.
int addConnection(std::unique_ptr<Connection> connection, int *handle)
{
    // Ownership moves into the table with this call. The table answers 0 when it has no handle to
    // give, so 0 cannot serve as a valid handle, and *handle is written only after that test.
    const int opened = handleTable().add(std::move(connection));
    if (opened == 0)
        return RFID_ERR_CONNECTION;
    *handle = opened;
    return RFID_OK;
}

int openSerialConnection(const char *portName, int baudRate, int *handle)
{
    int failure = RFID_OK;
    // An empty transport is the sign of failure; only then is the code passed by reference read,
    // and it becomes the caller's result.
    auto transport = openSerial(portName, baudRate, failure);
    if (!transport)
        return failure;
    return addConnection(std::make_unique<Connection>(ConnectionKind::Serial, std::move(transport)), handle);
}

// Which protocol a TCP connection speaks: the one the reader greets with (our own, or LLRP greeting first
// or late), or one named by the caller.
enum class SocketProtocol { Greeted, Korvan, Llrp };

// Connects, prepares the connection for the protocol wanted, and registers it last. A handle
// therefore exists only for a connection that got through all the steps; an early return destroys
// the unique_ptr together with the transport it owns.
int openSocketConnection(const char *ipAddress, int port, SocketProtocol protocol, int *handle)
{
    int failure = RFID_OK;
    // Taken right before the connect, and from the steady clock: the difference serves as a
    // measure of the round trip and must not jump when the system time is adjusted.
    const auto started = std::chrono::steady_clock::now();
    // The library-wide connect time-out applies here, since time-outs set for a handle need a
    // handle, and none exists yet.
    auto transport = connectTcp(ipAddress, port, handleTable().timeouts.connectMs, failure);
    if (!transport)
        return failure;
    std::unique_ptr<Connection> connection;
    if (protocol == SocketProtocol::Greeted) {
        // An LLRP greeting leaves the reader about one round trip after the
        // handshake; twice the handshake's time covers it without a fixed wait.
        const auto handshake =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        // Copies the address, because the function is moved into the Connection and can be called
        // after the caller's text is gone. The failure code is dropped: an empty transport says
        // enough.
        auto reopen = [address = std::string(ipAddress), port](int connectTimeoutMs) {
            int ignored = RFID_OK;
            return connectTcp(address.c_str(), port, connectTimeoutMs, ignored);
        };
        // A handshake of 15 ms gives a listening time of 30 ms. Only a connection whose protocol
        // is still open gets this time and the function to connect again; where the caller named
        // the protocol there is nothing to find out.
        connection = std::make_unique<Connection>(ConnectionKind::Socket, std::move(transport), 2 * handshake,
                                                  std::move(reopen));
    } else {
        connection = std::make_unique<Connection>(ConnectionKind::Socket, std::move(transport));
    }
    // With LLRP named, it is started before the handle is given out, so that a failure to start it
    // fails the open itself and not the first command after it.
    if (protocol == SocketProtocol::Llrp) {
        const int greeted = connection->startLlrp();
        if (greeted != RFID_OK)
            return greeted;
    }
    return addConnection(std::move(connection), handle);
}

// Zero passes because it has a meaning of its own: RFID_SetTimeouts puts the default in its place,
// while RFID_SetHandleTimeouts hands it to the connection unchanged.
bool validTimeouts(int connectTimeoutMs, int replyTimeoutMs)
{
    return connectTimeoutMs >= 0 && connectTimeoutMs <= kMaxTimeoutMs && replyTimeoutMs >= 0 &&
           replyTimeoutMs <= kMaxTimeoutMs;
}

} // namespace

// The numbers are compiled into the library, so a program that loads it dynamically can compare
// them with the macros of the header it was built against.
extern "C" int RFID_GetLibraryVersion(int *major, int *minor, int *patch)
{
    if (major == nullptr || minor == nullptr || patch == nullptr)
        return RFID_ERR_ARGUMENT;
    *major = RFID_LIBRARY_VERSION_MAJOR;
    *minor = RFID_LIBRARY_VERSION_MINOR;
    *patch = RFID_LIBRARY_VERSION_PATCH;
    return RFID_OK;
}

extern "C" int Serial_OpenSeries(int *handle, const char *portName, int baudRate)
{
    if (handle == nullptr)
        return RFID_ERR_ARGUMENT;
    return openSerialConnection(portName, baudRate, handle);
}

// Answers 1 for closed and 0 otherwise, unlike Socket_CloseSocket and RFID_Close, which answer
// with RFID_ codes. The three results cannot be tested alike.
extern "C" int Serial_CloseSeries(int handle) { return handleTable().remove(handle, ConnectionKind::Serial) ? 1 : 0; }

extern "C" int Socket_ConnectSocket(int *handle, const char *ipAddress, int port)
{
    if (handle == nullptr)
        return RFID_ERR_ARGUMENT;
    // The port kLlrpPort is taken as the caller's word that the reader speaks LLRP. On any other
    // port the greeting decides, so an LLRP reader set to an unusual port can still be recognised.
    return openSocketConnection(ipAddress, port, port == kLlrpPort ? SocketProtocol::Llrp : SocketProtocol::Greeted,
                                handle);
}

extern "C" int Socket_CloseSocket(int handle)
{
    return handleTable().remove(handle, ConnectionKind::Socket) ? RFID_OK : RFID_ERR_HANDLE;
}

extern "C" int RFID_Open(const char *address, int *handle)
{
    if (address == nullptr || handle == nullptr)
        return RFID_ERR_ARGUMENT;
    // strnlen stops one character past the limit, so text without a terminator is not read much
    // beyond it, while an overlong address still yields a view longer than kMaxAddressLength and
    // is not silently cut to a valid length.
    const auto parsed = parseReaderAddress(std::string_view(address, ::strnlen(address, kMaxAddressLength + 1)));
    if (!parsed)
        return RFID_ERR_ARGUMENT;
    // Two of the schemes fix the protocol whatever the port. The Tcp scheme goes through
    // Socket_ConnectSocket instead, so that its rule for the port decides there as well.
    switch (parsed->scheme) {
    case AddressScheme::Korvan:
        return openSocketConnection(parsed->host.c_str(), parsed->port, SocketProtocol::Korvan, handle);
    case AddressScheme::Llrp:
        return openSocketConnection(parsed->host.c_str(), parsed->port, SocketProtocol::Llrp, handle);
    case AddressScheme::Tcp:
        return Socket_ConnectSocket(handle, parsed->host.c_str(), parsed->port);
    case AddressScheme::Serial:
        return openSerialConnection(parsed->device.c_str(), parsed->baud, handle);
    }
    // The four cases above all return; this line gives a defined result for a scheme value that
    // has no case.
    return RFID_ERR_ARGUMENT;
}

// Takes no connection kind, so a handle from RFID_Open can be closed without knowing whether the
// address led to a serial port or a socket.
extern "C" int RFID_Close(int handle) { return handleTable().remove(handle) ? RFID_OK : RFID_ERR_HANDLE; }

extern "C" int RFID_SetTimeouts(int connectTimeoutMs, int replyTimeoutMs)
{
    if (!validTimeouts(connectTimeoutMs, replyTimeoutMs))
        return RFID_ERR_ARGUMENT;
    Timeouts &timeouts = handleTable().timeouts;
    // Both values are replaced on each call: (0, 2500) sets replies to 2500 ms and puts the
    // connect time-out back to its default instead of leaving it alone. openSocketConnection reads
    // connectMs anew for each connect.
    timeouts.connectMs = connectTimeoutMs != 0 ? connectTimeoutMs : RFID_DEFAULT_CONNECT_TIMEOUT_MS;
    timeouts.replyMs = replyTimeoutMs != 0 ? replyTimeoutMs : RFID_DEFAULT_REPLY_TIMEOUT_MS;
    return RFID_OK;
}

extern "C" int RFID_SetHandleTimeouts(int serialHandle, int socketHandle, int connectTimeoutMs, int replyTimeoutMs)
{
    if (!validTimeouts(connectTimeoutMs, replyTimeoutMs))
        return RFID_ERR_ARGUMENT;
    // Resolves the handles directly instead of through onReader, so no backend is asked for and
    // the time-outs can be set before the first command.
    Connection *connection = handleTable().resolve(serialHandle, socketHandle);
    if (connection == nullptr)
        return RFID_ERR_HANDLE;
    connection->setTimeouts(connectTimeoutMs, replyTimeoutMs);
    return RFID_OK;
}

extern "C" int RFID_GetProtocol(int serialHandle, int socketHandle, int *protocol)
{
    if (protocol == nullptr)
        return RFID_ERR_ARGUMENT;
    // Goes through onReader so that a late greeting is taken into account: the second pass then
    // overwrites *protocol, and the caller gets the protocol in use after the switch. The query is
    // not meant for one reader, hence RFID_ANY_READER.
    return onReader(serialHandle, socketHandle, RFID_ANY_READER, [&](Backend &backend) {
        *protocol = backend.protocol() == Protocol::Llrp ? RFID_PROTOCOL_LLRP : RFID_PROTOCOL_KORVAN;
        return RFID_OK;
    });
}

// ---- Config_ ----

extern "C" int Config_GetLocatorVersion(int serialHandle, int socketHandle, unsigned char *major, unsigned char *minor,
                                        int readerAddress)
{
    if (major == nullptr || minor == nullptr)
        return RFID_ERR_ARGUMENT;
    // The null tests have to come before this call, because the lambda turns the pointers into
    // references for the backend to fill. The other getters work the same way.
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.getVersion(*major, *minor); });
}

extern "C" int Config_SetRfPower(int serialHandle, int socketHandle, const unsigned char power[4], int readerAddress)
{
    if (power == nullptr)
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.setRfPower(power); });
}

extern "C" int Config_GetRfPower(int serialHandle, int socketHandle, unsigned char power[4], int readerAddress)
{
    if (power == nullptr)
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.getRfPower(power); });
}

extern "C" int Config_SetPortRfPower(int serialHandle, int socketHandle, int port, int dbm, int readerAddress)
{
    // Ports count from 1, so 0 is refused. The power is tested only for fitting one byte; no limit
    // of the radio is applied here.
    if (port < 1 || port > RFID_MAX_PORTS || !fitsU8(dbm))
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.setPortRfPower(port, dbm); });
}

extern "C" int Config_GetPortRfPower(int serialHandle, int socketHandle, int port, int *dbm, int readerAddress)
{
    if (port < 1 || port > RFID_MAX_PORTS || dbm == nullptr)
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.getPortRfPower(port, *dbm); });
}

extern "C" int Config_SetAntenna(int serialHandle, int socketHandle, int enableMask, int readerAddress)
{
    if (!fitsU8(enableMask))
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.setAntenna(enableMask); });
}

extern "C" int Config_GetAntenna(int serialHandle, int socketHandle, int *enableMask, int *statusMask,
                                 int readerAddress)
{
    if (enableMask == nullptr || statusMask == nullptr)
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.getAntenna(*enableMask, *statusMask); });
}

extern "C" int Config_SetFreqPoint(int serialHandle, int socketHandle, int count, const int points[124],
                                   int readerAddress)
{
    // A count of 0 is legal but still needs the array, because points[0] is then read as the
    // region code. That is why a null pointer is refused whatever the count.
    if (points == nullptr || count < 0 || count > RFID_MAX_FREQ_POINTS)
        return RFID_ERR_ARGUMENT;
    const int entries = count == 0 ? 1 : count; // count 0 sends the region code
    // Checks exactly the entries in use: with count 0 that is points[0], with count 3 it is
    // points[0] to points[2]. A single value outside one byte refuses the whole list before the
    // reader is contacted.
    for (int i = 0; i < entries; ++i)
        if (!fitsU8(points[i]))
            return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.setFreqPoints(count, points); });
}

extern "C" int Config_GetFreqPoint(int serialHandle, int socketHandle, int *count, int points[124], int readerAddress)
{
    if (count == nullptr || points == nullptr)
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.getFreqPoints(*count, points); });
}

extern "C" int Config_SetSingleFastTagMode(int serialHandle, int socketHandle, unsigned char mode, int readerAddress)
{
    // The mode is an unsigned char already, so there is no range to test; the same holds for the
    // test mode and the port functions below.
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.setSingleFastTagMode(mode); });
}

extern "C" int Config_GetSingleFastTagMode(int serialHandle, int socketHandle, unsigned char *mode, int readerAddress)
{
    if (mode == nullptr)
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.getSingleFastTagMode(*mode); });
}

extern "C" int Config_SetTestMode(int serialHandle, int socketHandle, unsigned char mode, int readerAddress)
{
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.setTestMode(mode); });
}

extern "C" int Config_SetOutPort(int serialHandle, int socketHandle, unsigned char port, unsigned char level,
                                 int readerAddress)
{
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.setOutPort(port, level); });
}

extern "C" int Config_GetInPort(int serialHandle, int socketHandle, unsigned char port, unsigned char *level,
                                int readerAddress)
{
    if (level == nullptr)
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.getInPort(port, *level); });
}

extern "C" int Config_SetIntrnetAccess(int serialHandle, int socketHandle, const unsigned char ip[4],
                                       const unsigned char mask[4], const unsigned char gateway[4],
                                       const unsigned char port[2], int readerAddress)
{
    // All four parts are required, so null cannot mean "leave as it is". To change one part, read
    // the others with Config_GetIntrnetAccess and pass them back.
    if (ip == nullptr || mask == nullptr || gateway == nullptr || port == nullptr)
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress, [&](Backend &backend) {
        return backend.setNetwork({ip, mask, gateway, port});
    });
}

extern "C" int Config_GetIntrnetAccess(int serialHandle, int socketHandle, unsigned char ip[4], unsigned char mask[4],
                                       unsigned char gateway[4], unsigned char port[2], int readerAddress)
{
    if (ip == nullptr || mask == nullptr || gateway == nullptr || port == nullptr)
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress, [&](Backend &backend) {
        return backend.getNetwork({ip, mask, gateway, port});
    });
}

extern "C" int Config_ResetReader(int serialHandle, int socketHandle, int readerAddress)
{
    return onReader(serialHandle, socketHandle, readerAddress, [](Backend &backend) { return backend.resetReader(); });
}

// ---- Parameter_ ----

namespace {

bool validParameterRange(int paramAddress, int length, const void *buffer)
{
    // The lower bound of 1 matters for the callers' casts: a negative length turned into an
    // unsigned size would describe an enormous span over the buffer.
    return buffer != nullptr && fitsU16(paramAddress) && length >= 1 && length <= static_cast<int>(kMaxParameterLength);
}

} // namespace

extern "C" int Parameter_SetReader(int serialHandle, int socketHandle, int paramAddress, int length,
                                   const unsigned char *buffer, int readerAddress)
{
    if (!validParameterRange(paramAddress, length, buffer))
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress, [&](Backend &backend) {
        return backend.setParameters(paramAddress, std::span(buffer, static_cast<std::size_t>(length)));
    });
}

extern "C" int Parameter_GetReader(int serialHandle, int socketHandle, int paramAddress, int length,
                                   unsigned char *buffer, int readerAddress)
{
    if (!validParameterRange(paramAddress, length, buffer))
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress, [&](Backend &backend) {
        return backend.getParameters(paramAddress, std::span(buffer, static_cast<std::size_t>(length)));
    });
}

// ---- GEN2_ ----

extern "C" int GEN2_MultiTagInventory(int serialHandle, int socketHandle, int *total, int readerAddress)
{
    if (total == nullptr)
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.inventory(*total); });
}

extern "C" int GEN2_MultiTagRead(int serialHandle, int socketHandle, RFID_ReadParams params, int *total,
                                 int readerAddress)
{
    // The null test runs first, then the whole block is measured. Only the sign of the measure
    // counts here, as a block too large for a record is reported by -1.
    if (total == nullptr || readBlockDataBytes(params) < 0)
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.multiTagRead(params, *total); });
}

extern "C" int GEN2_MultiTagWrite(int serialHandle, int socketHandle, RFID_WriteParams params, int *total,
                                  int readerAddress)
{
    // At least one word is needed here, unlike GEN2_SecWrite, which lets a count of 0 through.
    if (total == nullptr || !fitsU8(params.bank) || !fitsU16(params.startWord) || params.wordCount < 1 ||
        params.wordCount > static_cast<int>(kMaxWriteWords))
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.multiTagWrite(params, *total); });
}

extern "C" int GEN2_SecRead(int serialHandle, int socketHandle, int bank, const unsigned char password[4],
                            int startWord, int wordCount, unsigned char *data, int readerAddress)
{
    if (!validWordAccess(bank, password, startWord, wordCount, data))
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress, [&](Backend &backend) {
        return backend.secRead({bank, password, startWord, wordCount}, data);
    });
}

extern "C" int GEN2_SecWrite(int serialHandle, int socketHandle, int bank, const unsigned char password[4],
                             int startWord, int wordCount, const unsigned char *data, int readerAddress)
{
    if (!validWordAccess(bank, password, startWord, wordCount, data))
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress, [&](Backend &backend) {
        return backend.secWrite({bank, password, startWord, wordCount}, data);
    });
}

extern "C" int GEN2_SecLock(int serialHandle, int socketHandle, int area, const unsigned char password[4], int level,
                            int readerAddress)
{
    // Area and level are tested only for fitting one byte; whether the numbers mean anything to a
    // tag is not judged here.
    if (!fitsU8(area) || password == nullptr || !fitsU8(level))
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.secLock(area, password, level); });
}

extern "C" int GEN2_KillTag(int serialHandle, int socketHandle, const unsigned char password[4], int readerAddress)
{
    if (password == nullptr)
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.killTag(password); });
}

extern "C" int GEN2_SecSelectConfig(int serialHandle, int socketHandle, int enable, int bank, int startWord,
                                    int wordCount, const unsigned char *mask, int readerAddress)
{
    const bool selecting = enable != 0;
    // With the selection switched off the other arguments are not tested, so a caller may pass
    // zeros and a null mask. They are handed on all the same, so a backend has to look at the
    // first field before it uses the rest.
    if (selecting && (!fitsU8(bank) || !fitsU16(startWord) || wordCount < 0 ||
                      wordCount > static_cast<int>(kMaxSelectWords) || (mask == nullptr && wordCount > 0)))
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress, [&](Backend &backend) {
        return backend.selectTag({selecting, bank, startWord, wordCount, mask});
    });
}

extern "C" int GEN2_SetInventorySettings(int serialHandle, int socketHandle, const RFID_InventorySettings *settings,
                                         int readerAddress)
{
    if (settings == nullptr || !validInventorySettings(*settings))
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.setInventorySettings(*settings); });
}

extern "C" int GEN2_GetInventorySettings(int serialHandle, int socketHandle, RFID_InventorySettings *settings,
                                         int readerAddress)
{
    if (settings == nullptr)
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.getInventorySettings(*settings); });
}

extern "C" int GEN2_GetRfModes(int serialHandle, int socketHandle, RFID_RfMode *modes, int capacity, int *count,
                               int readerAddress)
{
    // Capacity 0 with null modes is allowed, as a way to ask for the count alone; a span of null
    // and length 0 is valid.
    if (count == nullptr || capacity < 0 || (modes == nullptr && capacity > 0))
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress, [&](Backend &backend) {
        return backend.getRfModes(std::span(modes, static_cast<std::size_t>(capacity)), *count);
    });
}

// The sized records' first sizes are the header's promise to programs built against it.
static_assert(sizeof(RFID_InventorySettingsV2) == RFID_INVENTORY_SETTINGS_V2_MIN_SIZE);
// A field added to either record, or a change of padding, stops the build here instead of silently
// shifting the entries in arrays of programs already built.
static_assert(sizeof(RFID_RfModeV2) == RFID_RF_MODE_V2_MIN_SIZE);

extern "C" int GEN2_SetInventorySettings2(int serialHandle, int socketHandle,
                                          const RFID_InventorySettingsV2 *settings, int readerAddress)
{
    if (settings == nullptr)
        return RFID_ERR_ARGUMENT;
    // The record states its own size, and every later step depends on it; 0 means the statement
    // cannot be used, so nothing more of the record is read.
    const std::uint32_t size = sizedRecordSize(settings, RFID_INVENTORY_SETTINGS_V2_MIN_SIZE);
    if (size == 0)
        return RFID_ERR_ARGUMENT;
    // Starts from the defaults, so that fields which the caller's record does not supply keep a
    // sensible value instead of zero or garbage.
    RFID_InventorySettingsV2 taken = sizedInventorySettings(defaultInventorySettings());
    if (!readSizedRecord(settings, size, taken))
        return RFID_ERR_UNSUPPORTED;
    const RFID_InventorySettings unsized = unsizedInventorySettings(taken);
    // Validated after the merge with the defaults, in the same form and by the same rules as in
    // GEN2_SetInventorySettings, so the two calls cannot disagree about what is valid.
    if (!validInventorySettings(unsized))
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.setInventorySettings(unsized); });
}

extern "C" int GEN2_GetInventorySettings2(int serialHandle, int socketHandle, RFID_InventorySettingsV2 *settings,
                                          int readerAddress)
{
    if (settings == nullptr)
        return RFID_ERR_ARGUMENT;
    const std::uint32_t size = sizedRecordSize(settings, RFID_INVENTORY_SETTINGS_V2_MIN_SIZE);
    if (size == 0)
        return RFID_ERR_ARGUMENT;
    // The backend fills a local record, and the caller's is written only on success and within the
    // size it stated. After a failure it holds what it held before.
    RFID_InventorySettings found{};
    const int result = onReader(serialHandle, socketHandle, readerAddress,
                                [&](Backend &backend) { return backend.getInventorySettings(found); });
    if (result == RFID_OK)
        writeSizedRecord(sizedInventorySettings(found), settings, size);
    return result;
}

extern "C" int GEN2_GetRfModes2(int serialHandle, int socketHandle, RFID_RfModeV2 *modes, int capacity, int *count,
                                int readerAddress)
{
    if (count == nullptr || capacity < 0 || (modes == nullptr && capacity > 0))
        return RFID_ERR_ARGUMENT;
    // The first entry's size serves as the distance between all entries. With capacity 0 there is
    // no entry to read it from, so modes is not touched.
    const std::uint32_t stride = capacity > 0 ? sizedRecordSize(modes, RFID_RF_MODE_V2_MIN_SIZE) : 0;
    if (capacity > 0 && stride == 0)
        return RFID_ERR_ARGUMENT;
    // Room for the modes the reader has, not for whatever capacity says.
    std::vector<RFID_RfMode> found;
    int total = 0;
    const int result = onReader(serialHandle, socketHandle, readerAddress, [&](Backend &backend) {
        // Asks twice: an empty span first, for the count alone, then the real fetch. The early
        // return covers both a failure and a caller who wants only the count.
        const int counted = backend.getRfModes({}, total);
        if (counted != RFID_OK || capacity == 0)
            return counted;
        // With 7 modes and capacity 4, room is made for 4; with capacity 100, for 7. The lower
        // bound of 0 keeps a negative total from becoming a huge size.
        found.resize(static_cast<std::size_t>(std::clamp(total, 0, capacity)));
        return backend.getRfModes(found, total);
    });
    if (result != RFID_OK)
        return result;
    auto *entries = reinterpret_cast<unsigned char *>(modes);
    // The second fetch may change total, so the loop is held to the smaller of the two numbers.
    // The count handed back is total itself, not the number of entries written.
    const std::size_t written = std::min<std::size_t>(found.size(), static_cast<std::size_t>(std::max(total, 0)));
    // Entry i starts at i * stride in the caller's memory: with a stride of 24 the third begins at
    // byte 48. Indexing modes[i] would use this library's record size instead.
    for (std::size_t i = 0; i < written; ++i)
        writeSizedRecord(sizedRfMode(found[i]), entries + i * stride, stride);
    *count = total;
    return RFID_OK;
}

// ---- BufferM_ ----

extern "C" int BufferM_GetTagData(int serialHandle, int socketHandle, int *count, unsigned char *buffer,
                                  int readerAddress)
{
    if (count == nullptr || buffer == nullptr)
        return RFID_ERR_ARGUMENT;
    return onReader(serialHandle, socketHandle, readerAddress,
                    [&](Backend &backend) { return backend.fetchTags(*count, buffer); });
}

namespace {

// Larger strides are taken for garbage rather than for a record that grew that much.
constexpr std::uint32_t kMaxTagReadStride = 65536;

} // namespace

extern "C" int BufferM_GetTagReads(int serialHandle, int socketHandle, RFID_TagRead *reads, int capacity, int *count,
                                   int readerAddress)
{
    if (reads == nullptr || count == nullptr || capacity < 1)
        return RFID_ERR_ARGUMENT;
    // The caller's entries may be larger or smaller than ours and need not be aligned: bytes only.
    auto *entries = reinterpret_cast<unsigned char *>(reads);
    std::uint32_t stride = 0;
    // Only the first entry's size is read, and it then holds for the whole array, so the caller
    // must set it before the call. The capacity test above ensures that there is a first entry.
    std::memcpy(&stride, entries, sizeof stride);
    if (stride < RFID_TAG_READ_MIN_SIZE || stride > kMaxTagReadStride)
        return RFID_ERR_ARGUMENT;
    // Records are fetched in this library's own layout and copied out afterwards, so the backend
    // need not know about the caller's entry size.
    std::array<RFID_TagRead, RFID_MAX_RECORDS_PER_FETCH> fetched{};
    // A capacity above RFID_MAX_RECORDS_PER_FETCH is no error; it is cut to the size of the local
    // array.
    const auto limit = static_cast<std::size_t>(std::min<int>(capacity, RFID_MAX_RECORDS_PER_FETCH));
    int got = 0;
    const int result = onReader(serialHandle, socketHandle, readerAddress, [&](Backend &backend) {
        return backend.fetchTagReads(std::span(fetched).first(limit), got);
    });
    // Leaves before anything is written, so the caller's array and count are unchanged after a
    // failure.
    if (result != RFID_OK)
        return result;
    // Every entry written carries the caller's size, so that the array can be passed again as it is.
    const std::size_t written = std::min<std::size_t>(stride, sizeof(RFID_TagRead));
    for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
        fetched[i].size = stride;
        // Copies the smaller of the two sizes. A smaller caller's entry gets the leading fields
        // only; in a larger one the bytes past our record stay as the caller left them.
        std::memcpy(entries + i * stride, &fetched[i], written);
    }
    *count = got;
    return RFID_OK;
}

extern "C" int BufferM_ClearBuffer(int serialHandle, int socketHandle, int readerAddress)
{
    return onReader(serialHandle, socketHandle, readerAddress, [](Backend &backend) { return backend.clearTags(); });
}
