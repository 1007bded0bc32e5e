// The protocol library against the virtual reader, through every call, over
// loopback TCP and over the reader's pseudo-terminal; then the reader's fault
// injection over TCP, and calls on two connections from two threads at once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "reader/RFID_StandardProtocol.h"
#include "support/ScratchDir.h"
#include "support/SimLink.h"
#include "support/SimProcess.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr int kAny = RFID_ANY_READER;
// Statuses the tests expect when the reader turns a command down. Trouble such as a time-out comes
// back as an RFID_ERR_ value instead.
constexpr int kWrongPassword = 0x05;
constexpr int kNoTag = 0x04;
constexpr int kKillFailed = 0x08;
constexpr int kReadOnly = 0x09;
constexpr int kMemoryOverrun = 0x06;
constexpr int kBadArgument = 0x03;
constexpr int kCommandFailed = 0x0F;

// Two tags: an open one seen on every antenna, and one with passwords seen on ports 1 and 3.
const Bytes kOpenEpc = {0xE2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
// Has to stay equal to the epc column of the second row of kTagFile, because selecting the tag and
// recognising it both compare these bytes.
const Bytes kGuardedEpc = {0x30, 0x08, 0x33, 0xB2, 0xDD, 0xD9, 0x01, 0x40, 0x00, 0x00, 0x00, 0x02};
const unsigned char kZeroPassword[4] = {0, 0, 0, 0};
const unsigned char kAccessPassword[4] = {0x11, 0x22, 0x33, 0x44};
const unsigned char kKillPassword[4] = {0x55, 0x66, 0x77, 0x88};
// Two bytes make a word, so the guarded tag has four USER words, AAAA to DDDD, and each word's
// digits show where it came from. The open tag's empty password fields act as password 0.
const char *const kTagFile = "epc,tid,user,access_password,kill_password,antennas\n"
                             "E20000000000000000000001,E2801100200000000001,00001111222233334444555566667777,,,\n"
                             "300833B2DDD9014000000002,E2801100200000000002,AAAABBBBCCCCDDDD,11223344,55667788,1|3\n";

struct Fetched {
    int result = -1;
    std::vector<RFID_TagRecord> records;
};

// Fetches every record the last multi-tag command left, as the tag page does.
Fetched fetchAll(int serial, int socket, int total)
{
    Fetched fetched;
    // Sized for the largest batch one fetch can return; a larger total takes several rounds of the
    // loop.
    std::vector<unsigned char> buffer(RFID_MAX_RECORDS_PER_FETCH * RFID_TAG_RECORD_SIZE);
    while (static_cast<int>(fetched.records.size()) < total) {
        int count = 0;
        fetched.result = BufferM_GetTagData(serial, socket, &count, buffer.data(), kAny);
        // An empty batch before the total is reached would otherwise loop for ever. The result is
        // then 0 with too few records, which is why callers check the number of records too.
        if (fetched.result != 0 || count == 0)
            return fetched;
        for (int i = 0; i < count; ++i) {
            RFID_TagRecord record;
            // Copied rather than cast, since a slot in a byte buffer need not be aligned for the
            // struct. The step is RFID_TAG_RECORD_SIZE, so the struct must not be larger than
            // that.
            std::memcpy(&record, buffer.data() + static_cast<std::size_t>(i) * RFID_TAG_RECORD_SIZE, sizeof record);
            fetched.records.push_back(record);
        }
    }
    fetched.result = 0;
    return fetched;
}

// The caller chooses the size, 12 for both tags here; the record's own length is not consulted.
Bytes identityOf(const RFID_TagRecord &record, std::size_t size) { return Bytes(record.data, record.data + size); }

// Gives each test a virtual reader process of its own, so locks, kills and settings made by one
// test do not reach the next.
class EndToEnd : public ::testing::TestWithParam<SimTransport> {
protected:
    void SetUp() override
    {
        std::ofstream(scratch_.file("tags.csv")) << kTagFile;
        // A repeat chance of 0 makes tag counts exact. The serial number and the firmware version
        // are read back by the identity test, and the short reboot keeps the reset test quick.
        std::vector<std::string> args = {"--tags",          scratch_.file("tags.csv"),
                                         "--repeat-chance", "0",
                                         "--serial-number", "001A2B3C4D5E",
                                         "--firmware",      "2.13",
                                         "--reboot-ms",     "200"};
        if (GetParam() == SimTransport::Pty) {
            args.push_back("--pty");
            args.push_back(scratch_.file("ttyKorvan"));
        }
        sim_ = std::make_unique<SimProcess>(args);
        // A fatal failure in SetUp keeps the test body from running, so no test calls the library
        // with handles that were never opened.
        ASSERT_TRUE(sim_->ready()) << sim_->output();
        link_ = std::make_unique<SimLink>(*sim_, GetParam());
        ASSERT_TRUE(link_->open());
        // Copies of the handles from this first opening. A test that reopens the link has to ask
        // link_ again.
        serial_ = link_->serial();
        socket_ = link_->socket();
    }

    void selectGuardedTag()
    {
        // Start and length are in words: the EPC follows the CRC and PC words of its bank, so it
        // starts at word 2, and 6 words are the 12 bytes of kGuardedEpc.
        ASSERT_EQ(GEN2_SecSelectConfig(serial_, socket_, 1, RFID_BANK_EPC, 2, 6, kGuardedEpc.data(), kAny), 0);
    }

    // Members are destroyed in reverse order: the link goes before the process it refers to, and
    // the scratch directory with the tag file goes last.
    ScratchDir scratch_;
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<SimLink> link_;
    int serial_ = 0;
    int socket_ = 0;
};

} // namespace

TEST_P(EndToEnd, IdentityAndParameterMemory)
{
    unsigned char major = 0, minor = 0;
    ASSERT_EQ(Config_GetLocatorVersion(serial_, socket_, &major, &minor, kAny), 0);
    // The text 2.13 arrives as two plain numbers, 2 and 13.
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 13);
    EXPECT_EQ(Config_GetLocatorVersion(serial_, socket_, &major, &minor, 0), 0) << "the reader's own address";

    unsigned char bytes[6] = {};
    ASSERT_EQ(Parameter_GetReader(serial_, socket_, 16, 6, bytes, kAny), 0);
    EXPECT_EQ(Bytes(bytes, bytes + 6), (Bytes{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
    EXPECT_EQ(Parameter_GetReader(serial_, socket_, 176, 6, bytes, kAny), 0);
    EXPECT_EQ(Parameter_SetReader(serial_, socket_, 16, 6, bytes, kAny), kReadOnly);
    // Address 180 is among the six bytes just read from 176, so a write that starts in the middle
    // of them is refused as well.
    EXPECT_EQ(Parameter_SetReader(serial_, socket_, 180, 1, bytes, kAny), kReadOnly);

    const unsigned char ledAndBuzzer = 3;
    ASSERT_EQ(Parameter_SetReader(serial_, socket_, 27, 1, &ledAndBuzzer, kAny), 0);
    unsigned char back = 0;
    ASSERT_EQ(Parameter_GetReader(serial_, socket_, 27, 1, &back, kAny), 0);
    EXPECT_EQ(back, 3);
    // Ten bytes from 65530 would end at 65539, beyond 65535, the largest 16-bit address.
    EXPECT_EQ(Parameter_GetReader(serial_, socket_, 65530, 10, bytes, kAny), kMemoryOverrun);
}

TEST_P(EndToEnd, RadioAndInterfaceSettings)
{
    // Four different values show that each comes back in its own place. 32 is accepted and 33 is
    // not, and below a single 33 among zeros is enough to refuse the whole set.
    const unsigned char power[4] = {10, 20, 30, 32};
    ASSERT_EQ(Config_SetRfPower(serial_, socket_, power, kAny), 0);
    unsigned char powerBack[4] = {};
    ASSERT_EQ(Config_GetRfPower(serial_, socket_, powerBack, kAny), 0);
    EXPECT_EQ(Bytes(powerBack, powerBack + 4), Bytes(power, power + 4));
    const unsigned char tooStrong[4] = {33, 0, 0, 0};
    EXPECT_EQ(Config_SetRfPower(serial_, socket_, tooStrong, kAny), kBadArgument);

    // A bit mask with one bit per antenna: 0x5 sets bits 0 and 2, while 0x10 sets bit 4, a fifth
    // antenna on a reader with four.
    ASSERT_EQ(Config_SetAntenna(serial_, socket_, 0x5, kAny), 0);
    int enabled = 0, status = 0;
    ASSERT_EQ(Config_GetAntenna(serial_, socket_, &enabled, &status, kAny), 0);
    EXPECT_EQ(enabled, 0x5);
    EXPECT_EQ(Config_SetAntenna(serial_, socket_, 0x10, kAny), kBadArgument);

    // With a count of 0 the first element carries a value of its own: the 2 set here comes back in
    // points[0] although the count read is 0.
    int points[RFID_MAX_FREQ_POINTS] = {2};
    int count = -1;
    ASSERT_EQ(Config_SetFreqPoint(serial_, socket_, 0, points, kAny), 0);
    ASSERT_EQ(Config_GetFreqPoint(serial_, socket_, &count, points, kAny), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(points[0], 2);
    // 0 and 123 are the ends of the accepted range; 124 is refused below.
    int chosen[RFID_MAX_FREQ_POINTS] = {0, 60, 123};
    ASSERT_EQ(Config_SetFreqPoint(serial_, socket_, 3, chosen, kAny), 0);
    int back[RFID_MAX_FREQ_POINTS] = {};
    ASSERT_EQ(Config_GetFreqPoint(serial_, socket_, &count, back, kAny), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<int>(back, back + 3), (std::vector<int>{0, 60, 123}));
    int beyond[RFID_MAX_FREQ_POINTS] = {124};
    EXPECT_EQ(Config_SetFreqPoint(serial_, socket_, 1, beyond, kAny), kBadArgument);

    unsigned char mode = 0;
    ASSERT_EQ(Config_SetSingleFastTagMode(serial_, socket_, 1, kAny), 0);
    ASSERT_EQ(Config_GetSingleFastTagMode(serial_, socket_, &mode, kAny), 0);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(Config_SetTestMode(serial_, socket_, 1, kAny), 0);

    EXPECT_EQ(Config_SetOutPort(serial_, socket_, 2, 1, kAny), 0);
    // Starts outside 0 and 1, so a call that reports success without writing the level fails the
    // check.
    unsigned char level = 9;
    EXPECT_EQ(Config_GetInPort(serial_, socket_, 0, &level, kAny), 0);
    EXPECT_LE(level, 1);

    const unsigned char ip[4] = {192, 168, 1, 200}, mask[4] = {255, 255, 255, 0}, gateway[4] = {192, 168, 1, 1},
                        port[2] = {0x00, 0x64};
    ASSERT_EQ(Config_SetIntrnetAccess(serial_, socket_, ip, mask, gateway, port, kAny), 0);
    unsigned char ipBack[4] = {}, maskBack[4] = {}, gatewayBack[4] = {}, portBack[2] = {};
    ASSERT_EQ(Config_GetIntrnetAccess(serial_, socket_, ipBack, maskBack, gatewayBack, portBack, kAny), 0);
    EXPECT_EQ(Bytes(ipBack, ipBack + 4), Bytes(ip, ip + 4));
    EXPECT_EQ(Bytes(maskBack, maskBack + 4), Bytes(mask, mask + 4));
    EXPECT_EQ(Bytes(gatewayBack, gatewayBack + 4), Bytes(gateway, gateway + 4));
    EXPECT_EQ(Bytes(portBack, portBack + 2), Bytes(port, port + 2));
}

TEST_P(EndToEnd, InventoryFetchAndClear)
{
    int total = 0;
    ASSERT_EQ(GEN2_MultiTagInventory(serial_, socket_, &total, kAny), 0);
    ASSERT_EQ(total, 2) << "every tag once per round without repeats";
    const Fetched fetched = fetchAll(serial_, socket_, total);
    ASSERT_EQ(fetched.result, 0);
    ASSERT_EQ(fetched.records.size(), 2u);
    // With exactly two records fetched, equality with the two expected EPCs also rules out one tag
    // being reported twice.
    std::set<Bytes> seen;
    for (const RFID_TagRecord &record : fetched.records) {
        // An inventory record is the 12 EPC bytes followed by one antenna byte, so the antenna is
        // at data[12] and counts from 1.
        ASSERT_EQ(record.length, 13);
        const Bytes identity = identityOf(record, 12);
        seen.insert(identity);
        const int antenna = record.data[12];
        EXPECT_GE(antenna, 1);
        EXPECT_LE(antenna, 4);
        if (identity == kGuardedEpc) {
            EXPECT_TRUE(antenna == 1 || antenna == 3) << antenna;
        }
        EXPECT_LT(record.rssi, 0) << "RSSI in dBm";
    }
    EXPECT_EQ(seen, (std::set<Bytes>{kOpenEpc, kGuardedEpc}));

    ASSERT_EQ(BufferM_ClearBuffer(serial_, socket_, kAny), 0);
    std::vector<unsigned char> buffer(RFID_MAX_RECORDS_PER_FETCH * RFID_TAG_RECORD_SIZE);
    // Starts at -1 so that the 0 must come from the call. Fetching from an empty buffer succeeds
    // with no records, the case that ends fetchAll early.
    int count = -1;
    ASSERT_EQ(BufferM_GetTagData(serial_, socket_, &count, buffer.data(), kAny), 0);
    EXPECT_EQ(count, 0);
}

TEST_P(EndToEnd, MultiTagReadAndWrite)
{
    // Multi-tag commands use the access password 0: the guarded tag is passed by.
    RFID_WriteParams write{RFID_BANK_USER, 0, 1, {0xAB, 0xCD}};
    int total = 0;
    ASSERT_EQ(GEN2_MultiTagWrite(serial_, socket_, write, &total, kAny), 0);
    ASSERT_EQ(total, 1);
    const Fetched written = fetchAll(serial_, socket_, total);
    ASSERT_EQ(written.records.size(), 1u);
    // A write record holds the EPC alone, without the antenna byte an inventory adds.
    EXPECT_EQ(written.records[0].length, 12);
    EXPECT_EQ(identityOf(written.records[0], 12), kOpenEpc);

    // 4 and 8 pick the TID and USER banks, and the last two pairs ask each for 2 words from word
    // 0. The record is therefore 12 EPC bytes, then 4 of TID, then 4 of USER.
    RFID_ReadParams read{4 | 8, 0, 0, 0, 0, 0, 2, 0, 2};
    ASSERT_EQ(GEN2_MultiTagRead(serial_, socket_, read, &total, kAny), 0);
    ASSERT_EQ(total, 1);
    const Fetched fetched = fetchAll(serial_, socket_, total);
    ASSERT_EQ(fetched.records.size(), 1u);
    const RFID_TagRecord &record = fetched.records[0];
    EXPECT_EQ(record.length, 12 + 4 + 4);
    EXPECT_EQ(identityOf(record, 12), kOpenEpc);
    EXPECT_EQ(Bytes(record.data + 12, record.data + 16), (Bytes{0xE2, 0x80, 0x11, 0x00})) << "TID words 0-1";
    // ABCD is the word written above and 1111 is still the tag file's, so the write changed one
    // word and no more.
    EXPECT_EQ(Bytes(record.data + 16, record.data + 20), (Bytes{0xAB, 0xCD, 0x11, 0x11})) << "USER words 0-1";
}

TEST_P(EndToEnd, SingleTagAccessFollowsPasswordsAndLocks)
{
    selectGuardedTag();
    unsigned char data[RFID_SINGLE_TAG_BUFFER] = {};
    EXPECT_EQ(GEN2_SecRead(serial_, socket_, RFID_BANK_USER, kZeroPassword, 0, 2, data, kAny), kWrongPassword);
    ASSERT_EQ(GEN2_SecRead(serial_, socket_, RFID_BANK_RESERVED, kAccessPassword, 0, 4, data, kAny), 0);
    // The reserved bank holds the kill password in words 0 and 1 and the access password in words
    // 2 and 3.
    EXPECT_EQ(Bytes(data, data + 8), (Bytes{0x55, 0x66, 0x77, 0x88, 0x11, 0x22, 0x33, 0x44}));
    ASSERT_EQ(GEN2_SecRead(serial_, socket_, RFID_BANK_EPC, kAccessPassword, 2, 6, data, kAny), 0);
    EXPECT_EQ(Bytes(data, data + 12), kGuardedEpc);
    // Words 3 and 4 are asked for, but the tag's USER bank ends at word 3.
    EXPECT_EQ(GEN2_SecRead(serial_, socket_, RFID_BANK_USER, kAccessPassword, 3, 2, data, kAny), kMemoryOverrun);

    const unsigned char words[4] = {0x01, 0x02, 0x03, 0x04};
    ASSERT_EQ(GEN2_SecWrite(serial_, socket_, RFID_BANK_USER, kAccessPassword, 1, 2, words, kAny), 0);
    ASSERT_EQ(GEN2_SecRead(serial_, socket_, RFID_BANK_USER, kAccessPassword, 0, 4, data, kAny), 0);
    // Two words written from word 1 replace BBBB and CCCC; AAAA and DDDD on either side must
    // survive.
    EXPECT_EQ(Bytes(data, data + 8), (Bytes{0xAA, 0xAA, 0x01, 0x02, 0x03, 0x04, 0xDD, 0xDD}));
    // A word count of 0 is accepted as a request; only the result is checked, not the data.
    ASSERT_EQ(GEN2_SecRead(serial_, socket_, RFID_BANK_USER, kAccessPassword, 0, 0, data, kAny), 0);

    // Password-locked memory is written with the right access password only; a permanent lock never changes.
    ASSERT_EQ(GEN2_SecLock(serial_, socket_, RFID_LOCK_USER, kAccessPassword, RFID_LOCK_SECURED, kAny), 0);
    // Has to come before the permanent lock, after which no write to this bank can succeed.
    EXPECT_EQ(GEN2_SecWrite(serial_, socket_, RFID_BANK_USER, kAccessPassword, 0, 1, words, kAny), 0);
    ASSERT_EQ(GEN2_SecLock(serial_, socket_, RFID_LOCK_USER, kAccessPassword, RFID_LOCK_FOREVER, kAny), 0);
    // Only the failure matters here, not which status reports it.
    EXPECT_NE(GEN2_SecLock(serial_, socket_, RFID_LOCK_USER, kAccessPassword, RFID_LOCK_UNLOCK, kAny), 0);
    EXPECT_NE(GEN2_SecWrite(serial_, socket_, RFID_BANK_USER, kAccessPassword, 0, 1, words, kAny), 0);
}

TEST_P(EndToEnd, KillNeedsTheRightNonZeroPassword)
{
    selectGuardedTag();
    // The wrong password is tried first, and the successful kill after it shows that the refused
    // try left the tag alive.
    EXPECT_EQ(GEN2_KillTag(serial_, socket_, kAccessPassword, kAny), kWrongPassword);
    ASSERT_EQ(GEN2_KillTag(serial_, socket_, kKillPassword, kAny), 0);
    unsigned char data[RFID_SINGLE_TAG_BUFFER] = {};
    // The selection still names the killed tag, so the open tag does not answer in its place.
    EXPECT_EQ(GEN2_SecRead(serial_, socket_, RFID_BANK_TID, kAccessPassword, 0, 2, data, kAny), kNoTag);

    // A selection of length 0 with no mask lifts the filter. Without this the next kill would
    // still look for the dead tag and never reach the open one.
    ASSERT_EQ(GEN2_SecSelectConfig(serial_, socket_, 0, 0, 0, 0, nullptr, kAny), 0);
    EXPECT_EQ(GEN2_KillTag(serial_, socket_, kZeroPassword, kAny), kKillFailed) << "the open tag's kill password is 0";
    int total = 0;
    ASSERT_EQ(GEN2_MultiTagInventory(serial_, socket_, &total, kAny), 0);
    EXPECT_EQ(total, 1) << "a killed tag never answers again";
}

TEST_P(EndToEnd, ResetAnswersThenTheReaderRestartsWithItsSettings)
{
    const unsigned char power[4] = {5, 6, 7, 8};
    ASSERT_EQ(Config_SetRfPower(serial_, socket_, power, kAny), 0);
    // The 0 means the reader answered the reset before going down, so the command itself does not
    // fail for want of a reply.
    ASSERT_EQ(Config_ResetReader(serial_, socket_, kAny), 0);
    // The old connection is not used after the restart. The 10 s are an upper limit, far above the
    // 200 ms reboot set in SetUp.
    ASSERT_TRUE(link_->openWithin(std::chrono::seconds(10)));
    unsigned char back[4] = {};
    // The handles come from link_ because serial_ and socket_ still hold those from before the
    // reset.
    ASSERT_EQ(Config_GetRfPower(link_->serial(), link_->socket(), back, kAny), 0);
    EXPECT_EQ(Bytes(back, back + 4), Bytes(power, power + 4));
}

// Runs each EndToEnd test once per transport, and the lambda ends the test names in Tcp or Pty so
// that a failure shows which link it was on.
INSTANTIATE_TEST_SUITE_P(Transports, EndToEnd, ::testing::Values(SimTransport::Tcp, SimTransport::Pty),
                         [](const auto &info) { return info.param == SimTransport::Tcp ? "Tcp" : "Pty"; });

// ---- fault injection, over TCP ----

namespace {

// A reader started with fault options, and a TCP connection to it.
class Faults : public ::testing::Test {
protected:
    // The time-outs belong to the library, not to a handle, so a value left behind would change
    // the tests that follow. This also runs after a failed test.
    void TearDown() override { RFID_SetTimeouts(0, 0); }

    // A fatal assertion in here returns from start() only, so tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void start(std::vector<std::string> args)
    {
        sim_ = std::make_unique<SimProcess>(std::move(args));
        ASSERT_TRUE(sim_->ready()) << sim_->output();
        link_ = std::make_unique<SimLink>(*sim_, SimTransport::Tcp);
        ASSERT_TRUE(link_->open());
    }
    // Asks the link on each call, so a test that reopens it goes on with the new handle.
    int socket() const { return link_->socket(); }

    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<SimLink> link_;
};

} // namespace

TEST_F(Faults, ReplyLaterThanTheTimeoutMarksTheConnectionNotAnswering)
{
    ASSERT_NO_FATAL_FAILURE(start({"--delay-ms", "400"}));
    // The second value is the wait for a reply in milliseconds: 100 is shorter than the reader's
    // delay of 400, so the first call must time out.
    ASSERT_EQ(RFID_SetTimeouts(0, 100), 0);
    unsigned char mode = 0;
    EXPECT_EQ(Config_GetSingleFastTagMode(0, socket(), &mode, kAny), RFID_ERR_TIMEOUT);
    // Now 2000 ms would be ample for the 400 ms reply, so the failure that follows comes from the
    // mark on the connection and not from another wait.
    ASSERT_EQ(RFID_SetTimeouts(0, 2000), 0);
    unsigned char major = 0, minor = 0;
    EXPECT_EQ(Config_GetLocatorVersion(0, socket(), &major, &minor, kAny), RFID_ERR_NOT_ANSWERING);
    // A new connection starts without the mark, so there is no need to wait for a probe to be due.
    ASSERT_TRUE(link_->openWithin(std::chrono::seconds(5)));
    EXPECT_EQ(Config_GetLocatorVersion(0, socket(), &major, &minor, kAny), 0)
        << "a reply within the time-out, however slow, is taken";
    EXPECT_EQ(major, 2);
}

TEST_F(Faults, DroppedConnectionFailsUntilReconnected)
{
    ASSERT_NO_FATAL_FAILURE(start({"--drop-after", "3"}));
    ASSERT_EQ(RFID_SetTimeouts(0, 3000), 0);
    unsigned char mode = 0;
    EXPECT_EQ(Config_GetSingleFastTagMode(0, socket(), &mode, kAny), 0);
    EXPECT_EQ(Config_GetSingleFastTagMode(0, socket(), &mode, kAny), 0);
    // Which error reports the drop is left open; the test asks only that the call fails.
    EXPECT_NE(Config_GetSingleFastTagMode(0, socket(), &mode, kAny), 0) << "the third frame drops it";
    EXPECT_NE(Config_GetSingleFastTagMode(0, socket(), &mode, kAny), 0) << "and it stays dropped";
    ASSERT_TRUE(link_->openWithin(std::chrono::seconds(5)));
    EXPECT_EQ(Config_GetSingleFastTagMode(0, socket(), &mode, kAny), 0);
}

TEST_F(Faults, CorruptedReplyTimesOutAndMarksTheConnectionNotAnswering)
{
    ASSERT_NO_FATAL_FAILURE(start({"--corrupt-every", "2"}));
    ASSERT_EQ(RFID_SetTimeouts(0, 1000), 0);
    std::vector<int> results;
    for (int i = 0; i < 3; ++i) {
        unsigned char mode = 0;
        results.push_back(Config_GetSingleFastTagMode(0, socket(), &mode, kAny));
    }
    // The first reply is intact. The second is damaged and counts as none, so the call waits out
    // its 1000 ms, and the third is refused because of that time-out.
    EXPECT_EQ(results, (std::vector<int>{0, RFID_ERR_TIMEOUT, RFID_ERR_NOT_ANSWERING}));
}

TEST_F(Faults, AFailingCommandFailsAloneWithTheReadersStatus)
{
    ASSERT_NO_FATAL_FAILURE(start({"--fail-command", "Config_GetRfPower"}));
    unsigned char power[4] = {};
    EXPECT_EQ(Config_GetRfPower(0, socket(), power, kAny), kCommandFailed);
    // Shows that the fault is tied to one command and that an error status leaves the connection
    // usable.
    EXPECT_EQ(Config_SetRfPower(0, socket(), power, kAny), 0);
}

TEST_F(Faults, ASecondClientIsRefusedAndTheFirstKeepsItsConnection)
{
    ASSERT_NO_FATAL_FAILURE(start({}));
    int second = 0;
    unsigned char mode = 0;
    // The refusal may show at either of two points: the connect fails, or it succeeds and the
    // first call on it reports the refusal. Both pass.
    if (Socket_ConnectSocket(&second, "127.0.0.1", sim_->tcpPort()) == 0) {
        EXPECT_EQ(Config_GetSingleFastTagMode(0, second, &mode, kAny), RFID_ERR_REFUSED);
        Socket_CloseSocket(second);
    }
    EXPECT_EQ(Config_GetSingleFastTagMode(0, socket(), &mode, kAny), 0);
}

// The threading rule of RFID_StandardProtocol.h: two threads, each with a
// connection to a reader of its own, call at once, each also opening and
// closing a refused second connection now and then, while a third thread
// changes the time-outs. Each thread must get only its own reader's answers.
TEST(Threads, CallsOnDifferentHandlesRunAtOnce)
{
    // The minor versions, 13 and 21, are what tells one reader's answers from the other's.
    SimProcess first({"--firmware", "2.13"});
    SimProcess second({"--firmware", "3.21"});
    ASSERT_TRUE(first.ready()) << first.output();
    ASSERT_TRUE(second.ready()) << second.output();

    // Each session thread writes to an Outcome of its own, and the test reads them only after
    // joining, so plain ints are enough.
    struct Outcome {
        int failures = 0;
        int foreignAnswers = 0;
    };
    const auto session = [](int port, unsigned char ownMinor, Outcome &outcome) {
        int socket = 0;
        if (Socket_ConnectSocket(&socket, "127.0.0.1", port) != RFID_OK) {
            ++outcome.failures;
            return;
        }
        for (int call = 0; call < 300; ++call) {
            unsigned char major = 0, minor = 0;
            // A failed call leaves no version to compare, so it counts as a failure and never as a
            // foreign answer.
            if (Config_GetLocatorVersion(0, socket, &major, &minor, kAny) != RFID_OK)
                ++outcome.failures;
            else if (minor != ownMinor)
                ++outcome.foreignAnswers;
            int refused = 0;
            // True for calls 0, 10 and so on to 290, which makes 30 tries per thread. Their result
            // is not counted, since the reader may refuse them at the connect; a handle that did
            // open is closed.
            if (call % 10 == 0 && Socket_ConnectSocket(&refused, "127.0.0.1", port) == RFID_OK)
                Socket_CloseSocket(refused);
        }
        if (Socket_CloseSocket(socket) != RFID_OK)
            ++outcome.failures;
    };

    std::atomic<bool> done = false;
    std::thread timeouts([&] {
        for (int round = 0; !done; ++round) {
            // Even rounds set 2500 and 3000 ms and odd rounds set 0 and 0, so the values keep
            // changing while calls are under way.
            RFID_SetTimeouts(round % 2 == 0 ? 2500 : 0, round % 2 == 0 ? 3000 : 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    Outcome firstOutcome, secondOutcome;
    // std::thread copies its arguments, so std::ref is needed for the session to write into this
    // function's Outcome.
    std::thread firstThread(session, first.tcpPort(), 13, std::ref(firstOutcome));
    std::thread secondThread(session, second.tcpPort(), 21, std::ref(secondOutcome));
    firstThread.join();
    secondThread.join();
    // Set only once both sessions have ended, so the time-outs keep changing for as long as calls
    // are made.
    done = true;
    timeouts.join();
    // Comes after the join, because the thread's last round may have left 2500 and 3000 set and
    // would otherwise be able to overwrite this.
    RFID_SetTimeouts(0, 0);

    for (const Outcome *outcome : {&firstOutcome, &secondOutcome}) {
        EXPECT_EQ(outcome->failures, 0);
        EXPECT_EQ(outcome->foreignAnswers, 0);
    }
}
