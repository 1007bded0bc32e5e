/*
 * Simulates the memory and access rules of one Gen2 tag. Read, write and lock first pass secure(),
 * which tests the killed state and the access password, and then check range or lock level before
 * they touch anything, so a refused operation leaves the tag as it was. The EPC bank carries its
 * own CRC and length: the PC word says how many EPC words count, and the CRC is computed again
 * whenever that bank is written.
 */
#include "sim/Gen2Tag.h"

#include <algorithm>
#include <utility>

#include "wire/Crc16.h"

namespace sim {
namespace {

uint32_t joinWords(uint16_t high, uint16_t low) { return (uint32_t{high} << 16) | low; }

// Gen2 states these in the PC word: EPC length in words (bits 15-11), user memory present (bit 10).
uint16_t makePc(size_t epcWords, bool hasUser)
{
    // Six EPC words give 0x3000, and 0x3400 with user memory. More than 31 words would not fit the
    // five bits, so the caller has to limit the count first.
    return static_cast<uint16_t>((epcWords << 11) | (hasUser ? 0x0400 : 0));
}

bool permanent(LockLevel level) { return level == LockLevel::PermaUnlocked || level == LockLevel::PermaLocked; }

} // namespace

uint16_t gen2Crc16(std::span<const uint8_t> bytes)
{
    // Same polynomial and preset as the frame CRC; Gen2 sends the ones' complement.
    return static_cast<uint16_t>(~korvan::wire::crc16(bytes));
}

Gen2Tag::Gen2Tag(std::vector<uint16_t> epc, std::vector<uint16_t> tid, std::vector<uint16_t> user,
                 uint32_t accessPassword, uint32_t killPassword)
    : reserved_{static_cast<uint16_t>(killPassword >> 16), static_cast<uint16_t>(killPassword),
                static_cast<uint16_t>(accessPassword >> 16), static_cast<uint16_t>(accessPassword)},
      tid_(std::move(tid)), user_(std::move(user))
{
    // EPC words beyond the 31 that the PC can announce are dropped.
    const size_t epcWords = std::min(epc.size(), kMaxEpcWords);
    // Two words for the CRC and PC, then the EPC padded with zeros: a six-word EPC still gets a
    // bank of ten words.
    epcBank_.assign(2 + std::max(epcWords, kMinEpcMemoryWords), 0);
    // This asks the member, since the parameter `user` has already been moved from.
    epcBank_[1] = makePc(epcWords, !user_.empty());
    std::copy_n(epc.begin(), epcWords, epcBank_.begin() + 2);
    // Has to come last, as the CRC is taken over the PC and EPC words just stored.
    updateStoredCrc();
}

const std::vector<uint16_t> &Gen2Tag::bankWords(Bank bank) const
{
    switch (bank) {
    case Bank::Reserved:
        return reserved_;
    case Bank::Epc:
        return epcBank_;
    case Bank::Tid:
        return tid_;
    case Bank::User:
        break;
    }
    return user_;
}

std::vector<uint16_t> &Gen2Tag::bankWords(Bank bank)
{
    // Casting const away is sound here because this overload runs only on a non-const tag, whose
    // vectors are themselves not const.
    return const_cast<std::vector<uint16_t> &>(std::as_const(*this).bankWords(bank));
}

std::vector<LockArea> Gen2Tag::areasOf(Bank bank, int start, int count) const
{
    switch (bank) {
    case Bank::Reserved: {
        std::vector<LockArea> areas;
        // Words 0-1 and 2-3 are separate areas, and a range may touch both: start 1 with count 2
        // needs the kill and the access password areas. An empty range touches neither.
        if (count > 0 && start < 2)
            areas.push_back(LockArea::KillPassword);
        if (count > 0 && start + count > 2)
            areas.push_back(LockArea::AccessPassword);
        return areas;
    }
    case Bank::Epc:
        return {LockArea::Epc};
    case Bank::Tid:
        return {LockArea::Tid};
    case Bank::User:
        break;
    }
    return {LockArea::User};
}

void Gen2Tag::updateStoredCrc()
{
    // StoredCRC covers the PC and as many EPC words as the PC announces.
    std::vector<uint8_t> covered;
    // One word for the PC plus the announced EPC words. The loop starts at index 1 because word 0
    // is the CRC itself.
    const size_t words = 1 + epcBytes().size() / 2;
    for (size_t i = 1; i <= words; ++i) {
        covered.push_back(static_cast<uint8_t>(epcBank_[i] >> 8));
        covered.push_back(static_cast<uint8_t>(epcBank_[i]));
    }
    epcBank_[0] = gen2Crc16(covered);
}

std::vector<uint8_t> Gen2Tag::epcBytes() const
{
    // A write can change the PC to announce more words than the bank has, so the length is capped:
    // 31 announced in a bank of ten words yields 8.
    const size_t words = std::min<size_t>(epcBank_[1] >> 11, epcBank_.size() - 2);
    std::vector<uint8_t> bytes;
    bytes.reserve(2 * words); // one allocation: an inventory round copies every tag's EPC
    for (size_t i = 0; i < words; ++i) {
        bytes.push_back(static_cast<uint8_t>(epcBank_[2 + i] >> 8));
        bytes.push_back(static_cast<uint8_t>(epcBank_[2 + i]));
    }
    return bytes;
}

TagResult Gen2Tag::secure(uint32_t password) const
{
    if (killed_)
        return TagResult::Killed;
    // A tag whose access password is 0 is secured by sending 0.
    return password == joinWords(reserved_[2], reserved_[3]) ? TagResult::Ok : TagResult::WrongPassword;
}

TagResult Gen2Tag::read(Bank bank, uint32_t password, int start, int count, std::vector<uint16_t> &out) const
{
    if (TagResult entry = secure(password); entry != TagResult::Ok)
        return entry;
    const std::vector<uint16_t> &words = bankWords(bank);
    // The signs are tested before the casts, as a negative int would turn into a huge size_t. On
    // this and the other refusals `out` keeps its old content.
    if (start < 0 || count < 0 || size_t(start) + size_t(count) > words.size())
        return TagResult::MemoryOverrun;
    // Memory banks stay readable when locked; a permanently locked password never is.
    if (bank == Bank::Reserved)
        for (LockArea area : areasOf(bank, start, count))
            if (lockLevel(area) == LockLevel::PermaLocked)
                return TagResult::MemoryLocked;
    out.assign(words.begin() + start, words.begin() + start + count);
    return TagResult::Ok;
}

TagResult Gen2Tag::write(Bank bank, uint32_t password, int start, std::span<const uint16_t> data)
{
    if (TagResult entry = secure(password); entry != TagResult::Ok)
        return entry;
    std::vector<uint16_t> &words = bankWords(bank);
    if (start < 0 || size_t(start) + data.size() > words.size())
        return TagResult::MemoryOverrun;
    // In the secured state only permanently locked memory refuses a write.
    for (LockArea area : areasOf(bank, start, static_cast<int>(data.size())))
        if (lockLevel(area) == LockLevel::PermaLocked)
            return TagResult::MemoryLocked;
    // Words written to the reserved bank are the passwords themselves, so a new access password is
    // needed from the next operation on.
    std::copy(data.begin(), data.end(), words.begin() + start);
    // Runs after the copy, so a value written to word 0 is replaced by the computed CRC.
    if (bank == Bank::Epc)
        updateStoredCrc();
    return TagResult::Ok;
}

TagResult Gen2Tag::lock(LockArea area, uint32_t password, LockLevel level)
{
    if (TagResult entry = secure(password); entry != TagResult::Ok)
        return entry;
    LockLevel &current = locks_[static_cast<size_t>(area)];
    // Restating a permanent level is harmless; changing it is refused.
    if (permanent(current) && level != current)
        return TagResult::MemoryLocked;
    current = level;
    return TagResult::Ok;
}

TagResult Gen2Tag::kill(uint32_t killPassword)
{
    if (killed_)
        return TagResult::Killed;
    // Kill compares against the kill password in words 0-1 and, unlike the other operations, does
    // not ask for the access password.
    const uint32_t own = joinWords(reserved_[0], reserved_[1]);
    // Tested before the comparison, so that a tag with kill password 0 fails with KillFailed even
    // when 0 is sent.
    if (own == 0)
        return TagResult::KillFailed;
    if (killPassword != own)
        return TagResult::WrongPassword;
    killed_ = true;
    return TagResult::Ok;
}

bool Gen2Tag::memoryMatches(Bank bank, int start, std::span<const uint16_t> mask) const
{
    const std::vector<uint16_t> &words = bankWords(bank);
    if (start < 0 || size_t(start) + mask.size() > words.size())
        return false;
    return std::equal(mask.begin(), mask.end(), words.begin() + start);
}

bool Gen2Tag::bitsMatch(Bank bank, size_t bitPointer, std::span<const uint8_t> mask, std::span<const uint8_t> data,
                        size_t bitCount) const
{
    const std::vector<uint16_t> &words = bankWords(bank);
    // Checking all three lengths first keeps every index in the loop within its buffer.
    if (bitPointer + bitCount > words.size() * 16 || mask.size() * 8 < bitCount || data.size() * 8 < bitCount)
        return false;
    auto bitOf = [](std::span<const uint8_t> bytes, size_t i) { return (bytes[i / 8] >> (7 - i % 8)) & 1; };
    for (size_t i = 0; i < bitCount; ++i) {
        const size_t at = bitPointer + i;
        // Bit 0 is the top bit of word 0, so bit 20 is found in word 1 after a shift by 11.
        // Positions whose mask bit is 0 match whatever they hold.
        const int memory = (words[at / 16] >> (15 - at % 16)) & 1;
        if (bitOf(mask, i) && memory != bitOf(data, i))
            return false;
    }
    return true;
}

} // namespace sim
