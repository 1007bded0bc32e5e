// The calls of library version 1.2 and RFID_Close: RFID_Open over each of its
// schemes against the virtual reader, the tag reads of BufferM_GetTagReads and
// their size rule, time-outs of one handle, closing, and the library's version.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedReader.h"
#include "reader/RFID_StandardProtocol.h"
#include "support/ScratchDir.h"
#include "support/SimProcess.h"

namespace {

constexpr int kAny = RFID_ANY_READER;
using Bytes = std::vector<unsigned char>;

const char *const kTagFile = "epc,tid,user,access_password,kill_password,antennas\n"
                             "E20000000000000000000001,E2801100200000000001,0000111122223333,,,2\n"
                             "300833B2DDD9014000000002,E2801100200000000002,AAAABBBBCCCCDDDD,,,3\n";

// A connection opened with RFID_Open and closed with the call its kind takes.
struct Opened {
    int handle = 0;
    bool serial = false;
    int serialHandle() const { return serial ? handle : 0; }
    int socketHandle() const { return serial ? 0 : handle; }
    ~Opened()
    {
        if (handle != 0 && serial)
            Serial_CloseSeries(handle);
        else if (handle != 0)
            Socket_CloseSocket(handle);
    }
};

std::vector<RFID_TagRead> fetchAllReads(const Opened &link)
{
    std::vector<RFID_TagRead> all;
    RFID_TagRead reads[RFID_MAX_RECORDS_PER_FETCH];
    for (int count = -1; count != 0;) {
        reads[0].size = sizeof(RFID_TagRead);
        EXPECT_EQ(BufferM_GetTagReads(link.serialHandle(), link.socketHandle(), reads, RFID_MAX_RECORDS_PER_FETCH,
                                      &count, kAny),
                  RFID_OK);
        all.insert(all.end(), reads, reads + std::max(count, 0));
    }
    return all;
}

Bytes epcOf(const RFID_TagRead &read) { return Bytes(read.epc, read.epc + read.epcLength); }

std::int64_t nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class OpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(scratch_.file("tags.csv")) << kTagFile;
        sim_ = std::make_unique<SimProcess>(std::vector<std::string>{"--tags", scratch_.file("tags.csv"),
                                                                     "--repeat-chance", "0", "--llrp", "127.0.0.1:0",
                                                                     "--pty", scratch_.file("ttyKorvan")});
        ASSERT_TRUE(sim_->ready()) << sim_->output();
        RFID_SetTimeouts(0, 5000); // generous: replies under ASan on a loaded machine
    }
    void TearDown() override { RFID_SetTimeouts(0, 0); }

    std::string address(const char *scheme, int port) const
    {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port);
    }

    struct OpenCase {
        std::string address;
        bool serial;
    };
    // The virtual reader over each way in: our protocol and LLRP over TCP, our protocol over its serial line.
    std::vector<OpenCase> everyTransport() const
    {
        return {{address("korvan", sim_->tcpPort()), false},
                {address("llrp", sim_->llrpPort()), false},
                {"serial://" + sim_->ptyPath(), true}};
    }

    ScratchDir scratch_;
    std::unique_ptr<SimProcess> sim_;
};

} // namespace

// Each scheme reaches the reader over its protocol; an inventory gives one read per tag, with what that
// protocol can tell.
TEST_F(OpenTest, EachSchemeOpensItsProtocolAndReadsTheTagsWithWhatThatProtocolTells)
{
    const struct {
        std::string address;
        bool serial;
        int protocol;
    } cases[] = {
        {address("korvan", sim_->tcpPort()), false, RFID_PROTOCOL_KORVAN},
        {address("llrp", sim_->llrpPort()), false, RFID_PROTOCOL_LLRP},
        {"serial://" + sim_->ptyPath() + "?baud=115200", true, RFID_PROTOCOL_KORVAN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        Opened link{0, c.serial};
        ASSERT_EQ(RFID_Open(c.address.c_str(), &link.handle), RFID_OK);
        EXPECT_GT(link.handle, 0);
        int protocol = -1;
        ASSERT_EQ(RFID_GetProtocol(link.serialHandle(), link.socketHandle(), &protocol), RFID_OK);
        EXPECT_EQ(protocol, c.protocol);
        EXPECT_EQ(RFID_GetProtocol(link.socketHandle(), link.serialHandle(), &protocol), RFID_ERR_HANDLE)
            << "the handle is of its own kind only";

        const std::int64_t before = nowMicros();
        int total = 0;
        ASSERT_EQ(GEN2_MultiTagInventory(link.serialHandle(), link.socketHandle(), &total, kAny), RFID_OK);
        const std::vector<RFID_TagRead> reads = fetchAllReads(link);
        ASSERT_EQ(reads.size(), 2u);
        const std::int64_t after = nowMicros();
        for (const RFID_TagRead &read : reads) {
            EXPECT_EQ(read.size, sizeof(RFID_TagRead));
            EXPECT_EQ(read.seenCount, 1u) << "no repeats";
            EXPECT_EQ(read.antenna, epcOf(read).back() == 1 ? 2 : 3);
            EXPECT_TRUE(read.flags & RFID_READ_HAS_RSSI);
            EXPECT_LT(read.rssi, 0);
            EXPECT_GE(read.firstSeenUs, before);
            EXPECT_LE(read.lastSeenUs, after);
            EXPECT_LE(read.firstSeenUs, read.lastSeenUs);
            EXPECT_EQ(read.dataLength, 0);
            ASSERT_EQ(read.epcLength, 12);
            if (c.protocol == RFID_PROTOCOL_LLRP) {
                // The reader's own clock, its channel and the tag's PC word (6 EPC words).
                EXPECT_EQ(
                    read.flags & ~RFID_READ_HAS_RSSI,
                    static_cast<std::uint32_t>(RFID_READ_READER_TIMES | RFID_READ_HAS_PC | RFID_READ_HAS_CHANNEL));
                EXPECT_EQ(read.pc >> 11, 6);
                EXPECT_GE(read.channelIndex, 1);
            } else {
                EXPECT_EQ(read.flags, static_cast<std::uint32_t>(RFID_READ_HAS_RSSI)) << "the host's times";
            }
        }
    }
}

TEST_F(OpenTest, OurOwnProtocolIsSpokenToAnLlrpPortWithoutSwitching)
{
    Opened link;
    ASSERT_EQ(RFID_Open(address("korvan", sim_->llrpPort()).c_str(), &link.handle), RFID_OK);
    ASSERT_EQ(RFID_SetHandleTimeouts(0, link.handle, 0, 300), RFID_OK);
    unsigned char major = 0, minor = 0;
    EXPECT_LT(Config_GetLocatorVersion(0, link.handle, &major, &minor, kAny), 0) << "an LLRP reader does not answer";
    int protocol = -1;
    ASSERT_EQ(RFID_GetProtocol(0, link.handle, &protocol), RFID_OK);
    EXPECT_EQ(protocol, RFID_PROTOCOL_KORVAN);
}

// The read of EPC words 0..2 carries the PC word; the reads share their position with BufferM_GetTagData;
// entries lie the caller's size apart and the library writes no more of each than its own size.
TEST_F(OpenTest, TagReadsFollowTheCallersSizeAndShareThePositionOfTheRecordFetch)
{
    Opened link;
    ASSERT_EQ(RFID_Open(("korvan://127.0.0.1:" + std::to_string(sim_->tcpPort())).c_str(), &link.handle), RFID_OK);
    RFID_ReadParams epcWords{};
    epcWords.bankMask = 2;
    epcWords.epcWords = 3; // CRC, PC, first EPC word
    int total = 0;
    ASSERT_EQ(GEN2_MultiTagRead(0, link.handle, epcWords, &total, kAny), RFID_OK);
    ASSERT_EQ(total, 2);

    constexpr std::size_t kCallersSize = sizeof(RFID_TagRead) + 40; // a caller built with a later, larger record
    constexpr unsigned char kUntouched = 0xEE;
    std::vector<unsigned char> entries(3 * kCallersSize, kUntouched);
    int count = -1;
    const std::uint32_t tooSmall = RFID_TAG_READ_MIN_SIZE - 1, callersSize = kCallersSize;
    std::memcpy(entries.data(), &tooSmall, sizeof tooSmall);
    auto *reads = reinterpret_cast<RFID_TagRead *>(entries.data());
    EXPECT_EQ(BufferM_GetTagReads(0, link.handle, reads, 3, &count, kAny), RFID_ERR_ARGUMENT);
    std::memcpy(entries.data(), &callersSize, sizeof callersSize);
    EXPECT_EQ(BufferM_GetTagReads(0, link.handle, reads, 0, &count, kAny), RFID_ERR_ARGUMENT);
    EXPECT_EQ(BufferM_GetTagReads(0, link.handle, reads, 3, nullptr, kAny), RFID_ERR_ARGUMENT);
    EXPECT_EQ(count, -1);

    ASSERT_EQ(BufferM_GetTagReads(0, link.handle, reads, 1, &count, kAny), RFID_OK);
    ASSERT_EQ(count, 1);
    RFID_TagRead first;
    std::memcpy(&first, entries.data(), sizeof first);
    EXPECT_EQ(first.size, kCallersSize) << "the caller's size stays";
    EXPECT_EQ(first.epcLength, 12);
    EXPECT_EQ(first.dataLength, 6);
    EXPECT_TRUE(first.flags & RFID_READ_HAS_PC);
    EXPECT_EQ(first.pc, first.data[2] << 8 | first.data[3]) << "EPC word 1";
    EXPECT_EQ(first.pc >> 11, 6) << "6 EPC words";
    for (std::size_t i = sizeof(RFID_TagRead); i < entries.size(); ++i)
        ASSERT_EQ(entries[i], kUntouched) << "byte " << i << " is beyond the first entry's record";

    // The other record comes to the record fetch, and then none is left for either.
    std::vector<unsigned char> buffer(RFID_MAX_RECORDS_PER_FETCH * RFID_TAG_RECORD_SIZE);
    ASSERT_EQ(BufferM_GetTagData(0, link.handle, &count, buffer.data(), kAny), RFID_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(BufferM_GetTagReads(0, link.handle, reads, 3, &count, kAny), RFID_OK);
    EXPECT_EQ(count, 0);

    // After a new run two entries lie kCallersSize apart.
    ASSERT_EQ(GEN2_MultiTagInventory(0, link.handle, &total, kAny), RFID_OK);
    ASSERT_EQ(BufferM_GetTagReads(0, link.handle, reads, 3, &count, kAny), RFID_OK);
    ASSERT_EQ(count, 2);
    RFID_TagRead second;
    std::memcpy(&second, entries.data() + kCallersSize, sizeof second);
    EXPECT_EQ(second.size, kCallersSize);
    EXPECT_EQ(second.epcLength, 12);
    EXPECT_EQ(second.seenCount, 1u);
    EXPECT_EQ(entries[kCallersSize + sizeof(RFID_TagRead)], kUntouched);
}

// RFID_Close closes whatever kind of handle it is given; after it the handle is gone for every call, a
// second close included.
TEST_F(OpenTest, CloseEndsAHandleOfAnyKindOnce)
{
    for (const OpenCase &c : everyTransport()) {
        SCOPED_TRACE(c.address);
        int handle = 0;
        ASSERT_EQ(RFID_Open(c.address.c_str(), &handle), RFID_OK);
        const int serialHandle = c.serial ? handle : 0, socketHandle = c.serial ? 0 : handle;
        int protocol = -1;
        ASSERT_EQ(RFID_GetProtocol(serialHandle, socketHandle, &protocol), RFID_OK);

        EXPECT_EQ(RFID_Close(handle), RFID_OK);
        EXPECT_EQ(RFID_Close(handle), RFID_ERR_HANDLE) << "already closed";
        EXPECT_EQ(RFID_GetProtocol(serialHandle, socketHandle, &protocol), RFID_ERR_HANDLE);
        EXPECT_EQ(c.serial ? Serial_CloseSeries(handle) : Socket_CloseSocket(handle),
                  c.serial ? 0 : RFID_ERR_HANDLE)
            << "nor can the old close call close it again";
    }
    // The old open calls' handles close the same way.
    int socket = 0;
    ASSERT_EQ(Socket_ConnectSocket(&socket, "127.0.0.1", sim_->tcpPort()), RFID_OK);
    EXPECT_EQ(RFID_Close(socket), RFID_OK);
    EXPECT_EQ(RFID_Close(socket), RFID_ERR_HANDLE);
}

// Each port's power on its own, over both protocols of the four-port virtual reader; a port above four
// is refused with its own code before anything is sent.
TEST_F(OpenTest, PortPowerSetsOnePortAndLeavesTheOthers)
{
    for (const OpenCase &c : everyTransport()) {
        SCOPED_TRACE(c.address);
        Opened link{0, c.serial};
        ASSERT_EQ(RFID_Open(c.address.c_str(), &link.handle), RFID_OK);
        const int serial = link.serialHandle(), socket = link.socketHandle();
        const unsigned char start[4] = {20, 21, 22, 23};
        ASSERT_EQ(Config_SetRfPower(serial, socket, start, kAny), RFID_OK);

        ASSERT_EQ(Config_SetPortRfPower(serial, socket, 3, 30, kAny), RFID_OK);
        unsigned char all[4] = {};
        ASSERT_EQ(Config_GetRfPower(serial, socket, all, kAny), RFID_OK);
        EXPECT_EQ(Bytes(all, all + 4), (Bytes{20, 21, 30, 23}));
        for (int port = 1; port <= 4; ++port) {
            int dbm = -1;
            ASSERT_EQ(Config_GetPortRfPower(serial, socket, port, &dbm, kAny), RFID_OK) << port;
            EXPECT_EQ(dbm, all[port - 1]) << port;
        }

        int dbm = -1;
        EXPECT_EQ(Config_SetPortRfPower(serial, socket, 5, 20, kAny), RFID_ERR_NO_PORT);
        EXPECT_EQ(Config_GetPortRfPower(serial, socket, 5, &dbm, kAny), RFID_ERR_NO_PORT);
        EXPECT_EQ(Config_GetPortRfPower(serial, socket, 8, &dbm, kAny), RFID_ERR_NO_PORT);
        EXPECT_EQ(dbm, -1);
        for (const int port : {0, 9, -1})
            EXPECT_EQ(Config_SetPortRfPower(serial, socket, port, 20, kAny), RFID_ERR_ARGUMENT) << port;
        EXPECT_EQ(Config_GetPortRfPower(serial, socket, 9, &dbm, kAny), RFID_ERR_ARGUMENT);
        EXPECT_EQ(Config_GetPortRfPower(serial, socket, 1, nullptr, kAny), RFID_ERR_ARGUMENT);
        EXPECT_EQ(Config_SetPortRfPower(serial, socket, 1, 256, kAny), RFID_ERR_ARGUMENT);
        EXPECT_EQ(Config_SetPortRfPower(serial, socket, 1, -1, kAny), RFID_ERR_ARGUMENT);
        ASSERT_EQ(Config_GetRfPower(serial, socket, all, kAny), RFID_OK);
        EXPECT_EQ(Bytes(all, all + 4), (Bytes{20, 21, 30, 23})) << "the refusals changed nothing";
    }
    EXPECT_STRNE(RFID_ResultText(RFID_ERR_NO_PORT), "unknown result code");
}

TEST(LibraryClose, HandlesNeverOpenedAreRefused)
{
    for (const int handle : {0, -1, 1, 64, 65, INT_MAX, INT_MIN})
        EXPECT_EQ(RFID_Close(handle), RFID_ERR_HANDLE) << handle;
}

TEST(LibraryOpen, MalformedAddressesOpenNothing)
{
    int listenerPort = 0;
    const int listener = listenOnLoopback(listenerPort);
    ASSERT_GE(listener, 0);
    const std::string here = "127.0.0.1:" + std::to_string(listenerPort);
    const struct {
        const char *why;
        std::string address;
    } cases[] = {
        {"unknown scheme", "http://" + here},
        {"junk after the port", "korvan://" + here + "/"},
        {"a query on TCP", "llrp://" + here + "?baud=9600"},
        {"empty host", "korvan://:" + std::to_string(listenerPort)},
        {"port 0", "korvan://127.0.0.1:0"},
        {"port above 65535", "llrp://127.0.0.1:65536"},
        {"bad baud", "serial:///dev/null?baud=1"},
        {"overlong", "korvan://" + here + std::string(2000, ' ')},
    };
    for (const auto &c : cases) {
        int handle = -7;
        EXPECT_EQ(RFID_Open(c.address.c_str(), &handle), RFID_ERR_ARGUMENT) << c.why;
        EXPECT_EQ(handle, -7) << c.why;
    }
    int handle = 0;
    EXPECT_EQ(RFID_Open(nullptr, &handle), RFID_ERR_ARGUMENT);
    EXPECT_EQ(RFID_Open(("korvan://" + here).c_str(), nullptr), RFID_ERR_ARGUMENT);
    pollfd pending{listener, POLLIN, 0};
    EXPECT_EQ(::poll(&pending, 1, 0), 0) << "no connection was made";
    ::close(listener);

    // Well-formed, but nobody there: the failure of the connect itself, told apart.
    EXPECT_EQ(RFID_Open(("korvan://" + here).c_str(), &handle), RFID_ERR_NO_LISTENER);
    EXPECT_EQ(RFID_Open(("llrp://" + here).c_str(), &handle), RFID_ERR_NO_LISTENER);
    EXPECT_EQ(RFID_Open("serial:///nonexistent/ttyKorvan", &handle), RFID_ERR_NO_DEVICE);
    EXPECT_EQ(RFID_Open("serial:///dev/null", &handle), RFID_ERR_CONNECTION) << "there, but not a terminal";
}

// One handle's short reply time-out against a silent reader; the other handle keeps the default.
TEST(LibraryHandleTimeouts, AHandlesOwnReplyTimeoutLeavesTheOtherHandlesAlone)
{
    ScriptedReader silentA([](const korvan::wire::FrameView &) { return Bytes{}; });
    ScriptedReader silentB([](const korvan::wire::FrameView &) { return Bytes{}; });
    ASSERT_EQ(RFID_SetTimeouts(0, 1500), RFID_OK);
    int quick = 0, patient = 0;
    ASSERT_EQ(Socket_ConnectSocket(&quick, "127.0.0.1", silentA.port()), RFID_OK);
    ASSERT_EQ(Socket_ConnectSocket(&patient, "127.0.0.1", silentB.port()), RFID_OK);

    EXPECT_EQ(RFID_SetHandleTimeouts(0, quick, 0, -1), RFID_ERR_ARGUMENT);
    EXPECT_EQ(RFID_SetHandleTimeouts(0, quick, 60001, 0), RFID_ERR_ARGUMENT);
    EXPECT_EQ(RFID_SetHandleTimeouts(0, 0, 0, 100), RFID_ERR_HANDLE);
    EXPECT_EQ(RFID_SetHandleTimeouts(quick, 0, 0, 100), RFID_ERR_HANDLE) << "a socket handle as the serial one";
    ASSERT_EQ(RFID_SetHandleTimeouts(0, quick, 0, 100), RFID_OK);

    const auto timedCall = [](int handle) {
        unsigned char major = 0, minor = 0;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(Config_GetLocatorVersion(0, handle, &major, &minor, kAny), RFID_ERR_TIMEOUT);
        return std::chrono::steady_clock::now() - started;
    };
    EXPECT_LT(timedCall(quick), std::chrono::milliseconds(1000)) << "its own 100 ms";
    EXPECT_GE(timedCall(patient), std::chrono::milliseconds(1500)) << "the default";

    Socket_CloseSocket(quick);
    Socket_CloseSocket(patient);
    RFID_SetTimeouts(0, 0);
}

// A reader that takes the connection and never answers costs its caller one reply time-out: once a request
// has timed out, a call our own protocol answers itself does not ask the silent reader again whether it
// greets late with LLRP (which would cost a second time-out), and later calls send nothing.
TEST(LibrarySilentReader, OneReplyTimeOutAndNothingMoreIsSent)
{
    std::atomic<int> requests{0};
    ScriptedReader silent([&requests](const korvan::wire::FrameView &) {
        ++requests;
        return Bytes{};
    });
    ASSERT_EQ(RFID_SetTimeouts(0, 300), RFID_OK);
    int handle = 0;
    const std::string address = "tcp://127.0.0.1:" + std::to_string(silent.port());
    ASSERT_EQ(RFID_Open(address.c_str(), &handle), RFID_OK);
    unsigned char major = 0, minor = 0;
    EXPECT_EQ(Config_GetLocatorVersion(0, handle, &major, &minor, kAny), RFID_ERR_TIMEOUT);
    RFID_InventorySettings settings{};
    EXPECT_EQ(GEN2_GetInventorySettings(0, handle, &settings, kAny), RFID_ERR_UNSUPPORTED);
    unsigned char serial[6] = {};
    EXPECT_EQ(Parameter_GetReader(0, handle, 16, 6, serial, kAny), RFID_ERR_NOT_ANSWERING);
    for (int waited = 0; waited < 5000 && requests == 0; waited += 10)
        ::poll(nullptr, 0, 10);
    ::poll(nullptr, 0, 200); // a second request, had one gone out, has arrived by now
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(RFID_Close(handle), RFID_OK);
    RFID_SetTimeouts(0, 0);
}

// The version comes from the build: it is the one in the file name of the library loaded.
TEST(LibraryVersion, IsTheVersionOfTheLibraryFile)
{
    int major = -1, minor = -1, patch = -1;
    ASSERT_EQ(RFID_GetLibraryVersion(&major, &minor, &patch), RFID_OK);
    EXPECT_EQ(RFID_GetLibraryVersion(&major, nullptr, &patch), RFID_ERR_ARGUMENT);
    Dl_info info{};
    ASSERT_NE(::dladdr(reinterpret_cast<void *>(&RFID_GetLibraryVersion), &info), 0);
    char path[PATH_MAX];
    ASSERT_NE(::realpath(info.dli_fname, path), nullptr);
    const std::string file = path;
    const std::string expected =
        ".so." + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    EXPECT_EQ(file.substr(file.size() - expected.size()), expected) << file;
    EXPECT_GE(major * 100 + minor, 102);
    // What a C program tests with #if is the library it runs with.
    EXPECT_EQ(major, RFID_VERSION_MAJOR);
    EXPECT_EQ(minor, RFID_VERSION_MINOR);
    EXPECT_EQ(patch, RFID_VERSION_PATCH);
}
