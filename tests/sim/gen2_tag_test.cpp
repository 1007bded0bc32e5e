// The EPC Gen2 tag model: banks, passwords, lock levels, kill, PC and StoredCRC.
#include <gtest/gtest.h>

#include "wire/Crc16.h"
#include "sim/Gen2Tag.h"

using namespace sim;

namespace {

// Exercises the tag model alone, without a field or a reader. Nearly all cases start from
// makeTag(), whose known passwords and bank sizes the tables of ranges, locks and kills count on,
// and the loops build a fresh tag per case because locks, writes and kills stay on the tag. Reads
// and writes address words within a bank and answer with a TagResult; the tests then look at
// memory, lock level or kill state to see that a refusal changed nothing. The CRC cases tie
// StoredCRC to the PC and EPC it covers.
constexpr uint32_t kAccess = 0x11223344;
constexpr uint32_t kKill = 0x55667788;

// Six EPC words, four TID words and four user words. The overrun cases depend on these sizes, so a
// longer bank here would turn some of their expected refusals into successes.
Gen2Tag makeTag(uint32_t access = kAccess, uint32_t kill = kKill)
{
    return Gen2Tag({0x3005, 0xFB63, 0xAC1F, 0x3681, 0xEC88, 0x0468}, {0xE280, 0x1105, 0x2000, 0x0001},
                   {0x0102, 0x0304, 0x0506, 0x0708}, access, kill);
}

// High byte first, the order in which the CRC runs over the words: 0x3005 becomes 0x30, 0x05.
std::vector<uint8_t> bigEndian(std::initializer_list<uint16_t> words)
{
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w >> 8));
        bytes.push_back(static_cast<uint8_t>(w));
    }
    return bytes;
}

} // namespace

TEST(Gen2Crc, MatchesTheGen2Definition)
{
    const std::string check = "123456789";
    // 0xD64E is the complement of 0x29B1, the result of the same CRC without the final inversion,
    // so this pins the inversion as well as the polynomial and the start value.
    EXPECT_EQ(gen2Crc16({reinterpret_cast<const uint8_t *>(check.data()), check.size()}), 0xD64E);
}

TEST(Gen2Tag, EpcBankHoldsStoredCrcPcAndEpc)
{
    Gen2Tag tag = makeTag();
    std::vector<uint16_t> bank;
    // Eight words are StoredCRC, PC and the six EPC words. The PC comes to 0x3000 for the length
    // plus 0x0400 for user memory, 0x3400.
    ASSERT_EQ(tag.read(Bank::Epc, kAccess, 0, 8, bank), TagResult::Ok);
    // Six EPC words in bits 15-11, user memory present in bit 10.
    EXPECT_EQ(bank[1], (6 << 11) | 0x0400);
    EXPECT_EQ(std::vector<uint16_t>(bank.begin() + 2, bank.end()),
              (std::vector<uint16_t>{0x3005, 0xFB63, 0xAC1F, 0x3681, 0xEC88, 0x0468}));
    // A Gen2 receiver checks PC + EPC + StoredCRC with the plain CRC register: residue 0x1D0F.
    std::vector<uint8_t> covered = bigEndian({bank[1], 0x3005, 0xFB63, 0xAC1F, 0x3681, 0xEC88, 0x0468, bank[0]});
    // The stored CRC goes in last, behind the data it covers. The residue is the same for any
    // data, so a StoredCRC that left out the PC or an EPC word would show here.
    EXPECT_EQ(korvan::wire::crc16(covered), 0x1D0F);
    EXPECT_EQ(tag.epcBytes(), bigEndian({0x3005, 0xFB63, 0xAC1F, 0x3681, 0xEC88, 0x0468}));
}

TEST(Gen2Tag, WritingTheEpcOrPcUpdatesStoredCrcAndLength)
{
    Gen2Tag tag = makeTag();
    const uint16_t before = tag.storedCrc();
    const uint16_t newEpc[] = {0xAAAA, 0xBBBB};
    // Word 2 is the start of the EPC, behind StoredCRC and PC. A write there has to refresh word 0
    // too, although it does not touch it.
    ASSERT_EQ(tag.write(Bank::Epc, kAccess, 2, newEpc), TagResult::Ok);
    EXPECT_NE(tag.storedCrc(), before);

    // 2 << 11 is 0x1000, a length of two words, so epcBytes() shrinks from twelve bytes to four.
    // The check below takes tag.pc() instead of this constant and so holds whatever the tag does
    // with the other PC bits.
    const uint16_t shorterPc[] = {(2 << 11)};
    ASSERT_EQ(tag.write(Bank::Epc, kAccess, 1, shorterPc), TagResult::Ok);
    EXPECT_EQ(tag.epcBytes(), bigEndian({0xAAAA, 0xBBBB}));
    std::vector<uint8_t> covered = bigEndian({tag.pc(), 0xAAAA, 0xBBBB, tag.storedCrc()});
    EXPECT_EQ(korvan::wire::crc16(covered), 0x1D0F);
}

TEST(Gen2Tag, ShortEpcStillHasA128BitEpcMemory)
{
    // The EPC has two words, but its memory has room for eight. With StoredCRC and PC that makes
    // ten readable words, and the eleventh overruns.
    Gen2Tag tag({0x1234, 0x5678}, {}, {}, 0, 0);
    std::vector<uint16_t> words;
    EXPECT_EQ(tag.read(Bank::Epc, 0, 0, 10, words), TagResult::Ok);
    EXPECT_EQ(tag.read(Bank::Epc, 0, 0, 11, words), TagResult::MemoryOverrun);
    EXPECT_EQ(tag.pc(), 2 << 11); // no user memory: bit 10 clear
    // The length comes from the PC, not from the size of the memory: two words are 4 bytes, not
    // 16.
    EXPECT_EQ(tag.epcBytes().size(), 4u);
}

// The words are compared only for reads that succeed; what a refused read leaves in the output is
// not laid down here.
struct ReadCase {
    const char *name;
    Bank bank;
    uint32_t password;
    // Signed, so that negative values can be handed to read() and seen to be refused.
    int start, count;
    TagResult expected;
    std::vector<uint16_t> words;
};

TEST(Gen2Tag, ReadsByBankRangeAndPassword)
{
    // The reserved bank holds the kill password in words 0 and 1 and the access password in words
    // 2 and 3, high word first. A range may end exactly at the bank's end: start 4 with count 0
    // fits the four user words, while start 5 overruns even with no words asked for.
    const ReadCase cases[] = {
        {"passwords", Bank::Reserved, kAccess, 0, 4, TagResult::Ok, {0x5566, 0x7788, 0x1122, 0x3344}},
        {"access password only", Bank::Reserved, kAccess, 2, 2, TagResult::Ok, {0x1122, 0x3344}},
        {"tid", Bank::Tid, kAccess, 1, 2, TagResult::Ok, {0x1105, 0x2000}},
        {"user to its end", Bank::User, kAccess, 2, 2, TagResult::Ok, {0x0506, 0x0708}},
        {"no words at the end", Bank::User, kAccess, 4, 0, TagResult::Ok, {}},
        {"wrong password", Bank::Tid, 0x11223345, 0, 1, TagResult::WrongPassword, {}},
        {"zero is wrong too", Bank::Epc, 0, 0, 1, TagResult::WrongPassword, {}},
        {"past the user bank", Bank::User, kAccess, 3, 2, TagResult::MemoryOverrun, {}},
        {"start past the end", Bank::User, kAccess, 5, 0, TagResult::MemoryOverrun, {}},
        {"past the reserved bank", Bank::Reserved, kAccess, 3, 2, TagResult::MemoryOverrun, {}},
        {"past the tid bank", Bank::Tid, kAccess, 0, 5, TagResult::MemoryOverrun, {}},
        {"negative start", Bank::Tid, kAccess, -1, 1, TagResult::MemoryOverrun, {}},
        {"negative count", Bank::Tid, kAccess, 0, -1, TagResult::MemoryOverrun, {}},
    };
    for (const ReadCase &c : cases) {
        Gen2Tag tag = makeTag();
        std::vector<uint16_t> words;
        EXPECT_EQ(tag.read(c.bank, c.password, c.start, c.count, words), c.expected) << c.name;
        if (c.expected == TagResult::Ok) {
            EXPECT_EQ(words, c.words) << c.name;
        }
    }
}

TEST(Gen2Tag, ZeroAccessPasswordOpensWithZeroOnly)
{
    // A zero access password is still compared: 0 opens the tag and 1 is refused, so a caller
    // cannot send just anything to a tag without a password.
    Gen2Tag tag = makeTag(0);
    std::vector<uint16_t> words;
    EXPECT_EQ(tag.read(Bank::User, 0, 0, 1, words), TagResult::Ok);
    EXPECT_EQ(tag.read(Bank::User, 0x00000001, 0, 1, words), TagResult::WrongPassword);
}

TEST(Gen2Tag, WritingTheAccessPasswordChangesWhatOpensTheTag)
{
    Gen2Tag tag = makeTag();
    const uint16_t newPassword[] = {0xCAFE, 0xBABE};
    // Words 2 and 3 are the access password. Both go in one write, since after it the old password
    // is refused at once, even for a second write to finish the job.
    ASSERT_EQ(tag.write(Bank::Reserved, kAccess, 2, newPassword), TagResult::Ok);
    std::vector<uint16_t> words;
    EXPECT_EQ(tag.read(Bank::User, kAccess, 0, 1, words), TagResult::WrongPassword);
    EXPECT_EQ(tag.read(Bank::User, 0xCAFEBABE, 0, 1, words), TagResult::Ok);
}

TEST(Gen2Tag, WritesCheckPasswordAndRange)
{
    const uint16_t two[] = {0xAAAA, 0xBBBB};
    Gen2Tag tag = makeTag();
    // Aimed at words 0 and 1, which the last write leaves alone, so the read at the end shows
    // whether this refused write left anything behind.
    EXPECT_EQ(tag.write(Bank::User, 0x01020304, 0, two), TagResult::WrongPassword);
    // Two words from word 3 would need a fifth word in a bank of four.
    EXPECT_EQ(tag.write(Bank::User, kAccess, 3, two), TagResult::MemoryOverrun);
    EXPECT_EQ(tag.write(Bank::User, kAccess, 2, two), TagResult::Ok);
    std::vector<uint16_t> words;
    ASSERT_EQ(tag.read(Bank::User, kAccess, 0, 4, words), TagResult::Ok);
    EXPECT_EQ(words, (std::vector<uint16_t>{0x0102, 0x0304, 0xAAAA, 0xBBBB}));
}

// One lock and then one word tried under it. The word may lie outside the locked area, which shows
// that a lock stays within its own area.
struct LockCase {
    const char *name;
    LockArea area;
    LockLevel level;
    // What is tried afterwards, with the right access password.
    Bank bank;
    // In the reserved bank this picks the password: 0 is the start of the kill password, 2 that of
    // the access password.
    int start;
    TagResult read, write;
};

TEST(Gen2Tag, LockLevelsDecideWhatStaysReadableAndWritable)
{
    // Perma-locking EPC, TID or user memory stops writes but not reads, whereas a perma-locked
    // password can no longer be read either. Password-locked areas answer Ok here because the
    // right access password is given.
    const LockCase cases[] = {
        {"epc unlocked", LockArea::Epc, LockLevel::Unlocked, Bank::Epc, 2, TagResult::Ok, TagResult::Ok},
        {"epc perma-unlocked", LockArea::Epc, LockLevel::PermaUnlocked, Bank::Epc, 2, TagResult::Ok, TagResult::Ok},
        {"epc password-locked", LockArea::Epc, LockLevel::PasswordLocked, Bank::Epc, 2, TagResult::Ok, TagResult::Ok},
        {"epc perma-locked", LockArea::Epc, LockLevel::PermaLocked, Bank::Epc, 2, TagResult::Ok,
         TagResult::MemoryLocked},
        {"tid perma-locked", LockArea::Tid, LockLevel::PermaLocked, Bank::Tid, 0, TagResult::Ok,
         TagResult::MemoryLocked},
        {"user perma-locked", LockArea::User, LockLevel::PermaLocked, Bank::User, 0, TagResult::Ok,
         TagResult::MemoryLocked},
        {"user lock leaves epc alone", LockArea::User, LockLevel::PermaLocked, Bank::Epc, 2, TagResult::Ok,
         TagResult::Ok},
        {"access password password-locked", LockArea::AccessPassword, LockLevel::PasswordLocked, Bank::Reserved, 2,
         TagResult::Ok, TagResult::Ok},
        {"access password perma-locked", LockArea::AccessPassword, LockLevel::PermaLocked, Bank::Reserved, 2,
         TagResult::MemoryLocked, TagResult::MemoryLocked},
        {"kill password perma-locked", LockArea::KillPassword, LockLevel::PermaLocked, Bank::Reserved, 0,
         TagResult::MemoryLocked, TagResult::MemoryLocked},
        {"kill lock leaves the access password", LockArea::KillPassword, LockLevel::PermaLocked, Bank::Reserved, 2,
         TagResult::Ok, TagResult::Ok},
    };
    for (const LockCase &c : cases) {
        Gen2Tag tag = makeTag();
        ASSERT_EQ(tag.lock(c.area, kAccess, c.level), TagResult::Ok) << c.name;
        EXPECT_EQ(tag.lockLevel(c.area), c.level) << c.name;
        std::vector<uint16_t> words;
        EXPECT_EQ(tag.read(c.bank, kAccess, c.start, 1, words), c.read) << c.name;
        // Write back what is there (the access password stays the same).
        const uint16_t same[] = {words.empty() ? uint16_t{0} : words[0]};
        // Where the read was refused there is nothing to write back and a zero is tried instead.
        // Those cases expect the write to be refused as well, so the zero must not reach the tag.
        EXPECT_EQ(tag.write(c.bank, kAccess, c.start, same), c.write) << c.name;
    }
}

TEST(Gen2Tag, ReadingAcrossBothPasswordsMeetsEitherLock)
{
    Gen2Tag tag = makeTag();
    ASSERT_EQ(tag.lock(LockArea::KillPassword, kAccess, LockLevel::PermaLocked), TagResult::Ok);
    std::vector<uint16_t> words;
    // Words 1 and 2 are the low half of the kill password and the high half of the access
    // password. One locked word refuses the whole read, even though the other is open.
    EXPECT_EQ(tag.read(Bank::Reserved, kAccess, 1, 2, words), TagResult::MemoryLocked);
    EXPECT_EQ(tag.read(Bank::Reserved, kAccess, 2, 2, words), TagResult::Ok);
}

struct RelockCase {
    LockLevel first, second;
    TagResult expected;
};

TEST(Gen2Tag, PermanentLevelsNeverChange)
{
    // A permanent level accepts itself again and nothing else. That holds for PermaUnlocked too:
    // it cannot be locked later, not even for good.
    const RelockCase cases[] = {
        {LockLevel::Unlocked, LockLevel::PasswordLocked, TagResult::Ok},
        {LockLevel::PasswordLocked, LockLevel::Unlocked, TagResult::Ok},
        {LockLevel::PasswordLocked, LockLevel::PermaLocked, TagResult::Ok},
        {LockLevel::PermaUnlocked, LockLevel::PasswordLocked, TagResult::MemoryLocked},
        {LockLevel::PermaUnlocked, LockLevel::PermaLocked, TagResult::MemoryLocked},
        {LockLevel::PermaUnlocked, LockLevel::PermaUnlocked, TagResult::Ok},
        {LockLevel::PermaLocked, LockLevel::Unlocked, TagResult::MemoryLocked},
        {LockLevel::PermaLocked, LockLevel::PermaUnlocked, TagResult::MemoryLocked},
        {LockLevel::PermaLocked, LockLevel::PermaLocked, TagResult::Ok},
    };
    for (const RelockCase &c : cases) {
        Gen2Tag tag = makeTag();
        ASSERT_EQ(tag.lock(LockArea::User, kAccess, c.first), TagResult::Ok);
        EXPECT_EQ(tag.lock(LockArea::User, kAccess, c.second), c.expected) << int(c.first) << " -> " << int(c.second);
        // A refused change leaves the first level standing.
        EXPECT_EQ(tag.lockLevel(LockArea::User), c.expected == TagResult::Ok ? c.second : c.first);
    }
}

TEST(Gen2Tag, LockNeedsTheAccessPassword)
{
    Gen2Tag tag = makeTag();
    EXPECT_EQ(tag.lock(LockArea::Epc, 0, LockLevel::PermaLocked), TagResult::WrongPassword);
    EXPECT_EQ(tag.lockLevel(LockArea::Epc), LockLevel::Unlocked);
}

// The first password is the one stored on the tag, the second the one the reader sends.
struct KillCase {
    const char *name;
    uint32_t own, given;
    TagResult expected;
};

TEST(Gen2Tag, KillNeedsTheNonZeroKillPassword)
{
    // A tag with kill password zero cannot be killed. It answers KillFailed even when the zero
    // matches, and also for another password, so this check comes before the comparison.
    const KillCase cases[] = {
        {"right password", kKill, kKill, TagResult::Ok},
        {"wrong password", kKill, kKill ^ 1, TagResult::WrongPassword},
        {"access password is no kill password", kKill, kAccess, TagResult::WrongPassword},
        {"zero kill password", 0, 0, TagResult::KillFailed},
        {"zero kill password, other given", 0, kKill, TagResult::KillFailed},
    };
    for (const KillCase &c : cases) {
        Gen2Tag tag = makeTag(kAccess, c.own);
        EXPECT_EQ(tag.kill(c.given), c.expected) << c.name;
        EXPECT_EQ(tag.killed(), c.expected == TagResult::Ok) << c.name;
    }
}

TEST(Gen2Tag, AKilledTagNeverAnswersAgain)
{
    Gen2Tag tag = makeTag();
    ASSERT_EQ(tag.kill(kKill), TagResult::Ok);
    std::vector<uint16_t> words;
    const uint16_t one[] = {1};
    // Password, range and lock level would all allow these calls, so the Killed answers can come
    // only from the kill. A second kill with the right password gets the same answer.
    EXPECT_EQ(tag.read(Bank::Epc, kAccess, 0, 1, words), TagResult::Killed);
    EXPECT_EQ(tag.write(Bank::User, kAccess, 0, one), TagResult::Killed);
    EXPECT_EQ(tag.lock(LockArea::User, kAccess, LockLevel::Unlocked), TagResult::Killed);
    EXPECT_EQ(tag.kill(kKill), TagResult::Killed);
}

TEST(Gen2Tag, SelectionMatchesRawMemoryWithinTheBank)
{
    Gen2Tag tag = makeTag();
    const uint16_t epcStart[] = {0x3005, 0xFB63};
    const uint16_t other[] = {0x3005, 0xFB64};
    const uint16_t tidEnd[] = {0x2000, 0x0001, 0x0000};
    // No password is passed: matching looks at memory without opening the tag. The start counts in
    // words, as in read().
    EXPECT_TRUE(tag.memoryMatches(Bank::Epc, 2, epcStart));
    EXPECT_FALSE(tag.memoryMatches(Bank::Epc, 2, other));
    // The first two words match the end of the TID, but the third lies past it. Missing memory is
    // no match, not even for a zero.
    EXPECT_FALSE(tag.memoryMatches(Bank::Tid, 2, tidEnd));
    // An empty mask matches even at the very end of the bank, where no word is left to compare.
    EXPECT_TRUE(tag.memoryMatches(Bank::User, 4, {}));
}
