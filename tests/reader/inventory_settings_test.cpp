// The Gen2 inventory settings through the library's calls over LLRP: against
// the virtual reader, which singulates as they say (sessions, targets,
// Selects), and against the reader played by llrpjs, whose log shows the
// C1G2InventoryCommand the library sends; refusals; our own protocol has none.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "reader/RFID_StandardProtocol.h"
#include "support/LlrpCapture.h"
#include "support/LlrpReaderScript.h"
#include "support/ScratchDir.h"
#include "support/SimProcess.h"

namespace {

// Sets inventory settings through the public calls and judges them mostly by their effect: which
// tags the next inventory reports, or which command reaches the reader. The fixture starts a
// virtual reader with three known tags for each test and opens it over LLRP, so stored settings
// and the tags' session flags start afresh. Within a test the order of steps matters, because an
// inventory moves tags between states A and B and the next step builds on that. Refusals are
// followed by reading the settings back, to show that a refused call changed nothing.
constexpr int kAny = RFID_ANY_READER;

// Three tags; the first and the last have EPCs that start with 3034.
const char *const kTagFile = "epc,tid,user,access_password,kill_password,antennas\n"
                             "303400000000000000000001,,,,,\n"
                             "E20000000000000000000002,,,,,\n"
                             "303400000000000000000003,,,,,\n";
using Tags = std::vector<int>; // the last EPC byte of each tag read
// Listed in ascending order because inventory() sorts what it read before the comparison.
const Tags kAll{1, 2, 3}, kNone{};

// Everything not named here stays zero: no population given and no filters. With session 0 and
// RFID_TARGET_AB the result equals what a newly opened connection holds, which one of the tests
// checks.
RFID_InventorySettings settings(int session, int target)
{
    RFID_InventorySettings s{};
    s.session = session;
    s.target = target;
    s.rfMode = RFID_READER_RF_MODE;
    return s;
}

// Builds a Select on the EPC bank from whole bytes. The caller must keep `bits` within the size of
// the mask, since the copy does not check it; the mask bytes after them stay zero.
RFID_SelectFilter epcFilter(std::vector<unsigned char> bits, int action, int bitPointer = 32)
{
    RFID_SelectFilter filter{};
    filter.bank = RFID_BANK_EPC;
    filter.bitPointer = bitPointer; // the EPC follows the CRC and the PC words
    // Always a multiple of eight: {0x30, 0x34} gives 16 bits, compared from bit 32 on.
    filter.bitCount = static_cast<int>(8 * bits.size());
    filter.action = action;
    std::copy(bits.begin(), bits.end(), filter.mask);
    return filter;
}

// Compares raw bytes, including filters beyond filterCount and mask bytes beyond bitCount. Both
// records must therefore start out zeroed, as settings() and the `{}` initialisers see to.
bool sameSettings(const RFID_InventorySettings &a, const RFID_InventorySettings &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The scratch directory is declared before the simulator, so it is destroyed after it and the tag
// file outlives the process object that was given its path.
class InventorySettingsOverSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary stream is closed at the end of this statement, so the whole tag file is on
        // disk before the simulator is started with it.
        std::ofstream(dir_.file("tags.csv")) << kTagFile;
        // Port 0 lets the system choose a free port, which llrpPort() reports afterwards. The
        // persistence of 500 ms is short enough for a test to wait until session 1 flags fall back
        // to A.
        sim_.emplace(std::vector<std::string>{"--tags", dir_.file("tags.csv"), "--llrp", "127.0.0.1:0",
                                              "--repeat-chance", "0", "--s1-persistence-ms", "500"});
        ASSERT_TRUE(sim_->ready()) << sim_->output();
        const std::string address = "llrp://127.0.0.1:" + std::to_string(sim_->llrpPort());
        ASSERT_EQ(RFID_Open(address.c_str(), &handle_), RFID_OK);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed; the handle is then still 0 if the
        // open was not reached.
        if (handle_ != 0)
            Socket_CloseSocket(handle_);
    }

    int set(const RFID_InventorySettings &s) { return GEN2_SetInventorySettings(0, handle_, &s, kAny); }

    // Runs one inventory, then fetches the buffered reads in batches until a batch is empty.
    // Duplicates are kept, so a comparison with kAll also shows that each tag was reported just
    // once.
    Tags inventory()
    {
        int total = 0;
        EXPECT_EQ(GEN2_MultiTagInventory(0, handle_, &total, kAny), RFID_OK);
        Tags read;
        std::vector<RFID_TagRead> reads(RFID_MAX_RECORDS_PER_FETCH);
        // The -1 only gets the loop started; a fetch that sets the count to 0 ends it.
        for (int count = -1; count != 0;) {
            // The caller states the size of its record in the first entry. It is set before each
            // fetch because the same buffer is used again.
            reads[0].size = sizeof(RFID_TagRead);
            EXPECT_EQ(BufferM_GetTagReads(0, handle_, reads.data(), static_cast<int>(reads.size()), &count, kAny),
                      RFID_OK);
            // Takes the last byte as the tag's short name: the EPC 3034...01 has 12 bytes, so
            // index 11 gives 1.
            for (int i = 0; i < count; ++i)
                read.push_back(reads[i].epc[reads[i].epcLength - 1]);
        }
        // The order in which tags answer is not part of what the tests check.
        std::sort(read.begin(), read.end());
        return read;
    }

    ScratchDir dir_;
    std::optional<SimProcess> sim_;
    int handle_ = 0;
};

} // namespace

// Checks the mode table and the calling rule for its buffer: the count tells how many modes exist,
// not how many were written, so a caller can ask first and allocate afterwards.
TEST_F(InventorySettingsOverSim, RfModesAreTheReadersTable)
{
    int count = 0;
    // No buffer and capacity 0 is the valid way to ask for the count alone.
    ASSERT_EQ(GEN2_GetRfModes(0, handle_, nullptr, 0, &count, kAny), RFID_OK);
    EXPECT_EQ(count, 4);
    RFID_RfMode modes[2] = {};
    ASSERT_EQ(GEN2_GetRfModes(0, handle_, modes, 2, &count, kAny), RFID_OK);
    EXPECT_EQ(count, 4); // how many the reader has, whatever fitted
    EXPECT_EQ(modes[0].id, 0u);
    EXPECT_EQ(modes[0].modulation, 0); // FM0
    EXPECT_EQ(modes[0].forwardLink, 2);
    EXPECT_EQ(modes[0].linkFrequencyHz, 640000u);
    EXPECT_EQ(modes[1].id, 1u);
    EXPECT_EQ(modes[1].modulation, 1); // Miller 2
    EXPECT_EQ(modes[1].divideRatio, 1);
    // Miller 2 spends two subcarrier cycles on each bit, so a link frequency of 250000 Hz carries
    // 125000 bits per second.
    EXPECT_EQ(modes[1].backscatterBps, 125000u);
    EXPECT_EQ(modes[1].linkFrequencyHz, 250000u);
    EXPECT_EQ(modes[1].minTariNs, 12500u);
    EXPECT_EQ(modes[1].maxTariNs, 25000u);
    EXPECT_EQ(modes[1].pieX1000, 2000u);
    // A null buffer with a capacity above 0 is refused, unlike the count-only call above.
    EXPECT_EQ(GEN2_GetRfModes(0, handle_, nullptr, 1, &count, kAny), RFID_ERR_ARGUMENT);
}

// Follows the tags' session flags through successive inventories. No step resets them, so moving
// or removing one changes what the later ones find.
TEST_F(InventorySettingsOverSim, SessionOneTargetAReportsEachTagOncePerPersistenceWhileDualTargetKeepsReporting)
{
    ASSERT_EQ(set(settings(1, RFID_TARGET_A)), RFID_OK);
    EXPECT_EQ(inventory(), kAll);
    EXPECT_EQ(inventory(), kNone); // all in B now
    Tags again;
    // Polls instead of sleeping once for the full time, and gives up after 100 tries, at least
    // five seconds, so a slow machine does not fail the test.
    for (int i = 0; i < 100 && again.empty(); ++i) { // the reader's session 1 persistence is 500 ms
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        again = inventory();
    }
    EXPECT_EQ(again, kAll);

    // Dual target takes tags in A as well as in B, so it no longer matters where the last run left
    // them and all three are read every time.
    ASSERT_EQ(set(settings(1, RFID_TARGET_AB)), RFID_OK);
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(inventory(), kAll) << "run " << run;

    // Target B finds the tags that dual target left in B, then none.
    ASSERT_EQ(set(settings(2, RFID_TARGET_A)), RFID_OK);
    // Session 2 has flags of its own, untouched by the session 1 runs: all tags are still in A,
    // and this inventory moves them to B.
    EXPECT_EQ(inventory(), kAll);
    ASSERT_EQ(set(settings(2, RFID_TARGET_B)), RFID_OK);
    EXPECT_EQ(inventory(), kAll);
    // The run before this one moved the tags from B back to A, so target B has nothing left.
    EXPECT_EQ(inventory(), kNone);
}

// Each row sends one or two Selects, applied in order, and names the tags left selected at the
// end.
TEST_F(InventorySettingsOverSim, SelectFiltersReportOnlyTheMatchingTags)
{
    struct Case {
        const char *what;
        int target;
        std::vector<RFID_SelectFilter> filters;
        Tags read;
    };
    // Action 0 selects the matching tags and deselects the others, 4 does the reverse, 5 only
    // deselects matches, and 7 negates those that do not match. In the third row the prefix
    // selects 1 and 3, then bit 120, the last EPC byte, drops 3. In the fourth the prefix again
    // selects 1 and 3; the last word 0001 matches tag 1, which stays, while 2 is turned on and 3
    // off, leaving 1 and 2.
    const std::vector<Case> cases = {
        {"EPC prefix 3034", RFID_TARGET_AB, {epcFilter({0x30, 0x34}, 0)}, {1, 3}},
        {"all but the prefix", RFID_TARGET_AB, {epcFilter({0x30, 0x34}, 4)}, {2}},
        {"prefix, then not the last byte 03",
         RFID_TARGET_AB,
         {epcFilter({0x30, 0x34}, 0), epcFilter({0x03}, 5, 32 + 88)},
         {1}},
        {"prefix, then the others than word 0001 negated (state-aware)",
         RFID_TARGET_A,
         {epcFilter({0x30, 0x34}, 0), epcFilter({0x00, 0x01}, 7, 32 + 80)},
         {1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RFID_InventorySettings s = settings(0, c.target);
        s.filterCount = static_cast<int>(c.filters.size());
        std::copy(c.filters.begin(), c.filters.end(), s.filters);
        ASSERT_EQ(set(s), RFID_OK);
        EXPECT_EQ(inventory(), c.read);
    }
}

// Stores one valid record, then tries changes to it that must be refused, reading the settings
// back after each.
TEST_F(InventorySettingsOverSim, SettingsAreKeptAndRefusedWhenOutOfRangeOrBeyondTheReader)
{
    RFID_InventorySettings kept{};
    ASSERT_EQ(GEN2_GetInventorySettings(0, handle_, &kept, kAny), RFID_OK);
    EXPECT_TRUE(sameSettings(kept, settings(0, RFID_TARGET_AB))); // the reader's own ways at first

    // This record differs from the defaults in every field it sets, so settings that had silently
    // gone back to the defaults would show in the comparison below.
    RFID_InventorySettings accepted = settings(3, RFID_TARGET_B);
    accepted.population = 200;
    accepted.rfMode = 3;
    accepted.filterCount = 1;
    accepted.filters[0] = epcFilter({0x30}, 0);
    ASSERT_EQ(set(accepted), RFID_OK);
    EXPECT_EQ(inventory(), kNone); // every tag is still in A for session 3

    // The lambdas capture nothing, which is what lets them convert to this plain function pointer.
    struct Case {
        const char *what;
        void (*change)(RFID_InventorySettings &);
        int result;
    };
    // Values out of range for the call itself give RFID_ERR_ARGUMENT; values that are well formed
    // but beyond this reader give RFID_ERR_UNSUPPORTED. The numbers sit just past their limits:
    // mode 3 is accepted above, and 4 is the first the reader lacks.
    const Case cases[] = {
        {"session 4", [](RFID_InventorySettings &s) { s.session = 4; }, RFID_ERR_ARGUMENT},
        {"target 3", [](RFID_InventorySettings &s) { s.target = 3; }, RFID_ERR_ARGUMENT},
        {"population 65536", [](RFID_InventorySettings &s) { s.population = 65536; }, RFID_ERR_ARGUMENT},
        {"three filters", [](RFID_InventorySettings &s) { s.filterCount = 3; }, RFID_ERR_ARGUMENT},
        {"reserved bank", [](RFID_InventorySettings &s) { s.filters[0].bank = RFID_BANK_RESERVED; }, RFID_ERR_ARGUMENT},
        {"action 8", [](RFID_InventorySettings &s) { s.filters[0].action = 8; }, RFID_ERR_ARGUMENT},
        {"257 mask bits", [](RFID_InventorySettings &s) { s.filters[0].bitCount = 257; }, RFID_ERR_ARGUMENT},
        {"RF mode the reader lacks", [](RFID_InventorySettings &s) { s.rfMode = 4; }, RFID_ERR_UNSUPPORTED},
        {"negating action with dual target",
         [](RFID_InventorySettings &s) {
             // The accepted record has target B, so the target has to change along with the action
             // to make the refused pair.
             s.target = RFID_TARGET_AB;
             s.filters[0].action = 3;
         },
         RFID_ERR_UNSUPPORTED},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh copy of the valid record, so its own change is the sole
        // cause of the refusal.
        RFID_InventorySettings s = accepted;
        c.change(s);
        EXPECT_EQ(set(s), c.result) << c.what;
        ASSERT_EQ(GEN2_GetInventorySettings(0, handle_, &kept, kAny), RFID_OK);
        EXPECT_TRUE(sameSettings(kept, accepted)) << c.what << " changed the settings";
    }
    EXPECT_EQ(GEN2_SetInventorySettings(0, handle_, nullptr, kAny), RFID_ERR_ARGUMENT);
    EXPECT_EQ(GEN2_GetInventorySettings(0, handle_, nullptr, kAny), RFID_ERR_ARGUMENT);
}

// The sized settings are the same settings as the old record's, and follow the caller's size: a larger
// record (a newer program) gets no byte beyond the library's own, and unknown bytes it sets are refused.
TEST_F(InventorySettingsOverSim, SizedSettingsAreTheSameSettingsAndFollowTheCallersSize)
{
    constexpr std::size_t kNewer = sizeof(RFID_InventorySettingsV2) + 16; // a caller built with a grown record
    constexpr unsigned char kUntouched = 0xEE;
    // Raw bytes stand in for the larger record of a newer caller, with room for 16 bytes past the
    // fields known here.
    std::vector<unsigned char> record(kNewer, 0);
    auto *sized = reinterpret_cast<RFID_InventorySettingsV2 *>(record.data());
    const RFID_SelectFilter prefix = epcFilter({0x30, 0x34}, 0);
    sized->size = kNewer; // the bytes beyond ours are zero: nothing this library would have to honour
    sized->target = RFID_TARGET_AB;
    sized->population = 16;
    sized->rfMode = 1;
    sized->filterCount = 1;
    sized->filters[0] = prefix;
    ASSERT_EQ(GEN2_SetInventorySettings2(0, handle_, sized, kAny), RFID_OK);
    EXPECT_EQ(inventory(), (Tags{1, 3})) << "the filter reached the reader";

    // Reading through the older call what the sized call stored shows that both work on the same
    // settings.
    RFID_InventorySettings old{};
    ASSERT_EQ(GEN2_GetInventorySettings(0, handle_, &old, kAny), RFID_OK);
    RFID_InventorySettings expected = settings(0, RFID_TARGET_AB);
    expected.population = 16;
    expected.rfMode = 1;
    expected.filterCount = 1;
    expected.filters[0] = prefix;
    EXPECT_TRUE(sameSettings(old, expected));

    // Fills the whole record, so any byte the library leaves alone can be recognised. This also
    // overwrites the size, which must be put back before the call.
    std::fill(record.begin(), record.end(), kUntouched);
    const std::uint32_t newerSize = kNewer;
    std::memcpy(record.data(), &newerSize, sizeof newerSize);
    ASSERT_EQ(GEN2_GetInventorySettings2(0, handle_, sized, kAny), RFID_OK);
    EXPECT_EQ(sized->size, kNewer) << "the caller's size stays";
    EXPECT_EQ(sized->population, 16);
    EXPECT_EQ(sized->rfMode, 1);
    EXPECT_EQ(std::memcmp(&sized->filters[0], &prefix, sizeof prefix), 0);
    EXPECT_EQ(std::vector<unsigned char>(record.begin() + sizeof(RFID_InventorySettingsV2), record.end()),
              std::vector<unsigned char>(16, kUntouched))
        << "nothing written beyond the library's own record";

    // Refused, and the settings stay: a size below the first version's or beyond any record, a field this
    // library does not know set by a newer caller, a field out of range.
    struct Case {
        const char *what;
        std::uint32_t size;
        // 0 means no such byte, which is unambiguous since byte 0 belongs to the size field.
        std::size_t unknownByte; // set to 1 when inside size and beyond ours
        int field;               // session
        int result;
    };
    // The first three cases are wrong in their size alone; session 2 in them is valid. The last
    // has a good size and a bad session.
    const Case cases[] = {
        {"size below the first version's", RFID_INVENTORY_SETTINGS_V2_MIN_SIZE - 1, 0, 2, RFID_ERR_ARGUMENT},
        {"size 0", 0, 0, 2, RFID_ERR_ARGUMENT},
        {"size above 65536", 65537, 0, 2, RFID_ERR_ARGUMENT},
        {"a newer field set", kNewer, sizeof(RFID_InventorySettingsV2) + 3, 2, RFID_ERR_UNSUPPORTED},
        {"session 4", sizeof(RFID_InventorySettingsV2), 0, 4, RFID_ERR_ARGUMENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bad(kNewer, 0);
        auto *b = reinterpret_cast<RFID_InventorySettingsV2 *>(bad.data());
        b->size = c.size;
        b->session = c.field;
        b->target = RFID_TARGET_A;
        if (c.unknownByte != 0)
            bad[c.unknownByte] = 1;
        EXPECT_EQ(GEN2_SetInventorySettings2(0, handle_, b, kAny), c.result);
        // Picks out the cases with a bad size. The other two are wrong in their contents, which a
        // get call takes no input from, so they would not be refused there.
        if (c.result == RFID_ERR_ARGUMENT && c.field == 2) {
            const std::vector<unsigned char> before = bad;
            EXPECT_EQ(GEN2_GetInventorySettings2(0, handle_, b, kAny), RFID_ERR_ARGUMENT);
            EXPECT_EQ(bad, before) << "nothing written";
        }
        ASSERT_EQ(GEN2_GetInventorySettings(0, handle_, &old, kAny), RFID_OK);
        EXPECT_TRUE(sameSettings(old, expected)) << "the settings changed";
    }
    EXPECT_EQ(GEN2_SetInventorySettings2(0, handle_, nullptr, kAny), RFID_ERR_ARGUMENT);
    EXPECT_EQ(GEN2_GetInventorySettings2(0, handle_, nullptr, kAny), RFID_ERR_ARGUMENT);
}

// Sized RF modes lie the caller's size apart; the library writes its own fields of each and no more.
TEST_F(InventorySettingsOverSim, SizedRfModesLieTheCallersSizeApart)
{
    RFID_RfMode plain[4] = {};
    int count = 0;
    ASSERT_EQ(GEN2_GetRfModes(0, handle_, plain, 4, &count, kAny), RFID_OK);
    ASSERT_EQ(count, 4);

    // A distance between entries 12 bytes larger than the library's own record, as a newer caller
    // would have.
    constexpr std::size_t kStride = sizeof(RFID_RfModeV2) + 12;
    constexpr unsigned char kUntouched = 0xEE;
    // Room for three entries while the call below is told of two, so the third shows any write
    // past the capacity.
    std::vector<unsigned char> entries(3 * kStride, kUntouched);
    const std::uint32_t stride = kStride, tooSmall = RFID_RF_MODE_V2_MIN_SIZE - 1;
    auto *modes = reinterpret_cast<RFID_RfModeV2 *>(entries.data());
    std::memcpy(entries.data(), &tooSmall, sizeof tooSmall);
    EXPECT_EQ(GEN2_GetRfModes2(0, handle_, modes, 3, &count, kAny), RFID_ERR_ARGUMENT);
    // Only the first entry gets a size, and the library takes the distance for all of them from
    // it. The second still holds filler, so its size checked below must have been written by the
    // call.
    std::memcpy(entries.data(), &stride, sizeof stride);
    // Clears the 4 left by the earlier call, which would otherwise satisfy the check without a new
    // answer.
    count = -1;
    ASSERT_EQ(GEN2_GetRfModes2(0, handle_, modes, 2, &count, kAny), RFID_OK);
    EXPECT_EQ(count, 4) << "how many the reader has, whatever fitted";
    for (std::size_t i = 0; i < 2; ++i) {
        RFID_RfModeV2 mode;
        std::memcpy(&mode, entries.data() + i * kStride, sizeof mode);
        EXPECT_EQ(mode.size, kStride);
        // From `id` on, the sized record has the same layout as the older one, so one comparison
        // covers all the fields of a mode.
        EXPECT_EQ(std::memcmp(&mode.id, &plain[i], sizeof plain[i]), 0) << "mode " << i << " as the old call has it";
        for (std::size_t b = sizeof mode; b < kStride; ++b)
            ASSERT_EQ(entries[i * kStride + b], kUntouched) << "byte " << b << " after entry " << i;
    }
    EXPECT_EQ(entries[2 * kStride], kUntouched) << "the third entry is beyond capacity";
    count = 0;
    ASSERT_EQ(GEN2_GetRfModes2(0, handle_, nullptr, 0, &count, kAny), RFID_OK);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(GEN2_GetRfModes2(0, handle_, nullptr, 1, &count, kAny), RFID_ERR_ARGUMENT);
}

// All six calls must say unsupported over this protocol. Their arguments are otherwise valid, so
// the refusal can only come from the protocol.
TEST(InventorySettingsOwnProtocol, HasNoInventorySettings)
{
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.output();
    int handle = 0;
    ASSERT_EQ(RFID_Open(("korvan://127.0.0.1:" + std::to_string(sim.tcpPort())).c_str(), &handle), RFID_OK);
    RFID_InventorySettings s = settings(1, RFID_TARGET_A);
    int count = 0;
    EXPECT_EQ(GEN2_SetInventorySettings(0, handle, &s, kAny), RFID_ERR_UNSUPPORTED);
    EXPECT_EQ(GEN2_GetInventorySettings(0, handle, &s, kAny), RFID_ERR_UNSUPPORTED);
    EXPECT_EQ(GEN2_GetRfModes(0, handle, nullptr, 0, &count, kAny), RFID_ERR_UNSUPPORTED);
    RFID_InventorySettingsV2 sized{};
    // Without a proper size the call could fail with RFID_ERR_ARGUMENT instead.
    sized.size = sizeof sized;
    EXPECT_EQ(GEN2_SetInventorySettings2(0, handle, &sized, kAny), RFID_ERR_UNSUPPORTED);
    EXPECT_EQ(GEN2_GetInventorySettings2(0, handle, &sized, kAny), RFID_ERR_UNSUPPORTED);
    EXPECT_EQ(GEN2_GetRfModes2(0, handle, nullptr, 0, &count, kAny), RFID_ERR_UNSUPPORTED);
    Socket_CloseSocket(handle);
}

namespace {

// The line of the last received message of this name, or empty.
std::string lastMessage(const LlrpReaderScript &reader, const std::string &name)
{
    std::string found;
    // Later matches replace earlier ones, so the newest message wins. The closing quote is part of
    // the search, which keeps ADD_ROSPEC from matching ADD_ROSPEC_RESPONSE.
    for (const std::string &line : reader.messages())
        if (line.find("\"name\":\"" + name + "\"") != std::string::npos)
            found = line;
    return found;
}

} // namespace

// Compares the ADD_ROSPEC sent before any settings were made with the one sent after, then checks
// the recorded traffic if a capture was possible.
TEST(InventorySettingsOverLlrpjs, EveryInventoryCarriesTheSettingsAsAC1G2InventoryCommand)
{
    LlrpReaderScript reader(R"({"tags": [{"epc": "303400000000000000000001", "antenna": 1}]})");
    if (!reader.available())
        GTEST_SKIP() << reader.whyNot();
    LlrpCapture capture(reader.port()); // Wireshark's dissector checks every frame, where dumpcap may capture
    int handle = 0;
    ASSERT_EQ(RFID_Open(("llrp://127.0.0.1:" + std::to_string(reader.port())).c_str(), &handle), RFID_OK);

    RFID_RfMode mode{};
    int count = 0;
    ASSERT_EQ(GEN2_GetRfModes(0, handle, &mode, 1, &count, kAny), RFID_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(mode.modulation, 0);
    EXPECT_EQ(mode.divideRatio, 0);
    EXPECT_EQ(mode.backscatterBps, 40000u);

    int total = 0;
    ASSERT_EQ(GEN2_MultiTagInventory(0, handle, &total, kAny), RFID_OK);
    EXPECT_EQ(lastMessage(reader, "ADD_ROSPEC").find("C1G2InventoryCommand"), std::string::npos)
        << "the reader's own ways need no command";

    // Each value differs from the defaults, so its appearance in the message must come from this
    // record.
    RFID_InventorySettings s = settings(2, RFID_TARGET_B);
    s.population = 40;
    s.rfMode = 0;
    s.filterCount = 1;
    s.filters[0] = epcFilter({0x30, 0x34}, 4);
    ASSERT_EQ(GEN2_SetInventorySettings(0, handle, &s, kAny), RFID_OK);
    ASSERT_EQ(GEN2_MultiTagInventory(0, handle, &total, kAny), RFID_OK);
    const std::string add = lastMessage(reader, "ADD_ROSPEC");
    // Traces the record into the message: session 2, population 40, target B as State_B, mode 0,
    // and the filter's bit 32 as the pointer. Action 4 becomes deassert for matching tags and
    // assert for the others.
    for (const char *part : {"\"C1G2InventoryCommand\"", "\"TagInventoryStateAware\":1", "\"Session\":2",
                             "\"TagPopulation\":40", "\"I\":\"State_B\"", "\"ModeIndex\":0", "\"Pointer\":32",
                             "\"Target\":\"SL\"", "\"Action\":\"DeassertSLOrB_AssertSLOrA\""})
        EXPECT_NE(add.find(part), std::string::npos) << part << " missing in " << add;

    s.filterCount = 2; // the reader follows one filter per query
    s.filters[1] = s.filters[0];
    EXPECT_EQ(GEN2_SetInventorySettings(0, handle, &s, kAny), RFID_ERR_UNSUPPORTED);
    Socket_CloseSocket(handle);
    // Without a capture the checks on the reader's log above still count; only the dissection is
    // left out.
    if (!capture.capturing())
        return;
    const LlrpCapture::Report report = capture.finish();
    EXPECT_TRUE(report.problems.empty()) << report.describe();
    // The separators around the number keep it from matching inside a longer one such as 1330, and
    // multiline lets it stand at the start or end of any line.
    const std::regex inventoryCommand("(^|[|\t])330([|\t]|$)", std::regex::multiline); // its TLV type
    EXPECT_TRUE(std::regex_search(report.dissection, inventoryCommand)) << report.describe();
}
