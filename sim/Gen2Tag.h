#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace sim {

enum class Bank : uint8_t { Reserved = 0, Epc = 1, Tid = 2, User = 3 };
enum class LockArea : uint8_t { User = 0, Tid = 1, Epc = 2, AccessPassword = 3, KillPassword = 4 };
enum class LockLevel : uint8_t { Unlocked = 0, PermaUnlocked = 1, PasswordLocked = 2, PermaLocked = 3 };

enum class TagResult { Ok, WrongPassword, MemoryOverrun, MemoryLocked, KillFailed, Killed };

// The CRC-16 of EPC Gen2 (polynomial 0x1021, preset 0xFFFF, result complemented).
uint16_t gen2Crc16(std::span<const uint8_t> bytes);

// One EPC Gen2 tag: four memory banks of 16-bit words, per-area lock levels and
// the killed state. Every operation is given the password the interrogator
// sent; it passes only when that equals the tag's access password, which puts
// the tag in the secured state for the operation.
class Gen2Tag {
public:
    // The EPC bank holds at least this many EPC words (128 bits), like common tags.
    static constexpr size_t kMinEpcMemoryWords = 8;
    static constexpr size_t kMaxEpcWords = 31; // the PC length field has five bits

    Gen2Tag(std::vector<uint16_t> epc, std::vector<uint16_t> tid, std::vector<uint16_t> user, uint32_t accessPassword,
            uint32_t killPassword);

    TagResult read(Bank bank, uint32_t password, int start, int count, std::vector<uint16_t> &out) const;
    TagResult write(Bank bank, uint32_t password, int start, std::span<const uint16_t> words);
    TagResult lock(LockArea area, uint32_t password, LockLevel level);
    TagResult kill(uint32_t killPassword);

    // Raw memory for matching a selection mask; locks do not apply (a select is no access).
    bool memoryMatches(Bank bank, int start, std::span<const uint16_t> mask) const;
    // The same at bit level: the masked bits from bitPointer equal the masked data bits
    // (both packed most significant bit first); false when they run past the bank.
    bool bitsMatch(Bank bank, size_t bitPointer, std::span<const uint8_t> mask, std::span<const uint8_t> data,
                   size_t bitCount) const;
    size_t bankWordCount(Bank bank) const { return bankWords(bank).size(); }

    bool killed() const { return killed_; }
    LockLevel lockLevel(LockArea area) const { return locks_[static_cast<size_t>(area)]; }
    // The EPC as the PC's length field announces it, most significant byte first.
    std::vector<uint8_t> epcBytes() const;
    uint16_t pc() const { return epcBank_[1]; }
    uint16_t storedCrc() const { return epcBank_[0]; }

private:
    const std::vector<uint16_t> &bankWords(Bank bank) const;
    std::vector<uint16_t> &bankWords(Bank bank);
    // The lock areas a range of a bank falls in (the reserved bank holds two).
    std::vector<LockArea> areasOf(Bank bank, int start, int count) const;
    void updateStoredCrc();
    // Whether the tag answers and the password takes it to the secured state.
    TagResult secure(uint32_t password) const;

    std::vector<uint16_t> reserved_; // kill password words 0-1, access password words 2-3
    std::vector<uint16_t> epcBank_;  // StoredCRC, PC, EPC...
    std::vector<uint16_t> tid_;
    std::vector<uint16_t> user_;
    std::array<LockLevel, 5> locks_{};
    bool killed_ = false;
};

} // namespace sim
