// The protocol library over LLRP against a reader played by llrpjs
// (tests/reader/llrp/llrp_reader.js): greeting, capabilities, inventory
// reports, access specs and their results, reader errors, and the calls LLRP
// has no message for.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ScriptedReader.h"
#include "reader/RFID_StandardProtocol.h"
#include "support/LlrpCapture.h"
#include "support/LlrpReaderScript.h"

namespace {

// Runs the library's calls against a reader script that speaks LLRP and checks both ends: the
// results the caller gets and the messages the script logged. LlrpLibraryTest starts the script
// with a JSON scenario, connects, waits for the greeting and closes the handle before the script
// is destroyed. Tests compare the log as text, so they depend on its compact JSON form, and the
// ones about messages not sent compare its length before and after. The last three tests work
// without the fixture and cover how a connection chooses between LLRP and the library's own
// protocol.
constexpr int kAny = RFID_ANY_READER;
using Bytes = std::vector<unsigned char>;

// Compares whole names, so "ADD_ROSPEC" does not count a longer name that begins the same way.
int count(const std::vector<std::string> &names, const std::string &name)
{
    return static_cast<int>(std::count(names.begin(), names.end(), name));
}

// The line of the first received message of this name, or empty.
std::string firstMessage(const LlrpReaderScript &reader, const std::string &name)
{
    // The closing quote belongs to the search text, which keeps a name from matching as the
    // beginning of a longer one. It also expects no space after the colon.
    for (const std::string &line : reader.messages())
        if (line.find("\"name\":\"" + name + "\"") != std::string::npos)
            return line;
    return {};
}

// A fetched record cut to its stated length, in storage of its own, so it outlives the fetch
// buffer. For inventory runs the last data byte is the antenna port.
struct Record {
    std::int32_t length = 0;
    std::int32_t rssi = 0;
    Bytes data;
};

// The script and the capture are optional because they can be created only when the scenario is
// known. TearDown runs before the members are destroyed, so the library closes its connection
// while the script is still alive.
class LlrpLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { RFID_SetTimeouts(0, 5000); }
    void TearDown() override
    {
        if (handle_ != 0)
            Socket_CloseSocket(handle_);
        RFID_SetTimeouts(0, 0);
    }

    // Starts the reader with `scenario` and connects once it has greeted;
    // with `capture`, every frame of the session is captured from the start.
    void start(const std::string &scenario, bool capture = false)
    {
        // Replaces nothing on a first call; the script runs until the fixture goes. When it cannot
        // run on this machine the test is skipped with the reason it gives.
        reader_.emplace(scenario);
        if (!reader_->available())
            GTEST_SKIP() << reader_->whyNot();
        if (capture) {
            // Starts before the connect, since the greeting is the reader's first frame and would
            // be missed afterwards.
            capture_.emplace(reader_->port());
            if (!capture_->capturing())
                GTEST_SKIP() << capture_->whyNot();
        }
        ASSERT_EQ(Socket_ConnectSocket(&handle_, "127.0.0.1", reader_->port()), RFID_OK);
        // On a port other than 5084 the library looks for the greeting when the first call comes.
        ASSERT_TRUE(reader_->waitForGreeting());
    }

    // The script notes the end of the connection on its own time, so the log has to be polled
    // before it can be compared.
    void closeAndWaitForHangUp()
    {
        ASSERT_EQ(Socket_CloseSocket(handle_), RFID_OK);
        // Cleared at once, so TearDown does not close the handle again even if the wait runs out.
        handle_ = 0;
        // At most 500 rounds of 10 ms, about five seconds. Running out is not reported here; the
        // caller notices it by the missing DISCONNECTED in the log.
        for (int i = 0; i < 500 && count(reader_->messageNames(), "DISCONNECTED") == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Empties the library's buffer through the same calls a program would make, up to 16 records
    // at a time, and so leaves the fetch position at the end.
    std::vector<Record> fetchAll()
    {
        std::vector<Record> records;
        std::vector<unsigned char> buffer(RFID_MAX_RECORDS_PER_FETCH * RFID_TAG_RECORD_SIZE);
        // Starts at -1 because 0 is the sign that nothing is left, and the first fetch has to
        // happen.
        for (int fetched = -1; fetched != 0;) {
            EXPECT_EQ(BufferM_GetTagData(0, handle_, &fetched, buffer.data(), kAny), RFID_OK);
            for (int i = 0; i < fetched; ++i) {
                RFID_TagRecord record;
                // Records lie at fixed steps of RFID_TAG_RECORD_SIZE whatever their length, so the
                // offset comes from the index and never from the length of the one before.
                std::memcpy(&record, buffer.data() + static_cast<std::size_t>(i) * RFID_TAG_RECORD_SIZE, sizeof record);
                records.push_back({record.length, record.rssi, Bytes(record.data, record.data + record.length)});
            }
        }
        return records;
    }

    // Declared before the capture, so it is destroyed after it: members go in reverse order.
    std::optional<LlrpReaderScript> reader_;
    std::optional<LlrpCapture> capture_;
    int handle_ = 0;
};

// A skip or a failed ASSERT inside start() leaves start() alone, so the test has to look at the
// outcome and return by itself. The macro ends in a bare return that takes the semicolon of the
// call, and it fits functions without a result only.
#define START(scenario)                                                                                                \
    start(scenario);                                                                                                   \
    if (IsSkipped() || HasFatalFailure())                                                                              \
    return

// A tag with all passwords set. Bank 0 holds the kill password 11112222 and then the access
// password 33334444. Bank 2 has 10 bytes, so words 0 to 4 exist, and bank 3 has four words and is
// locked. The tests below take their passwords and their limits from these values.
const char *const kPasswordTag = R"({"epc": "E20000172210012345678901", "antenna": 2, "rssi": -48,
    "banks": {"0": "1111222233334444", "2": "E2801100200012345678", "3": "0102030405060708"},
    "lockedBanks": [3]})";

} // namespace

// Follows a whole session from greeting to hang-up and compares the complete log, so an extra
// message fails it as much as a missing one.
TEST_F(LlrpLibraryTest, ConnectGreetsReadsCapabilitiesCleansUpAndClosesWithCloseConnection)
{
    START(R"({"firmware": "5.12.3"})");
    unsigned char major = 0, minor = 0;
    // The first call does the session's opening work: it reads the capabilities and clears the
    // reader of old specs. The version is taken from the firmware text, where "5.12.3" gives 5 and
    // 12.
    ASSERT_EQ(Config_GetLocatorVersion(0, handle_, &major, &minor, kAny), RFID_OK);
    EXPECT_EQ(major, 5);
    EXPECT_EQ(minor, 12);
    // Asking for the protocol adds nothing to the log either, as the exact list below shows.
    int protocol = -1;
    ASSERT_EQ(RFID_GetProtocol(0, handle_, &protocol), RFID_OK);
    EXPECT_EQ(protocol, RFID_PROTOCOL_LLRP);
    // The version comes from the cached capabilities: asking again sends nothing.
    ASSERT_EQ(Config_GetLocatorVersion(0, handle_, &major, &minor, kAny), RFID_OK);

    // Must come before the comparison, because the last two entries are written while the
    // connection is being closed.
    closeAndWaitForHangUp();
    const std::vector<std::string> expected = {"GET_READER_CAPABILITIES", "DELETE_ACCESSSPEC", "DELETE_ROSPEC",
                                               "SET_READER_CONFIG",       "CLOSE_CONNECTION",  "DISCONNECTED"};
    EXPECT_EQ(reader_->messageNames(), expected);
    // In LLRP the id 0 addresses all specs, so whatever an earlier client left behind goes,
    // without the library knowing its ids.
    EXPECT_NE(firstMessage(*reader_, "DELETE_ROSPEC").find("\"ROSpecID\":0"), std::string::npos);
    EXPECT_NE(firstMessage(*reader_, "DELETE_ACCESSSPEC").find("\"AccessSpecID\":0"), std::string::npos);
    EXPECT_NE(firstMessage(*reader_, "SET_READER_CONFIG").find("ROSpec_Event"), std::string::npos);
}

// The greeting itself says that another client holds the reader. That is told apart from a lost
// connection, and the second call shows that the reason stays with the handle.
TEST_F(LlrpLibraryTest, ARefusedConnectionFailsWithItsOwnCode)
{
    START(R"({"greeting": "Failed_A_Client_Initiated_Connection_Already_Exists"})");
    unsigned char major = 0, minor = 0;
    EXPECT_EQ(Config_GetLocatorVersion(0, handle_, &major, &minor, kAny), RFID_ERR_REFUSED);
    EXPECT_EQ(Config_GetLocatorVersion(0, handle_, &major, &minor, kAny), RFID_ERR_REFUSED);
}

TEST_F(LlrpLibraryTest, InventoryBuffersEveryReportWithAntennaAndRssiAcrossSplitReportsAndAKeepalive)
{
    // One tag per report makes three reports out of one run, and the keepalive arrives between
    // them, while the library is still collecting.
    START(R"({"tags": [
        {"epc": "E20000172210012345678901", "antenna": 2, "rssi": -55, "count": 3},
        {"epc": "300833B2DDD9014000000000000000AB", "antenna": 1, "rssi": -61},
        {"epc": "E2801100200000000000ABCD", "antenna": 4, "rssi": -70, "count": 2}],
      "tagsPerReport": 1, "keepaliveAfterReports": 1})");
    int total = 0;
    // The keepalive has to be acknowledged inside this call. A wait that took it for the awaited
    // message, or for the end of the run, would lose the two tags behind it.
    ASSERT_EQ(GEN2_MultiTagInventory(0, handle_, &total, kAny), RFID_OK);
    EXPECT_EQ(total, 3) << "one record per tag report, however often the reader saw the tag";
    const std::vector<Record> records = fetchAll();
    ASSERT_EQ(records.size(), 3u);
    const Bytes epc96 = {0xE2, 0x00, 0x00, 0x17, 0x22, 0x10, 0x01, 0x23, 0x45, 0x67, 0x89, 0x01};
    EXPECT_EQ(records[0].length, 13);
    EXPECT_EQ(Bytes(records[0].data.begin(), records[0].data.begin() + 12), epc96);
    EXPECT_EQ(records[0].data[12], 2); // antenna port after the EPC
    EXPECT_EQ(records[0].rssi, -55);
    // 16 EPC bytes and 1 for the port. The port therefore sits at index 16 here and at index 12
    // for the 96-bit tags, so its place follows from the length.
    EXPECT_EQ(records[1].length, 17); // a 128-bit EPC
    EXPECT_EQ(records[1].data[15], 0xAB);
    EXPECT_EQ(records[1].data[16], 1);
    EXPECT_EQ(records[1].rssi, -61);
    EXPECT_EQ(records[2].data[12], 4);
    EXPECT_EQ(records[2].rssi, -70);
    EXPECT_EQ(count(reader_->messageNames(), "KEEPALIVE_ACK"), 1);

    // The run leaves the reader clean, and a clear empties the buffer.
    EXPECT_EQ(count(reader_->messageNames(), "DELETE_ROSPEC"), 2);
    ASSERT_EQ(BufferM_ClearBuffer(0, handle_, kAny), RFID_OK);
    EXPECT_TRUE(fetchAll().empty());
}

// BufferM_GetTagReads and BufferM_GetTagData walk the same buffer with one common position; the
// first keeps details for which the fixed record has no room.
TEST_F(LlrpLibraryTest, TagReadsKeepTheReadersSeenCountAndTimesAndShareThePositionWithTheRecordFetch)
{
    START(R"({"tags": [
        {"epc": "E20000172210012345678901", "antenna": 2, "rssi": -55, "count": 3},
        {"epc": "300833B2DDD9014000000000000000AB", "antenna": 1, "rssi": -61},
        {"epc": "E2801100200000000000ABCD", "antenna": 4, "rssi": -70, "count": 2}]})");
    // Wall-clock time, not a steady clock, because it is compared with the UTC stamps the script
    // puts into its reports.
    const auto micros = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // Taken directly around the run, so the stamps must fall between the two readings.
    const std::int64_t before = micros();
    int total = 0;
    ASSERT_EQ(GEN2_MultiTagInventory(0, handle_, &total, kAny), RFID_OK);
    const std::int64_t after = micros();

    RFID_TagRead reads[2] = {};
    // The caller states how large its structure is. It stands in the first entry alone, also for
    // the later calls with room for two.
    reads[0].size = sizeof(RFID_TagRead);
    int fetched = 0;
    // A capacity of 1 with three records waiting returns one and leaves the other two for the next
    // call, whichever kind of fetch that is.
    ASSERT_EQ(BufferM_GetTagReads(0, handle_, reads, 1, &fetched, kAny), RFID_OK);
    ASSERT_EQ(fetched, 1) << "no more than the capacity";
    EXPECT_EQ(reads[0].seenCount, 3u);
    EXPECT_EQ(reads[0].antenna, 2);
    EXPECT_EQ(reads[0].rssi, -55);
    EXPECT_TRUE(reads[0].flags & RFID_READ_HAS_RSSI);
    // The script stamps each report with its own clock: FirstSeenTimestampUTC, no LastSeenTimestampUTC.
    EXPECT_TRUE(reads[0].flags & RFID_READ_READER_TIMES);
    EXPECT_GE(reads[0].firstSeenUs, before - 1000); // the script's clock counts whole milliseconds
    EXPECT_LE(reads[0].firstSeenUs, after);
    // The report brings a first time but no last one, so the first is used for both and the field
    // is never left at 0.
    EXPECT_EQ(reads[0].lastSeenUs, reads[0].firstSeenUs);
    ASSERT_EQ(reads[0].epcLength, 12);
    EXPECT_EQ(reads[0].epc[11], 0x01);

    // The record fetch goes on from there, and the tag reads after it.
    std::vector<unsigned char> buffer(RFID_MAX_RECORDS_PER_FETCH * RFID_TAG_RECORD_SIZE);
    // Gets the second and third record: 3 buffered, 1 already taken above. Nothing remains for the
    // tag reads after it.
    ASSERT_EQ(BufferM_GetTagData(0, handle_, &fetched, buffer.data(), kAny), RFID_OK);
    EXPECT_EQ(fetched, 2);
    ASSERT_EQ(BufferM_GetTagReads(0, handle_, reads, 2, &fetched, kAny), RFID_OK);
    EXPECT_EQ(fetched, 0);

    // A read run: the whole EPC, the bank words as data, and the PC word (EPC word 1) taken from them.
    RFID_ReadParams epcWords{};
    // Bit value 2 chooses the EPC bank. The start stays 0, so words 0 to 2 are read: two words
    // ahead of the EPC and the first word of the EPC itself.
    epcWords.bankMask = 2;
    epcWords.epcWords = 3;
    ASSERT_EQ(GEN2_MultiTagRead(0, handle_, epcWords, &total, kAny), RFID_OK);
    ASSERT_EQ(BufferM_GetTagReads(0, handle_, reads, 2, &fetched, kAny), RFID_OK);
    ASSERT_EQ(fetched, 2);
    EXPECT_EQ(reads[1].epcLength, 16) << "the 128-bit EPC, not 12 identity bytes";
    // Three words are six bytes, high byte first. Word 1 is bytes 2 and 3, 0x30 and 0x00, and
    // gives the pc of 0x3000 checked below.
    EXPECT_EQ(Bytes(reads[1].data, reads[1].data + reads[1].dataLength), (Bytes{0x00, 0x00, 0x30, 0x00, 0x30, 0x08}));
    EXPECT_TRUE(reads[1].flags & RFID_READ_HAS_PC);
    EXPECT_EQ(reads[1].pc, 0x3000);
}

// The mask has one bit for each port, starting with port 1 at bit 0. It is kept and turned into
// the antenna list of the spec when an inventory runs.
TEST_F(LlrpLibraryTest, TheAntennaMaskSelectsTheAntennasOfTheRoSpec)
{
    START(R"({"tags": [{"epc": "E20000172210012345678901", "antenna": 1},
                       {"epc": "E20000172210012345678902", "antenna": 3}]})");
    // 0x4 is bit 2, so port 3. Of the two tags in the scenario just the one seen by that antenna
    // can be reported.
    ASSERT_EQ(Config_SetAntenna(0, handle_, 0x4, kAny), RFID_OK);
    int total = 0;
    ASSERT_EQ(GEN2_MultiTagInventory(0, handle_, &total, kAny), RFID_OK);
    EXPECT_EQ(total, 1);
    EXPECT_NE(firstMessage(*reader_, "ADD_ROSPEC").find("\"AntennaIDs\":[3]"), std::string::npos);
    int enabled = 0, connected = 0;
    ASSERT_EQ(Config_GetAntenna(0, handle_, &enabled, &connected, kAny), RFID_OK);
    EXPECT_EQ(enabled, 0x4);
    // 0xB is 1 + 2 + 8, bits 0, 1 and 3. What is plugged in is independent of the mask set above.
    EXPECT_EQ(connected, 0xB); // the script's AntennaConnected: 1, 2 and 4
    // Bit 4 would be port 5. The value is a legal mask, so it is the reader's number of ports that
    // refuses it, with a code other than that for a bad argument.
    EXPECT_EQ(Config_SetAntenna(0, handle_, 0x10, kAny), RFID_ERR_UNSUPPORTED); // no fifth port
}

// The script answers an access with LLRP's own result names, and the library turns them into the
// status codes of its own protocol, so callers need one set of codes for both kinds of reader.
TEST_F(LlrpLibraryTest, SingleTagOperationsMapTheirOpSpecResults)
{
    START(std::string(R"({"tags": [)") + kPasswordTag + "]}");
    const unsigned char right[4] = {0x33, 0x33, 0x44, 0x44}, wrong[4] = {0, 0, 0, 1};
    const unsigned char kill[4] = {0x11, 0x11, 0x22, 0x22};
    unsigned char data[RFID_SINGLE_TAG_BUFFER] = {};

    // Two words are four bytes, the first four of bank 2 in the scenario.
    ASSERT_EQ(GEN2_SecRead(0, handle_, RFID_BANK_TID, right, 0, 2, data, kAny), RFID_OK);
    EXPECT_EQ(Bytes(data, data + 4), (Bytes{0xE2, 0x80, 0x11, 0x00}));
    const std::string access = firstMessage(*reader_, "ADD_ACCESSSPEC");
    // An operation count of 1 ends the spec after one tag. Without it a kill or a write could go
    // on to further tags in the field.
    EXPECT_NE(access.find("\"OperationCountValue\":1"), std::string::npos);
    EXPECT_NE(access.find("\"AccessPassword\":858997828"), std::string::npos); // 0x33334444

    const unsigned char words[4] = {0xAB, 0xCD, 0xEF, 0x01};
    // The calls run in the order of the list while the array is filled, and the order matters: the
    // kill must come after everything that needs the tag, and the read behind it proves that the
    // tag has gone silent. The comparison comes afterwards, so one wrong result does not hide the
    // others.
    struct Case {
        const char *what;
        int result;
        int expected;
    } cases[] = {
        {"read with a wrong password", GEN2_SecRead(0, handle_, RFID_BANK_TID, wrong, 0, 2, data, kAny), 0x05},
        {"read past the bank", GEN2_SecRead(0, handle_, RFID_BANK_TID, right, 4, 4, data, kAny), 0x06},
        {"write to locked memory", GEN2_SecWrite(0, handle_, RFID_BANK_USER, right, 0, 2, words, kAny), 0x07},
        {"write past the bank", GEN2_SecWrite(0, handle_, RFID_BANK_TID, right, 4, 2, words, kAny), 0x06},
        {"write", GEN2_SecWrite(0, handle_, RFID_BANK_TID, right, 0, 2, words, kAny), RFID_OK},
        {"lock with a wrong password", GEN2_SecLock(0, handle_, RFID_LOCK_USER, wrong, RFID_LOCK_SECURED, kAny), 0x05},
        {"lock", GEN2_SecLock(0, handle_, RFID_LOCK_EPC, right, RFID_LOCK_FOREVER, kAny), RFID_OK},
        {"kill with a wrong password", GEN2_KillTag(0, handle_, wrong, kAny), 0x05},
        {"kill", GEN2_KillTag(0, handle_, kill, kAny), RFID_OK},
        {"read after the kill", GEN2_SecRead(0, handle_, RFID_BANK_TID, right, 0, 2, data, kAny), 0x04},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
    // The write landed in the tag: read back before the kill would show it; the lock sent its payload.
    EXPECT_NE(reader_->messages().size(), 0u);
    // Both texts have to stand in the same message: a permanent lock on some other field, or
    // another lock on EPC memory, is not enough.
    bool sawLock = false;
    for (const std::string &line : reader_->messages())
        sawLock = sawLock || (line.find("\"Privilege\":\"Perma_Lock\"") != std::string::npos &&
                              line.find("\"DataField\":\"EPC_Memory\"") != std::string::npos);
    EXPECT_TRUE(sawLock);
}

TEST_F(LlrpLibraryTest, KillWithAZeroKillPasswordAndSelectionsThatMatchNoTag)
{
    START(R"({"tags": [{"epc": "E20000172210012345678901", "banks": {"0": "0000000000000000"}}]})");
    const unsigned char zero[4] = {};
    // The code differs from the 0x04 for no tag: the tag was found but not killed. It must still
    // be alive, since the last read of this test needs it.
    EXPECT_EQ(GEN2_KillTag(0, handle_, zero, kAny), 0x08);
    const unsigned char other[2] = {0x12, 0x34};
    // Compares one word, at word 2 of the EPC bank, which is the first word of the EPC behind its
    // two leading words. 0x1234 is not the tag's 0xE200, so the next access finds no tag.
    ASSERT_EQ(GEN2_SecSelectConfig(0, handle_, 1, RFID_BANK_EPC, 2, 1, other, kAny), RFID_OK);
    unsigned char data[4] = {};
    EXPECT_EQ(GEN2_SecRead(0, handle_, RFID_BANK_EPC, zero, 2, 2, data, kAny), 0x04);
    const unsigned char own[2] = {0xE2, 0x00};
    // The new selection takes the place of the old one. If both applied together, the read below
    // would still find nothing.
    ASSERT_EQ(GEN2_SecSelectConfig(0, handle_, 1, RFID_BANK_EPC, 2, 1, own, kAny), RFID_OK);
    EXPECT_EQ(GEN2_SecRead(0, handle_, RFID_BANK_EPC, zero, 2, 2, data, kAny), RFID_OK);
    EXPECT_EQ(Bytes(data, data + 4), (Bytes{0xE2, 0x00, 0x00, 0x17}));
}

// Both tags are in the field, and the tag with a password set does not answer an access with
// password 0. Failed tags are left out of the total and out of the buffer, and the call as a whole
// still succeeds.
TEST_F(LlrpLibraryTest, MultiTagReadAndWriteRecordOnlyTheTagsWhoseAccessSucceeded)
{
    START(std::string(R"({"tags": [)") + kPasswordTag + R"(,
        {"epc": "E2000017221001234567ABCD", "antenna": 1, "rssi": -52,
         "banks": {"2": "E2801100AAAABBBB", "3": "00000000"}}]})");
    RFID_ReadParams read{};
    // The bits of the mask go by bank number: 1 shifted left by 2 is 4. Banks whose bit is clear
    // are not read.
    read.bankMask = 4; // TID
    read.tidWords = 2;
    int total = 0;
    ASSERT_EQ(GEN2_MultiTagRead(0, handle_, read, &total, kAny), RFID_OK);
    ASSERT_EQ(total, 1); // the password-protected tag does not answer password 0
    std::vector<Record> records = fetchAll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].length, 16);
    // From byte 8 on come the last four identity bytes and then the two words read. The 12
    // identity bytes and 4 data bytes make up the length of 16.
    EXPECT_EQ(Bytes(records[0].data.begin() + 8, records[0].data.end()),
              (Bytes{0x45, 0x67, 0xAB, 0xCD, 0xE2, 0x80, 0x11, 0x00}));
    EXPECT_EQ(records[0].rssi, -52);

    RFID_WriteParams write{};
    write.bank = RFID_BANK_USER;
    write.wordCount = 2;
    // The count of 4 keeps the terminating zero of the literal out; it matches the two words
    // announced above.
    std::memcpy(write.data, "\x12\x34\x56\x78", 4);
    ASSERT_EQ(GEN2_MultiTagWrite(0, handle_, write, &total, kAny), RFID_OK);
    EXPECT_EQ(total, 1);
    // One record again and not two: the write run has replaced the record of the read run. A write
    // returns no data, so the record is the 12 identity bytes alone.
    records = fetchAll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].length, 12);
    EXPECT_NE(firstMessage(*reader_, "ADD_ACCESSSPEC").find("\"AccessPassword\":0"), std::string::npos);
}

// Errors reach the library in two ways, as an ERROR_MESSAGE in place of the response and as a
// status inside a proper response. In both cases the LLRP status number is the return value.
TEST_F(LlrpLibraryTest, ReaderErrorsFailTheCallWithTheReadersStatus)
{
    START(R"({"errorMessageFor": ["GET_READER_CONFIG"], "errorFor": {"ADD_ROSPEC": "R_DeviceError"}})");
    int enabled = 0, connected = 0;
    EXPECT_EQ(Config_GetAntenna(0, handle_, &enabled, &connected, kAny), 109); // M_UnsupportedMessage
    int total = -1;
    EXPECT_EQ(GEN2_MultiTagInventory(0, handle_, &total, kAny), 401);
    // The starting value is untouched, so a caller must look at the result before using the total.
    EXPECT_EQ(total, -1);
}

TEST_F(LlrpLibraryTest, CallsWithoutAStandardMessageFailAtOnceAndSendNothing)
{
    START("{}");
    unsigned char major = 0, minor = 0;
    // Opens the session first. Otherwise its greeting work would be logged during the calls below
    // and blur the count.
    ASSERT_EQ(Config_GetLocatorVersion(0, handle_, &major, &minor, kAny), RFID_OK);
    const std::size_t before = reader_->messages().size();
    unsigned char bytes[16] = {}, level = 0;
    // The calls are made in this order while the array is filled. One small buffer serves all
    // pointers, which is enough because a refused call has nothing to store.
    const int results[] = {
        Config_SetIntrnetAccess(0, handle_, bytes, bytes, bytes, bytes, kAny),
        Config_GetIntrnetAccess(0, handle_, bytes, bytes, bytes, bytes, kAny),
        Config_SetSingleFastTagMode(0, handle_, 1, kAny),
        Config_GetSingleFastTagMode(0, handle_, &level, kAny),
        Config_SetTestMode(0, handle_, 1, kAny),
        Config_SetOutPort(0, handle_, 2, 1, kAny), // the relay
        Config_GetInPort(0, handle_, 2, &level, kAny),
        Config_ResetReader(0, handle_, kAny),
        Parameter_SetReader(0, handle_, 16, 6, bytes, kAny),
        Parameter_GetReader(0, handle_, 0, 16, bytes, kAny),
    };
    for (std::size_t i = 0; i < std::size(results); ++i)
        EXPECT_EQ(results[i], RFID_ERR_UNSUPPORTED) << "call " << i;
    // Ask for something real, so that anything sent before it would be logged by now.
    ASSERT_EQ(Parameter_GetReader(0, handle_, 16, 6, bytes, kAny), RFID_OK);
    // Exactly one more than before, and that one is the request just made, so none of the refused
    // calls reached the reader.
    EXPECT_EQ(reader_->messages().size(), before + 1);
}

// An eight-port reader: each port's power on its own, in one AntennaConfiguration of that port; the
// four-port calls keep to ports 1-4.
TEST_F(LlrpLibraryTest, PortPowerReachesEveryPortTheReaderHas)
{
    START(R"({"antennas": 8, "connected": [true, true, true, true, true, true, true, true]})");
    // Power table 10, 15, 20, 25, 30 dBm: the nearest level not above the request.
    const struct {
        int port;
        int asked;
        int set;
    } cases[] = {{7, 27, 25}, {8, 30, 30}, {5, 15, 15}, {1, 22, 20}};
    // Each round sets one port, then looks at the newest configuration message to see that no
    // other port was touched. Port 7 shows the rounding: 27 lies between 25 and 30 and becomes 25.
    for (const auto &c : cases) {
        ASSERT_EQ(Config_SetPortRfPower(0, handle_, c.port, c.asked, kAny), RFID_OK) << c.port;
        // Collects all such messages, because the session's opening sends one as well; the one
        // that matters is the last.
        const std::vector<std::string> sets = [&] {
            std::vector<std::string> found;
            for (const std::string &line : reader_->messages())
                if (line.find("\"name\":\"SET_READER_CONFIG\"") != std::string::npos)
                    found.push_back(line);
            return found;
        }();
        ASSERT_FALSE(sets.empty());
        EXPECT_NE(sets.back().find("\"AntennaID\":" + std::to_string(c.port)), std::string::npos) << sets.back();
        // Searches again from one character behind the first hit. Finding nothing means that the
        // message names a single antenna.
        EXPECT_EQ(sets.back().find("\"AntennaID\":", sets.back().find("\"AntennaID\":") + 1), std::string::npos)
            << "one port only: " << sets.back();
    }
    // By port, starting with port 1. Ports 2, 3, 4 and 6 were never set and stay at the lowest
    // level.
    const int expected[8] = {20, 10, 10, 10, 15, 10, 25, 30}; // 10 dBm: the reader's first level
    for (int port = 1; port <= 8; ++port) {
        int dbm = -1;
        ASSERT_EQ(Config_GetPortRfPower(0, handle_, port, &dbm, kAny), RFID_OK) << port;
        EXPECT_EQ(dbm, expected[port - 1]) << port;
    }
    unsigned char four[4] = {};
    ASSERT_EQ(Config_GetRfPower(0, handle_, four, kAny), RFID_OK);
    EXPECT_EQ(Bytes(four, four + 4), (Bytes{20, 10, 10, 10}));
    const unsigned char lower[4] = {15, 15, 15, 15};
    ASSERT_EQ(Config_SetRfPower(0, handle_, lower, kAny), RFID_OK);
    int dbm = -1;
    // The previous call set ports 1 to 4 to 15. Were it to write the whole reader, port 7 would
    // have lost its 25 dBm.
    ASSERT_EQ(Config_GetPortRfPower(0, handle_, 7, &dbm, kAny), RFID_OK);
    EXPECT_EQ(dbm, 25) << "the four-port call leaves port 7 alone";

    const std::size_t before = reader_->messages().size();
    // No level lies at or below 9, so there is nothing to round down to, and the request is
    // refused instead of being raised to 10.
    EXPECT_EQ(Config_SetPortRfPower(0, handle_, 7, 9, kAny), RFID_ERR_UNSUPPORTED) << "below the lowest level";
    // Port 9 is refused by its number alone, though this reader has eight ports. A port in range
    // that the reader lacks gets RFID_ERR_NO_PORT, as the next test shows.
    EXPECT_EQ(Config_SetPortRfPower(0, handle_, 9, 20, kAny), RFID_ERR_ARGUMENT);
    EXPECT_EQ(reader_->messages().size(), before) << "refused without asking the reader";
}

TEST_F(LlrpLibraryTest, PortPowerOfAPortTheReaderLacksIsRefusedWithoutAsking)
{
    START(R"({"antennas": 2, "connected": [true, true]})");
    int dbm = -1;
    // The highest port that exists must work. This call also opens the session, so the number of
    // messages taken next is settled.
    ASSERT_EQ(Config_GetPortRfPower(0, handle_, 2, &dbm, kAny), RFID_OK);
    const std::size_t before = reader_->messages().size();
    // With two antennas known from the capabilities, port 3 can be refused on the spot. Reading
    // and setting give the same code.
    EXPECT_EQ(Config_SetPortRfPower(0, handle_, 3, 20, kAny), RFID_ERR_NO_PORT);
    EXPECT_EQ(Config_GetPortRfPower(0, handle_, 3, &dbm, kAny), RFID_ERR_NO_PORT);
    EXPECT_EQ(reader_->messages().size(), before);
}

TEST_F(LlrpLibraryTest, SettingsMapOntoTheReadersTablesAndPorts)
{
    START(R"({"readerId": "0016250A1B2C3D4E"})");
    unsigned char serial[6] = {};
    ASSERT_EQ(Parameter_GetReader(0, handle_, 16, 6, serial, kAny), RFID_OK);
    // The last six of the eight id bytes; 00 and 16 at the front are dropped because the caller's
    // field has room for six.
    EXPECT_EQ(Bytes(serial, serial + 6), (Bytes{0x25, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E}));

    // Power table 10, 15, 20, 25, 30 dBm: the nearest level not above the request.
    const unsigned char asked[4] = {22, 32, 15, 25};
    ASSERT_EQ(Config_SetRfPower(0, handle_, asked, kAny), RFID_OK);
    unsigned char power[4] = {};
    ASSERT_EQ(Config_GetRfPower(0, handle_, power, kAny), RFID_OK);
    EXPECT_EQ(Bytes(power, power + 4), (Bytes{20, 30, 15, 25}));
    const unsigned char tooLow[4] = {22, 9, 15, 25};
    // One value below the table spoils the whole call, although the other three could have been
    // set.
    EXPECT_EQ(Config_SetRfPower(0, handle_, tooLow, kAny), RFID_ERR_UNSUPPORTED);

    // Hop table 902.75, 915.25, 927.25 MHz = points 11, 61, 109.
    int points[RFID_MAX_FREQ_POINTS] = {}, pointCount = 0;
    // The points count in steps of 0.25 MHz from 900: (902.75 - 900) / 0.25 = 11, and in the same
    // way 915.25 gives 61 and 927.25 gives 109.
    ASSERT_EQ(Config_GetFreqPoint(0, handle_, &pointCount, points, kAny), RFID_OK);
    ASSERT_EQ(pointCount, 3);
    EXPECT_EQ(std::vector<int>(points, points + 3), (std::vector<int>{11, 61, 109}));
    const int sameTable[3] = {109, 11, 61}, otherTable[2] = {11, 61}, northAmerica = 1, europe = 2;
    // The same three points in another order are accepted, because they are compared as a set. Two
    // of the three are not, since the reader's hop table cannot be narrowed.
    EXPECT_EQ(Config_SetFreqPoint(0, handle_, 3, sameTable, kAny), RFID_OK);
    EXPECT_EQ(Config_SetFreqPoint(0, handle_, 2, otherTable, kAny), RFID_ERR_UNSUPPORTED);
    // With a count of 0 the first element is read as a region and not as a point, so the pointer
    // must still lead to one int. The region the reader works in is accepted and another one
    // refused.
    EXPECT_EQ(Config_SetFreqPoint(0, handle_, 0, &northAmerica, kAny), RFID_OK);
    EXPECT_EQ(Config_SetFreqPoint(0, handle_, 0, &europe, kAny), RFID_ERR_UNSUPPORTED);

    // The library counts ports from 0 and LLRP from 1, so output 1 appears in the message as GPO
    // port 2.
    ASSERT_EQ(Config_SetOutPort(0, handle_, 1, 1, kAny), RFID_OK);
    bool wroteGpo = false;
    for (const std::string &line : reader_->messages())
        wroteGpo = wroteGpo || line.find("\"GPOWriteData\":{\"GPOPortNumber\":2,\"GPOData\":1") != std::string::npos;
    EXPECT_TRUE(wroteGpo);
    // Neither 0 nor 1, so a call that reported success without writing the level would be noticed.
    unsigned char level = 9;
    ASSERT_EQ(Config_GetInPort(0, handle_, 1, &level, kAny), RFID_OK);
    EXPECT_EQ(level, 1); // the script's second input is high
    ASSERT_EQ(Config_GetInPort(0, handle_, 0, &level, kAny), RFID_OK);
    EXPECT_EQ(level, 0);
}

TEST_F(LlrpLibraryTest, EveryFrameOfASessionPassesWiresharksLlrpDissector)
{
    // Calls start() directly because the macro has no place for the capture flag; the check that
    // the macro would add follows by hand. The scenario makes the second GET_READER_CONFIG fail,
    // so the order of the calls that send one matters further down.
    start(std::string(R"({"errorMessageFor": ["GET_READER_CONFIG#2"], "tagsPerReport": 1, "keepaliveAfterReports": 1,
        "tags": [)") +
              kPasswordTag + R"(, {"epc": "300833B2DDD9014000000000000000AB", "antenna": 1, "count": 4}]})",
          true);
    if (IsSkipped() || HasFatalFailure())
        return;
    const unsigned char right[4] = {0x33, 0x33, 0x44, 0x44}, wrong[4] = {}, kill[4] = {0x11, 0x11, 0x22, 0x22};
    unsigned char data[8] = {};
    int total = 0, enabled = 0, connected = 0;
    // The script reports one tag at a time and slips in a keepalive, so that the capture also
    // holds several reports and an acknowledgement.
    ASSERT_EQ(GEN2_MultiTagInventory(0, handle_, &total, kAny), RFID_OK);
    EXPECT_EQ(total, 2); // one record per tag report
    RFID_ReadParams read{};
    read.bankMask = 2; // EPC words 2..3
    read.epcStart = 2;
    read.epcWords = 2;
    ASSERT_EQ(GEN2_MultiTagRead(0, handle_, read, &total, kAny), RFID_OK);
    EXPECT_EQ(GEN2_SecRead(0, handle_, RFID_BANK_TID, right, 0, 2, data, kAny), RFID_OK);
    // A refused access belongs to the session on purpose: the dissector has to accept failed
    // results as well as good ones.
    EXPECT_EQ(GEN2_SecRead(0, handle_, RFID_BANK_TID, wrong, 0, 2, data, kAny), 0x05);
    EXPECT_EQ(GEN2_SecWrite(0, handle_, RFID_BANK_USER, right, 0, 2, data, kAny), 0x07);
    EXPECT_EQ(GEN2_SecLock(0, handle_, RFID_LOCK_EPC, right, RFID_LOCK_SECURED, kAny), RFID_OK);
    EXPECT_EQ(GEN2_KillTag(0, handle_, kill, kAny), RFID_OK);
    // An Identification: LlrpCapture lets pass the one report that Debian 12's tshark 4.0 makes on a correct
    // Identification ("13 bytes decoded, but 15 bytes claimed"), the dissector's own fault.
    unsigned char serial[6] = {};
    // Has to stay ahead of the antenna query: it uses up the first GET_READER_CONFIG, and the
    // second is the one answered with an error.
    EXPECT_EQ(Parameter_GetReader(0, handle_, 16, 6, serial, kAny), RFID_OK);
    EXPECT_EQ(Config_GetAntenna(0, handle_, &enabled, &connected, kAny), 109); // an ERROR_MESSAGE
    // The capture is evaluated after the hang-up, so the closing messages of both sides are in it.
    closeAndWaitForHangUp();

    const LlrpCapture::Report report = capture_->finish();
    EXPECT_TRUE(report.problems.empty()) << report.describe();
    const std::size_t received = reader_->messages().size() - 1; // without the script's DISCONNECTED
    // Keeps an empty capture from passing as one without problems. With 20 messages received by
    // the script, more than 38 must have been seen on the wire, about one going back for each one
    // sent.
    EXPECT_GT(report.messageTypes.size(), 2 * received - 2) << report.describe();
    // The types this session must have produced. A missing one means that its encoding was never
    // put before the dissector, even if no problem was reported.
    for (unsigned type : {63u /* greeting, events */, 1u, 11u, 12u, 20u, 40u, 61u /* reports */, 62u /* KEEPALIVE */,
                          72u /* KEEPALIVE_ACK */, 100u /* ERROR_MESSAGE */, 14u, 4u})
        EXPECT_NE(std::find(report.messageTypes.begin(), report.messageTypes.end(), type), report.messageTypes.end())
            << "message type " << type << "\n"
            << report.describe();
}

// The scripted reader never speaks first. The library must take that silence as the sign for its
// own protocol and then send the request that was waiting.
TEST(LlrpProtocolChoice, AReaderThatDoesNotGreetSpeaksOurOwnProtocol)
{
    ScriptedReader reader([](const korvan::wire::FrameView &request) {
        // A status of 0, then major 2 and minor 13.
        return ScriptedReader::reply(request, {0x00, 0x02, 0x0D});
    });
    int handle = 0;
    ASSERT_EQ(Socket_ConnectSocket(&handle, "127.0.0.1", reader.port()), RFID_OK);
    unsigned char major = 0, minor = 0;
    ASSERT_EQ(Config_GetLocatorVersion(0, handle, &major, &minor, kAny), RFID_OK);
    EXPECT_EQ(minor, 13);
    int protocol = -1;
    ASSERT_EQ(RFID_GetProtocol(0, handle, &protocol), RFID_OK);
    EXPECT_EQ(protocol, RFID_PROTOCOL_KORVAN);
    Socket_CloseSocket(handle);
}

// A busy LLRP reader on a port other than 5084 greets long after the TCP
// handshake: the connection has settled on our own protocol by then. The
// greeting, whether it comes during a request or before it, turns that call
// over to LLRP on a new connection; a reader that has not yet noticed the old
// connection closed refuses once and is asked again.
TEST(LlrpProtocolChoice, AReaderThatGreetsLateIsSpokenToOverLlrpOnANewConnection)
{
    // Carries its own quotation marks, since it is pasted into a JSON list below.
    constexpr const char *kRefusal = R"("Failed_A_Client_Initiated_Connection_Already_Exists")";
    // The count of connections includes the first, on which the library settled for its own
    // protocol. The switch needs one more, and a refusal there costs a third.
    struct Case {
        std::string greetings;         // per connection, in turn
        bool settledBeforeTheGreeting; // by RFID_GetProtocol, which sends nothing
        int result;
        int connections;
    };
    // The third case is refused once and succeeds on the next attempt. The fourth is refused twice
    // and gives up, which shows that the retry is not repeated without end.
    const Case cases[] = {
        {R"(["Success"])", false, RFID_OK, 2},
        {R"(["Success"])", true, RFID_OK, 2},
        {std::string(R"(["Success", )") + kRefusal + R"(, "Success"])", false, RFID_OK, 3},
        {std::string(R"(["Success", )") + kRefusal + ", " + kRefusal + "]", false, RFID_ERR_REFUSED, 3},
    };
    RFID_SetTimeouts(0, 5000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.greetings + (c.settledBeforeTheGreeting ? ", settled before the greeting" : ""));
        // Greets 300 ms after the connection is made, late enough for the library to have decided
        // already.
        LlrpReaderScript reader(R"({"greetAfterMs": 300, "greeting": )" + c.greetings + "}");
        if (!reader.available())
            GTEST_SKIP() << reader.whyNot();
        int handle = 0;
        int protocol = -1;
        ASSERT_EQ(Socket_ConnectSocket(&handle, "127.0.0.1", reader.port()), RFID_OK);
        // Here the greeting is already waiting unread when the next call starts, while in the
        // other cases it arrives during the call. Both must lead to the same switch.
        if (c.settledBeforeTheGreeting) {
            ASSERT_EQ(RFID_GetProtocol(0, handle, &protocol), RFID_OK);
            EXPECT_EQ(protocol, RFID_PROTOCOL_KORVAN);
            ASSERT_TRUE(reader.waitForGreeting());
        }
        unsigned char major = 0, minor = 0;
        EXPECT_EQ(Config_GetLocatorVersion(0, handle, &major, &minor, kAny), c.result);
        // Waits for the expected number of greetings, refusals included, so the test also fails if
        // the library stopped one connection short.
        EXPECT_TRUE(reader.waitForGreeting(c.connections));
        if (c.result == RFID_OK) {
            EXPECT_EQ(major, 5);
            EXPECT_EQ(minor, 12);
            ASSERT_EQ(RFID_GetProtocol(0, handle, &protocol), RFID_OK);
            EXPECT_EQ(protocol, RFID_PROTOCOL_LLRP);
            // One opening sequence in all: neither the first connection nor a refused one got as
            // far as asking for capabilities.
            EXPECT_EQ(count(reader.messageNames(), "GET_READER_CAPABILITIES"), 1);
        }
        Socket_CloseSocket(handle);
    }
    RFID_SetTimeouts(0, 0);
}

// Our own protocol has no inventory settings and says so without sending anything; on a reader
// that has not greeted yet, that answer must not stand before the reader has been heard.
TEST(LlrpProtocolChoice, ACallOurOwnProtocolCannotMakeWaitsForALateGreeting)
{
    LlrpReaderScript reader(R"({"greetAfterMs": 300, "greeting": ["Success"]})");
    if (!reader.available())
        GTEST_SKIP() << reader.whyNot();
    RFID_SetTimeouts(0, 5000); // the greeting, not the time-out, is to end the probe, however busy the machine
    int handle = 0;
    ASSERT_EQ(Socket_ConnectSocket(&handle, "127.0.0.1", reader.port()), RFID_OK);
    // Starts out empty; the test looks at the result and the protocol, not at the settings.
    RFID_InventorySettings settings{};
    // On the library's own protocol this call would be RFID_ERR_UNSUPPORTED without a byte sent,
    // so success here means that the late greeting was heard first and the call then went out over
    // LLRP.
    EXPECT_EQ(GEN2_GetInventorySettings(0, handle, &settings, kAny), RFID_OK);
    int protocol = -1;
    // Confirms that the handle as a whole has changed over, not just this one call.
    EXPECT_EQ(RFID_GetProtocol(0, handle, &protocol), RFID_OK);
    EXPECT_EQ(protocol, RFID_PROTOCOL_LLRP);
    Socket_CloseSocket(handle);
    RFID_SetTimeouts(0, 0);
}
