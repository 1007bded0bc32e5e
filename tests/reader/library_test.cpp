// The protocol library against a scripted reader: handles, argument checks,
// time-outs, resynchronisation, replies that break the protocol, and the
// texts of the results.
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "ScriptedReader.h"
#include "reader/RFID_StandardProtocol.h"
#include "wire/TagRecords.h"

using namespace korvan::wire;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Drives the library's C calls over loopback sockets and pseudo-terminals and checks result codes,
// sent bytes and output buffers. A test hands ScriptedReader a responder that gets the decoded
// request and returns the raw bytes to send: an empty Bytes stays silent, an empty optional closes
// the connection. LibraryTest keeps the handle, a request count and the last payload, so a test
// can show that a refused call sent nothing. RFID_SetTimeouts takes no handle, so its values
// outlive a test unless they are set again, which the fixture does before and after its tests.
constexpr int kAny = RFID_ANY_READER;

// Joins payload pieces in order. A braced part such as {1, 17} becomes a vector of those two
// bytes, because the initializer-list constructor wins, so it never means one byte of value 17.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Encodes one tag record with the wire library's own writer, so the tests hold no second copy of
// the layout. The identity counts 1, 2, 3 and so on, which makes a shifted or truncated copy
// visible; past 255 the cast wraps, so byte 255 is 0.
Bytes inventoryRecord(std::size_t identityBytes, std::uint8_t antenna = 1, std::int8_t rssi = -50)
{
    Bytes identity(identityBytes);
    for (std::size_t i = 0; i < identityBytes; ++i)
        identity[i] = static_cast<std::uint8_t>(i + 1);
    Bytes out;
    PayloadWriter writer(out);
    appendTagRecord(writer, {antenna, rssi, identity});
    return out;
}

// A connection to a scripted reader that answers each command from a table
// of reply payloads (status included); unknown commands get no answer.
class LibraryTest : public ::testing::Test {
protected:
    // Tests that must run into a time-out in short time lower the second value again after
    // connecting.
    void SetUp() override { RFID_SetTimeouts(0, 2000); } // generous: replies under ASan on a loaded machine
    void TearDown() override
    {
        // A ScriptedReader local to the test body is already destroyed here, so this closes the
        // library's side of a connection whose peer is gone. Tests that close the handle
        // themselves in a loop set it to 0 so that it is not closed a second time.
        if (handle_ != 0)
            Socket_CloseSocket(handle_);
        RFID_SetTimeouts(0, 0);
    }

    // The ASSERT leaves this helper and not the test that called it. The handle is written into
    // the fixture, so a test that connects twice must close the first connection itself.
    void connect(ScriptedReader &reader) { ASSERT_EQ(Socket_ConnectSocket(&handle_, "127.0.0.1", reader.port()), 0); }

    // Takes the table by value and copies it into the responder, which therefore does not depend
    // on the caller's temporary. It does capture this, for the counter and the last payload.
    ScriptedReader::Responder answering(std::map<Command, Bytes> payloads)
    {
        return [this, payloads](const FrameView &request) {
            // Counted before the table is searched, so a command without an entry is counted too.
            // BadArgumentsAreRefusedWithoutSendingAnything relies on that with an empty table.
            ++requests_;
            lastRequest_.assign(request.payload.begin(), request.payload.end());
            // The first byte of an entry is the status. An entry of {0} is thus a success with no
            // data, and a missing entry is silence, which the library sees as a time-out.
            const auto found = payloads.find(static_cast<Command>(request.header.command));
            return found == payloads.end() ? Bytes{} : ScriptedReader::reply(request, found->second);
        };
    }

    int handle_ = 0;
    // Atomic because the responder has to run while the test thread is blocked inside the library
    // call that waits for its reply.
    std::atomic<int> requests_{0};
    // Payload of the newest request, not guarded like the counter: look at it after the call that
    // caused the request has returned.
    Bytes lastRequest_;
};

} // namespace

// A command needs exactly one of the serial and socket slots filled with an open handle of that
// kind. The table breaks this rule in several ways, and one real connection is open meanwhile so
// that a wrong slot cannot pass as a mere unknown number.
TEST(LibraryHandles, CommandsWithoutAValidHandleFailAtOnce)
{
    int socketHandle = 0;
    // This reader never answers, so a command that slipped through the handle check would end in a
    // time-out instead of RFID_ERR_HANDLE.
    ScriptedReader reader([](const FrameView &) { return Bytes{}; });
    ASSERT_EQ(Socket_ConnectSocket(&socketHandle, "127.0.0.1", reader.port()), 0);
    ASSERT_GT(socketHandle, 0);

    const struct {
        const char *name;
        int serial, socket;
    } cases[] = {
        {"no connection (0, 0)", 0, 0},
        {"both handles set", socketHandle, socketHandle},
        {"socket handle in the serial slot", socketHandle, 0},
        {"never opened", 0, 63},
        {"negative", 0, -1},
        {"beyond the table", 0, 100000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char major = 0, minor = 0;
        // The clock starts right before the call, so the bound below covers the handle check and
        // nothing else.
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(Config_GetLocatorVersion(c.serial, c.socket, &major, &minor, kAny), RFID_ERR_HANDLE);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000)) << "no wait for a reply";
    }

    // The two close calls report in opposite ways: Serial_CloseSeries returns 0 when it closed
    // nothing, Socket_CloseSocket returns 0 on success. The next line also shows that this wrong
    // close left the socket open.
    EXPECT_EQ(Serial_CloseSeries(socketHandle), 0) << "a socket handle is not a serial handle";
    EXPECT_EQ(Socket_CloseSocket(socketHandle), 0);
    EXPECT_EQ(Socket_CloseSocket(socketHandle), RFID_ERR_HANDLE) << "closed twice";
    unsigned char mode = 0;
    // After the close the number is treated like one that was never opened, even though the reader
    // is still listening.
    EXPECT_EQ(Config_GetSingleFastTagMode(0, socketHandle, &mode, kAny), RFID_ERR_HANDLE) << "closed handle";
    EXPECT_EQ(Serial_CloseSeries(0), 0);
}

// A caller that kept a closed handle must not reach somebody else's new connection by accident, so
// the next connection gets a different number.
TEST(LibraryHandles, HandlesAreSmallPositiveAndNotReusedAtOnce)
{
    ScriptedReader reader([](const FrameView &) { return Bytes{}; });
    int first = 0, second = 0;
    ASSERT_EQ(Socket_ConnectSocket(&first, "127.0.0.1", reader.port()), 0);
    // Closed before the second connect on purpose: two handles open at the same time would differ
    // anyway and prove nothing about reuse.
    ASSERT_EQ(Socket_CloseSocket(first), 0);
    ASSERT_EQ(Socket_ConnectSocket(&second, "127.0.0.1", reader.port()), 0);
    EXPECT_GT(first, 0);
    // 64 is the upper end of the handle numbers, so not reusing a slot at once must not let the
    // numbers grow without limit.
    EXPECT_LE(second, 64);
    EXPECT_NE(first, second);
    Socket_CloseSocket(second);
}

TEST(LibraryConnect, BadTargetsFailWithoutHanging)
{
    int handle = 0;
    // Without a place for the handle the call is refused as a bad argument, before the target
    // matters. The next four calls leave the exact code open and ask for some failure.
    EXPECT_EQ(Socket_ConnectSocket(nullptr, "127.0.0.1", 4001), RFID_ERR_ARGUMENT);
    EXPECT_NE(Socket_ConnectSocket(&handle, "not an address", 4001), 0);
    EXPECT_NE(Socket_ConnectSocket(&handle, nullptr, 4001), 0);
    EXPECT_NE(Socket_ConnectSocket(&handle, "127.0.0.1", 0), 0);
    // 70000 does not fit a 16-bit port. Cut down to 16 bits it would become 70000 - 65536 = 4464,
    // a different and valid port, so the range has to be checked before narrowing.
    EXPECT_NE(Socket_ConnectSocket(&handle, "127.0.0.1", 70000), 0);
    // A port with nobody listening on loopback is refused at once.
    int closedPort = 0;
    {
        // The reader exists just long enough to have a port number assigned. Leaving the braces
        // ends it, which gives a port that was usable a moment ago and has no listener now.
        ScriptedReader gone([](const FrameView &) { return Bytes{}; });
        closedPort = gone.port();
    }
    EXPECT_EQ(Socket_ConnectSocket(&handle, "127.0.0.1", closedPort), RFID_ERR_NO_LISTENER);
    // Checked once, after all the failed connects that were given this variable, so none of them
    // may have written to it.
    EXPECT_EQ(handle, 0) << "no handle is handed out on failure";
}

// Either value may be 0 but not negative, and there is an upper limit: 3600 * 1000 ms, one hour,
// is already too long. The last call puts back (0, 0), as the fixture does, because the setting is
// shared with the tests that follow.
TEST(LibraryTimeouts, SetTimeoutsChecksItsArguments)
{
    EXPECT_EQ(RFID_SetTimeouts(-1, 0), RFID_ERR_ARGUMENT);
    EXPECT_EQ(RFID_SetTimeouts(0, -5), RFID_ERR_ARGUMENT);
    EXPECT_EQ(RFID_SetTimeouts(0, 3600 * 1000), RFID_ERR_ARGUMENT);
    EXPECT_EQ(RFID_SetTimeouts(500, 100), 0);
    EXPECT_EQ(RFID_SetTimeouts(0, 0), 0);
}

// Two codes with the same text could not be told apart in a log, so the texts go into a set and an
// insertion that finds its text already there fails. A new result code has to be added to this
// list by hand to be covered.
TEST(LibraryResultText, EveryResultOfTheLibraryAndOfOurOwnReaderHasATextOfItsOwn)
{
    const int results[] = {RFID_OK,
                           RFID_ERR_ARGUMENT,
                           RFID_ERR_HANDLE,
                           RFID_ERR_TIMEOUT,
                           RFID_ERR_CONNECTION,
                           RFID_ERR_REPLY,
                           RFID_ERR_NOT_ANSWERING,
                           RFID_ERR_UNSUPPORTED,
                           RFID_ERR_REFUSED,
                           RFID_ERR_NO_LISTENER,
                           RFID_ERR_NO_DEVICE,
                           RFID_ERR_NO_HOST,
                           RFID_ERR_NO_PORT,
                           static_cast<int>(Status::BadFrame),
                           static_cast<int>(Status::UnknownCommand),
                           static_cast<int>(Status::BadArgument),
                           static_cast<int>(Status::NoTag),
                           static_cast<int>(Status::WrongPassword),
                           static_cast<int>(Status::MemoryOverrun),
                           static_cast<int>(Status::MemoryLocked),
                           static_cast<int>(Status::KillFailed),
                           static_cast<int>(Status::ReadOnly),
                           static_cast<int>(Status::CommandFailed)};
    std::set<std::string> texts;
    for (const int result : results) {
        const char *text = RFID_ResultText(result);
        // Has to stop the test, because building a std::string from a null pointer below would be
        // undefined behaviour.
        ASSERT_NE(text, nullptr) << result;
        EXPECT_STRNE(text, "unknown result code") << result;
        EXPECT_TRUE(texts.insert(text).second) << result << " shares its text: " << text;
    }
    EXPECT_STREQ(RFID_ResultText(RFID_OK), "success");
}

// Every LLRP status code that llrpjs defines, by its LLRP name and an explanation.
TEST(LibraryResultText, LlrpStatusCodesByTheirLlrpNames)
{
    // A file that cannot be opened is not an error here: nothing is streamed, the text stays empty
    // and the search below finds no StatusCode, which leads to the skip.
    std::stringstream definitions;
    definitions << std::ifstream(KORVAN_LLRPJS_DEFINITIONS).rdbuf();
    const std::string text = definitions.str();
    const std::size_t statusCode = text.find(R"(name: "StatusCode")");
    if (statusCode == std::string::npos)
        GTEST_SKIP() << "llrpjs is not installed (npm ci at the top of the repository)";
    // The entries of the enumeration end at the first closing bracket after its name. Cutting
    // there keeps the name and value pairs of later enumerations out of the match.
    const std::size_t tableEnd = text.find(']', statusCode);
    const std::string table = text.substr(statusCode, tableEnd - statusCode);
    // Matches a name directly followed by a numeric value. \s* also crosses a line break, and the
    // enumeration's own name is passed over because no value follows it.
    static const std::regex kEntry(R"re(name: "(\w+)",\s*value: (\d+))re");
    int codes = 0;
    for (std::sregex_iterator entry(table.begin(), table.end(), kEntry), end; entry != end; ++entry) {
        const std::string name = (*entry)[1];
        const int code = std::stoi((*entry)[2]);
        if (code == 0)
            continue; // M_Success is RFID_OK
        ++codes;
        const std::string described = RFID_ResultText(code);
        // rfind with position 0 can match at the start alone, which makes it a test for the prefix
        // "Name: ".
        EXPECT_EQ(described.rfind(name + ": ", 0), 0u) << code << ": " << described;
        // The 2 stands for the colon and the space, so at least one character of explanation must
        // follow them.
        EXPECT_GT(described.size(), name.size() + 2) << code << " has no explanation";
    }
    // Guards the loop itself: if the format of the definitions changed and the expression matched
    // nothing, the checks above would never run and the test would still pass.
    EXPECT_EQ(codes, 25);
}

TEST(LibraryResultText, AnyOtherValueIsUnknown)
{
    // The values lie between and beyond the known codes, for instance 400 and 402 on both sides of
    // the device error 401. INT_MIN and INT_MAX catch a lookup that does arithmetic on the code or
    // uses it as an index.
    for (const int result : {-13, -100, 10, 14, 16, 99, 112, 199, 210, 299, 302, 400, 402, 1000, INT_MIN, INT_MAX})
        EXPECT_STREQ(RFID_ResultText(result), "unknown result code") << result;
}

// A pseudo-terminal takes terminal settings like a real line, so the rates can be tried without
// hardware. The same device is opened and closed again for each rate, which also shows that
// closing releases it.
TEST(LibrarySerial, OpensAPseudoTerminalAtEveryOfferedBaudRate)
{
    int master = -1, slave = -1;
    char name[256] = {};
    // openpty writes the path of the slave side into name; the library opens that path itself
    // while the test keeps both descriptors.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    for (int baud : {300, 600, 1200, 2400, 9600, 14400, 19200, 38400, 57600, 115200}) {
        SCOPED_TRACE(baud);
        int handle = 0;
        ASSERT_EQ(Serial_OpenSeries(&handle, name, baud), 0);
        EXPECT_GT(handle, 0);
        unsigned char mode = 0;
        // The handle is valid but stands in the socket slot, so the kind of a handle is checked as
        // well as its number.
        EXPECT_EQ(Config_GetSingleFastTagMode(0, handle, &mode, kAny), RFID_ERR_HANDLE) << "serial handle as socket";
        // Non-zero is success for this call and 0 is failure, the reverse of Socket_CloseSocket.
        EXPECT_NE(Serial_CloseSeries(handle), 0);
        EXPECT_EQ(Serial_CloseSeries(handle), 0) << "closed twice";
    }
    ::close(slave);
    ::close(master);
}

TEST(LibrarySerial, RefusesWhatIsNotAnOfferedSerialLine)
{
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    int handle = 0;
    EXPECT_NE(Serial_OpenSeries(&handle, name, 4800), 0) << "rate not offered";
    EXPECT_NE(Serial_OpenSeries(&handle, name, -1), 0);
    // /dev/null can be opened without trouble, so this refusal has to come from finding that it is
    // no terminal, unlike the missing device below, which fails on opening.
    EXPECT_NE(Serial_OpenSeries(&handle, "/dev/null", 9600), 0) << "not a terminal";
    EXPECT_NE(Serial_OpenSeries(&handle, "/dev/korvan-no-such-port", 9600), 0);
    EXPECT_NE(Serial_OpenSeries(&handle, nullptr, 9600), 0);
    EXPECT_NE(Serial_OpenSeries(nullptr, name, 9600), 0);
    // None of the failed opens may leave a handle behind; one check after all of them is enough,
    // since nothing resets the variable in between.
    EXPECT_EQ(handle, 0);
    ::close(slave);
    ::close(master);
}

// The connection is good and the reader counts what arrives, so a missing check shows up twice: as
// a wrong result code and as a request at the end.
TEST_F(LibraryTest, BadArgumentsAreRefusedWithoutSendingAnything)
{
    ScriptedReader reader(answering({}));
    connect(reader);
    unsigned char password[4] = {};
    unsigned char data[RFID_SINGLE_TAG_BUFFER] = {};
    unsigned char byte = 0;
    int value = 0;
    int points[RFID_MAX_FREQ_POINTS] = {};
    // 251 words are 502 bytes. With the 12 identity bytes that open a read record this makes 514,
    // over the 512 a record can hold; 250 words would fill it exactly.
    RFID_ReadParams tooMuch{8, 0, 0, 0, 0, 0, 0, 0, 251};
    RFID_ReadParams negative{4, 0, 0, 0, 0, 0, -1, 0, 0};
    RFID_WriteParams noWords{3, 0, 0, {}};
    RFID_WriteParams tooManyWords{3, 0, 9, {}};
    // Just the first element is 300, the rest are 0. The call below passes a count of 1, so this
    // is the element that has to be rejected.
    int farPoints[RFID_MAX_FREQ_POINTS] = {300};

    const struct {
        const char *name;
        // Stored as functions, so a call is made inside the loop with its name on the trace, and
        // not while the table is being built.
        std::function<int()> call;
    } cases[] = {
        {"read of 51 words overruns the 100-byte buffer",
         [&] { return GEN2_SecRead(0, handle_, 3, password, 0, 51, data, kAny); }},
        {"read of negative words", [&] { return GEN2_SecRead(0, handle_, 3, password, 0, -1, data, kAny); }},
        {"read without a buffer", [&] { return GEN2_SecRead(0, handle_, 3, password, 0, 2, nullptr, kAny); }},
        {"read with bank -1", [&] { return GEN2_SecRead(0, handle_, -1, password, 0, 2, data, kAny); }},
        {"write without a password", [&] { return GEN2_SecWrite(0, handle_, 3, nullptr, 0, 2, data, kAny); }},
        {"write of 51 words", [&] { return GEN2_SecWrite(0, handle_, 3, password, 0, 51, data, kAny); }},
        {"lock with level -1", [&] { return GEN2_SecLock(0, handle_, 2, password, -1, kAny); }},
        {"kill without a password", [&] { return GEN2_KillTag(0, handle_, nullptr, kAny); }},
        {"select 17 words", [&] { return GEN2_SecSelectConfig(0, handle_, 1, 1, 2, 17, data, kAny); }},
        {"parameter length -1", [&] { return Parameter_GetReader(0, handle_, 16, -1, data, kAny); }},
        {"parameter length 0", [&] { return Parameter_SetReader(0, handle_, 16, 0, data, kAny); }},
        {"parameter length 1025", [&] { return Parameter_GetReader(0, handle_, 0, 1025, data, kAny); }},
        {"parameter address -1", [&] { return Parameter_GetReader(0, handle_, -1, 1, data, kAny); }},
        {"parameter without a buffer", [&] { return Parameter_GetReader(0, handle_, 16, 6, nullptr, kAny); }},
        {"frequency count 125", [&] { return Config_SetFreqPoint(0, handle_, 125, points, kAny); }},
        {"frequency count -1", [&] { return Config_SetFreqPoint(0, handle_, -1, points, kAny); }},
        {"frequency point 300", [&] { return Config_SetFreqPoint(0, handle_, 1, farPoints, kAny); }},
        {"antenna mask 256", [&] { return Config_SetAntenna(0, handle_, 256, kAny); }},
        {"power without an array", [&] { return Config_SetRfPower(0, handle_, nullptr, kAny); }},
        {"version without outputs", [&] { return Config_GetLocatorVersion(0, handle_, nullptr, &byte, kAny); }},
        {"antenna without outputs", [&] { return Config_GetAntenna(0, handle_, &value, nullptr, kAny); }},
        {"multi-tag read beyond 512 record bytes",
         [&] { return GEN2_MultiTagRead(0, handle_, tooMuch, &value, kAny); }},
        {"multi-tag read negative words", [&] { return GEN2_MultiTagRead(0, handle_, negative, &value, kAny); }},
        {"multi-tag write of 0 words", [&] { return GEN2_MultiTagWrite(0, handle_, noWords, &value, kAny); }},
        {"multi-tag write of 9 words", [&] { return GEN2_MultiTagWrite(0, handle_, tooManyWords, &value, kAny); }},
        {"inventory without a total", [&] { return GEN2_MultiTagInventory(0, handle_, nullptr, kAny); }},
        {"fetch without a buffer", [&] { return BufferM_GetTagData(0, handle_, &value, nullptr, kAny); }},
        {"reader address 256", [&] { return BufferM_ClearBuffer(0, handle_, 256); }},
        {"reader address -1", [&] { return BufferM_ClearBuffer(0, handle_, -1); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), RFID_ERR_ARGUMENT);
    }
    // The responder has no entry for anything, but it counts first, so 0 means that no frame
    // reached the reader at all.
    EXPECT_EQ(requests_, 0);
}

// A status the reader sends comes back unchanged as the return value. The payload check shows that
// the four password bytes go out in the order the caller gave them, with nothing around them.
TEST_F(LibraryTest, ReaderStatusIsTheResult)
{
    ScriptedReader reader(answering({{Command::KillTag, {static_cast<std::uint8_t>(Status::WrongPassword)}}}));
    connect(reader);
    const unsigned char password[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(GEN2_KillTag(0, handle_, password, kAny), static_cast<int>(Status::WrongPassword));
    EXPECT_EQ(lastRequest_, (Bytes{0x12, 0x34, 0x56, 0x78}));
}

// After the status a fetch reply holds a kind and a record count, then the records. The cases
// break one rule each while the frame around them stays valid, so it is the check of the contents
// that must refuse them.
TEST_F(LibraryTest, BrokenRepliesAreRefusedAndOutputsLeftAlone)
{
    const Bytes ok{0};
    const struct {
        const char *name;
        Command command;
        Bytes payload;
    } cases[] = {
        {"inventory identity of 511 bytes", Command::GetTagData, concat({ok, {1, 1}, inventoryRecord(511)})},
        {"17 records", Command::GetTagData,
         [&] {
             // Builds 17 complete records, so the number alone is wrong. That is one more than the
             // 16 a fetch returns at most, and writing them out would overrun the caller's buffer.
             Bytes payload = concat({ok, {1, 17}});
             for (int i = 0; i < 17; ++i)
                 payload = concat({payload, inventoryRecord(12)});
             return payload;
         }()},
        {"records without a kind", Command::GetTagData, concat({ok, {0, 1}, inventoryRecord(12)})},
        {"write record of 13 bytes", Command::GetTagData, concat({ok, {3, 1}, inventoryRecord(13)})},
        {"read record shorter than the identity", Command::GetTagData, concat({ok, {2, 1}, inventoryRecord(11)})},
        {"bytes after the last record", Command::GetTagData, concat({ok, {1, 1}, inventoryRecord(12), {0}})},
        {"fewer records than counted", Command::GetTagData, concat({ok, {1, 2}, inventoryRecord(12)})},
        {"empty ok reply", Command::GetTagData, ok},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReader reader(answering({{c.command, c.payload}}));
        connect(reader);
        // Filled with 0xEE and with a count of -7 so that any write shows. The reply must be
        // checked to its end before the first output is touched, otherwise good records ahead of a
        // bad one would leave traces.
        std::vector<unsigned char> buffer(RFID_MAX_RECORDS_PER_FETCH * RFID_TAG_RECORD_SIZE, 0xEE);
        int count = -7;
        EXPECT_EQ(BufferM_GetTagData(0, handle_, &count, buffer.data(), kAny), RFID_ERR_REPLY);
        EXPECT_EQ(count, -7);
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xEE), static_cast<long>(buffer.size()));
        // The next case brings its own reader on another port, so this connection ends here. The 0
        // tells TearDown that nothing is left to close.
        Socket_CloseSocket(handle_);
        handle_ = 0;
    }
}

TEST_F(LibraryTest, BrokenConfigurationRepliesAreRefused)
{
    Bytes tooManyPoints{0, 125};
    // Supplies a byte for each of the 125 announced points, so the reply is complete in itself and
    // fails because the count is over the limit.
    tooManyPoints.resize(2 + 125, 1);
    // The inventory total is sent low byte first: 01 00 00 80 is 0x80000001, or 2147483649, which
    // would turn negative in the caller's int.
    ScriptedReader reader(answering({
        {Command::GetFreqPoint, tooManyPoints},
        {Command::GetParameter, {0, 1, 2}},
        {Command::GetRfPower, {0, 1, 2, 3, 4, 5}},
        {Command::MultiTagInventory, {0, 1, 0, 0, 0x80}},
        {Command::SecRead, Bytes(1 + 102, 0)},
    }));
    connect(reader);
    int count = -7;
    int points[RFID_MAX_FREQ_POINTS] = {};
    EXPECT_EQ(Config_GetFreqPoint(0, handle_, &count, points, kAny), RFID_ERR_REPLY);
    EXPECT_EQ(count, -7);
    unsigned char buffer[6] = {};
    EXPECT_EQ(Parameter_GetReader(0, handle_, 16, 6, buffer, kAny), RFID_ERR_REPLY) << "3 of 6 bytes";
    EXPECT_EQ(Config_GetRfPower(0, handle_, buffer, kAny), RFID_ERR_REPLY) << "5 power bytes";
    EXPECT_EQ(GEN2_MultiTagInventory(0, handle_, &count, kAny), RFID_ERR_REPLY) << "total above 2^31";
    EXPECT_EQ(count, -7);
    // The 8 spare bytes keep an overrun inside the vector. If the library copied all 102 bytes for
    // the 50 words asked, the two beyond 100 would land there and change the 0xEE.
    std::vector<unsigned char> data(RFID_SINGLE_TAG_BUFFER + 8, 0xEE);
    const unsigned char password[4] = {};
    EXPECT_EQ(GEN2_SecRead(0, handle_, 3, password, 0, 50, data.data(), kAny), RFID_ERR_REPLY) << "102 data bytes";
    EXPECT_EQ(std::count(data.begin(), data.end(), 0xEE), static_cast<long>(data.size()));
}

// Shows how a wire record becomes a fixed-size RFID_TagRecord, and that the antenna is appended
// for inventory records but dropped for read records.
TEST_F(LibraryTest, FetchedRecordsAreExpandedPerKind)
{
    int fetches = 0;
    Bytes readRecord;
    {
        // Twelve identity bytes and two words of data, numbered 0xA0 to 0xAF, so the last byte
        // expected below is 0xA0 + 15 = 0xAF.
        Bytes data(12 + 4);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(0xA0 + i);
        PayloadWriter writer(readRecord);
        appendTagRecord(writer, {3, -70, data});
    }
    ScriptedReader reader([&](const FrameView &request) {
        PayloadReader fields(request.payload);
        // The request starts with the index of the first record wanted. Answering by that index,
        // not by a call count, makes the test depend on the library moving its position by the two
        // records it got.
        const std::uint32_t first = fields.u32();
        ++fetches;
        if (first == 0) // two inventory records: an EPC of 12 bytes on port 4, one of 510 bytes on port 1
            return ScriptedReader::reply(
                request, concat({{0, 1, 2}, inventoryRecord(12, 4, -41), inventoryRecord(510, 1, -80)}));
        return ScriptedReader::reply(request, concat({{0, 2, 1}, readRecord}));
    });
    connect(reader);
    std::vector<unsigned char> buffer(RFID_MAX_RECORDS_PER_FETCH * RFID_TAG_RECORD_SIZE, 0xEE);
    int count = 0;
    ASSERT_EQ(BufferM_GetTagData(0, handle_, &count, buffer.data(), kAny), 0);
    ASSERT_EQ(count, 2);
    RFID_TagRecord records[2];
    // Copied out because the library fills a plain byte buffer; reading it through a cast pointer
    // could break alignment and aliasing rules.
    std::memcpy(records, buffer.data(), sizeof records);
    // 12 identity bytes plus 1 for the antenna port. The second record is 510 + 1 = 511 in the
    // same way, and an identity of 511 bytes is refused in an earlier test.
    EXPECT_EQ(records[0].length, 13);
    EXPECT_EQ(records[0].rssi, -41);
    EXPECT_EQ(records[0].data[0], 1);
    EXPECT_EQ(records[0].data[11], 12);
    EXPECT_EQ(records[0].data[12], 4) << "antenna port after the identity";
    EXPECT_EQ(records[0].data[13], 0) << "the rest of the record is zero";
    EXPECT_EQ(records[1].length, 511);
    EXPECT_EQ(records[1].data[510], 1);
    EXPECT_EQ(records[1].rssi, -80);
    EXPECT_EQ(buffer[2 * RFID_TAG_RECORD_SIZE], 0xEE) << "nothing written past the records fetched";

    // The next fetch asks from record 2 on and gets a multi-tag read record.
    ASSERT_EQ(BufferM_GetTagData(0, handle_, &count, buffer.data(), kAny), 0);
    ASSERT_EQ(count, 1);
    std::memcpy(records, buffer.data(), sizeof(RFID_TagRecord));
    // 12 + 4 bytes, with no extra one: the port 3 given to the writer above does not appear in the
    // record.
    EXPECT_EQ(records[0].length, 16);
    EXPECT_EQ(records[0].rssi, -70);
    EXPECT_EQ(records[0].data[15], 0xAF);
    EXPECT_EQ(records[0].data[16], 0) << "no antenna byte in read records";
    EXPECT_EQ(fetches, 2);
}

// The library remembers which record to ask for next. It moves on by the number of records in a
// good reply, stays put after a broken one and starts at 0 again after a clear.
TEST_F(LibraryTest, FetchIndexFollowsTheBufferAndSurvivesABrokenReply)
{
    std::vector<std::uint32_t> asked;
    int fetches = 0;
    ScriptedReader reader([&](const FrameView &request) {
        const auto command = static_cast<Command>(request.header.command);
        if (command == Command::MultiTagInventory)
            return ScriptedReader::reply(request, {0, 20, 0, 0, 0});
        if (command == Command::ClearBuffer)
            return ScriptedReader::reply(request, {0});
        PayloadReader fields(request.payload);
        const std::uint32_t first = fields.u32();
        asked.push_back(first);
        // The test for 20 comes first because the subtraction is unsigned: 20 - 21 would wrap to a
        // huge number and yield 16 records. From index 16 the result is 20 - 16 = 4.
        const std::uint8_t n = first >= 20 ? 0 : static_cast<std::uint8_t>(std::min<std::uint32_t>(16, 20 - first));
        Bytes payload{0, 1, n};
        for (int i = 0; i < n; ++i)
            payload = concat({payload, inventoryRecord(12)});
        // The byte goes before the payload is framed, so the frame itself is consistent and the
        // shortage appears when the records are decoded.
        if (++fetches == 2)
            payload.pop_back(); // this reply is cut short on the way
        return ScriptedReader::reply(request, payload);
    });
    connect(reader);
    int total = 0, count = 0;
    std::vector<unsigned char> buffer(RFID_MAX_RECORDS_PER_FETCH * RFID_TAG_RECORD_SIZE);
    ASSERT_EQ(GEN2_MultiTagInventory(0, handle_, &total, kAny), 0);
    EXPECT_EQ(total, 20);
    ASSERT_EQ(BufferM_GetTagData(0, handle_, &count, buffer.data(), kAny), 0);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(BufferM_GetTagData(0, handle_, &count, buffer.data(), kAny), RFID_ERR_REPLY);
    ASSERT_EQ(BufferM_GetTagData(0, handle_, &count, buffer.data(), kAny), 0);
    EXPECT_EQ(count, 4);
    ASSERT_EQ(BufferM_GetTagData(0, handle_, &count, buffer.data(), kAny), 0);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(BufferM_ClearBuffer(0, handle_, kAny), 0);
    ASSERT_EQ(BufferM_GetTagData(0, handle_, &count, buffer.data(), kAny), 0);
    // In turn: 0 gives 16 records, 16 gives the broken reply, 16 is asked again and gives 4, 20
    // gives none, and 0 follows the clear. Had the position moved on the broken reply, the four
    // last records would have been lost.
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{0, 16, 16, 20, 0}));
}

// One unanswered request marks the connection as dead, which spares a caller that polls in a loop
// a full time-out on every call. The mark belongs to the connection, so closing and connecting
// again clears it.
TEST_F(LibraryTest, AfterATimeOutCallsFailAtOnceWithoutSendingUntilReconnected)
{
    ScriptedReader reader([&](const FrameView &request) {
        ++requests_;
        if (requests_ == 1)
            return Bytes{};
        return ScriptedReader::reply(request, {0, 7});
    });
    connect(reader);
    // Lowered after connecting, so the new value must also reach connections that are already
    // open.
    RFID_SetTimeouts(0, 150);
    unsigned char mode = 0;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Config_GetSingleFastTagMode(0, handle_, &mode, kAny), RFID_ERR_TIMEOUT);
    // The lower bound shows that the call really waited, and did not report a time-out on some
    // other failure.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
    unsigned char power[4] = {};
    EXPECT_EQ(Config_GetSingleFastTagMode(0, handle_, &mode, kAny), RFID_ERR_NOT_ANSWERING);
    EXPECT_EQ(Config_GetRfPower(0, handle_, power, kAny), RFID_ERR_NOT_ANSWERING);
    // Still the one request that got no answer: the two calls after it were turned down inside the
    // library.
    EXPECT_EQ(requests_, 1) << "nothing is sent to a reader that does not answer";

    ASSERT_EQ(Socket_CloseSocket(handle_), 0);
    connect(reader);
    EXPECT_EQ(Config_GetSingleFastTagMode(0, handle_, &mode, kAny), 0) << "a new connection starts answering";
    EXPECT_EQ(mode, 7);
}

// A reply is taken when its checksum, sequence number, command and reply bit all fit the request;
// anything else is skipped and the search goes on in the same stream. The good reply carries mode
// 3 and the planted frames with a mode of their own carry 9, so taking the wrong one is visible.
TEST_F(LibraryTest, RepliesAreFoundBehindNoiseAndStaleFrames)
{
    const struct {
        const char *name;
        std::function<Bytes(const FrameView &, const Bytes &good)> wrap;
    } cases[] = {
        {"garbage first",
         [](const FrameView &, const Bytes &good) {
             return concat({{0x00, 0x13, 0xA5, 0x77}, good});
         }},
        {"a copy with a broken CRC first",
         [](const FrameView &, const Bytes &good) {
             Bytes broken = good;
             // Inverts the last byte of an otherwise perfect copy, so the checksum is the one
             // thing that can reject it.
             broken.back() ^= 0xFF;
             return concat({broken, good});
         }},
        {"the late reply of an earlier request first",
         [](const FrameView &request, const Bytes &good) {
             // Same command, sequence number one lower. The cast wraps 0 - 1 to 255, as the
             // one-byte field does.
             const Bytes stale = encodeFrame({0, static_cast<std::uint8_t>(request.header.sequence - 1),
                                              static_cast<std::uint8_t>(request.header.command | kReplyBit)},
                                             Bytes{0, 9});
             return concat({stale, good});
         }},
        {"a reply to another command first",
         [](const FrameView &request, const Bytes &good) {
             // Here the sequence number is right and the command is not, the opposite of the stale
             // reply above.
             const Bytes other = encodeFrame({0, request.header.sequence, 0x81}, Bytes{0, 9, 9});
             return concat({other, good});
         }},
        {"our own request echoed first",
         [](const FrameView &request, const Bytes &good) {
             // Sends the request's own header back, in which the reply bit is not set, as a line
             // that echoes would.
             return concat({encodeFrame(request.header, request.payload), good});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReader reader([&](const FrameView &request) {
            return c.wrap(request, ScriptedReader::reply(request, {0, 3}));
        });
        connect(reader);
        unsigned char mode = 0;
        EXPECT_EQ(Config_GetSingleFastTagMode(0, handle_, &mode, kAny), 0);
        EXPECT_EQ(mode, 3);
        Socket_CloseSocket(handle_);
        handle_ = 0;
    }
}

// The answers carry address 5 whatever was asked. A caller that names a reader gets replies from
// that one alone, and RFID_ANY_READER accepts the sender as it is.
TEST_F(LibraryTest, RepliesFromAnotherReaderAreIgnoredWhenOneIsAddressed)
{
    ScriptedReader reader([](const FrameView &request) {
        return encodeFrame({5, request.header.sequence, static_cast<std::uint8_t>(request.header.command | kReplyBit)},
                           Bytes{0, 1});
    });
    connect(reader);
    unsigned char mode = 0;
    EXPECT_EQ(Config_GetSingleFastTagMode(0, handle_, &mode, 5), 0) << "addressed reader 5";
    EXPECT_EQ(Config_GetSingleFastTagMode(0, handle_, &mode, kAny), 0) << "any reader";
    // Has to be the last call: after a time-out this connection refuses further calls without
    // sending them.
    EXPECT_EQ(Config_GetSingleFastTagMode(0, handle_, &mode, 3), RFID_ERR_TIMEOUT) << "reader 3 never answers";
}

TEST_F(LibraryTest, AConnectionClosedByTheReaderFailsAtOnce)
{
    // The empty optional makes the reader hang up, where an empty Bytes would keep the line open
    // and silent.
    ScriptedReader reader([](const FrameView &) { return std::optional<Bytes>{}; });
    connect(reader);
    // The bound of 1500 ms below means something only while it is shorter than this time-out.
    RFID_SetTimeouts(0, 2000);
    unsigned char mode = 0;
    const auto started = std::chrono::steady_clock::now();
    // Closed before it answered anything: the reader refused this connection, as a busy one does.
    EXPECT_EQ(Config_GetSingleFastTagMode(0, handle_, &mode, kAny), RFID_ERR_REFUSED);
    // The reason is kept: a later call on the same handle gives the same code, not a general
    // connection error.
    EXPECT_EQ(Config_GetSingleFastTagMode(0, handle_, &mode, kAny), RFID_ERR_REFUSED);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500))
        << "the end of the stream is seen long before the reply time-out";
}
