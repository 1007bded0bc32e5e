/*
 * Writes a new PC word and EPC into a tag and reads them back. WriteEpcOfOnlyTag takes an
 * inventory and, if it gives exactly one EPC, hands over to WriteEpcBank, which builds the words,
 * writes them and reads them again. Both report through their result structures how far they came,
 * and confirmed() then compares the two sets of words.
 */
#include "core/EpcBankWrite.h"

#include <algorithm>
#include <set>

#include "core/InventoryCycle.h"
#include "core/ReaderSession.h"
#include "reader/RFID_StandardProtocol.h"

namespace {
constexpr int kEpcBank = 1;
constexpr int kPcWord = 1; // the EPC bank: stored CRC, PC word, EPC words
constexpr unsigned kPcLengthShift = 11;
constexpr std::uint8_t kPcLengthBits = 0xF8; // of the PC word's first byte
} // namespace

bool FitsEpcBank(const std::vector<std::uint8_t> &epc)
{
    // Two bytes make a word, so 62 bytes (31 words) are the longest EPC that fits.
    return TargetableEpc(epc) && epc.size() / 2 <= kMaxPcEpcWords;
}

std::vector<std::uint8_t> PcAndEpcWords(const std::vector<std::uint8_t> &epc)
{
    // A 12-byte EPC has 6 words, and 6 << 11 is 0x3000, stored as 30 00. From 32 words on the
    // count no longer fits the 16 bits, so FitsEpcBank must hold first.
    const auto pc = static_cast<std::uint16_t>(static_cast<unsigned>(epc.size() / 2) << kPcLengthShift);
    std::vector<std::uint8_t> words{static_cast<std::uint8_t>(pc >> 8), static_cast<std::uint8_t>(pc & 0xFF)};
    words.insert(words.end(), epc.begin(), epc.end());
    return words;
}

bool EpcBankWrite::confirmed() const
{
    // The size tests come first because the bytes are indexed after them. The mask drops the low
    // three bits, so 30 written and 34 read still agree; the PC word's second byte is not
    // compared.
    return !failed && read.size() == written.size() && !written.empty() &&
           (written[0] & kPcLengthBits) == (read[0] & kPcLengthBits) &&
           std::equal(written.begin() + 2, written.end(), read.begin() + 2);
}

EpcBankWrite WriteEpcBank(ReaderSession &session, const TagTarget &target, const AccessPassword &password,
                          const std::vector<std::uint8_t> &epc)
{
    EpcBankWrite outcome;
    outcome.written = PcAndEpcWords(epc);
    // Counts the PC word too: a 12-byte EPC gives 14 bytes, 7 words.
    const int words = static_cast<int>(outcome.written.size() / 2);
    const ReaderHandles h = session.handles();
    outcome.result = OnTarget(session, target, [&] {
        return session.library().GEN2_SecWrite(h.serial, h.socket, kEpcBank, password.data(), kPcWord, words,
                                               outcome.written.data(), kReaderAddress);
    });
    if (outcome.result != RFID_OK) {
        outcome.failed = EpcBankWrite::Step::Write;
        return outcome;
    }
    // Never smaller than RFID_SINGLE_TAG_BUFFER, however few words are read.
    std::vector<std::uint8_t> readBack(std::max<std::size_t>(outcome.written.size(), RFID_SINGLE_TAG_BUFFER));
    // A write without a target is also read back without one.
    const TagTarget renamed = target ? TagTarget(epc) : TagTarget();
    outcome.result = OnTarget(session, renamed, [&] {
        return session.library().GEN2_SecRead(h.serial, h.socket, kEpcBank, password.data(), kPcWord, words,
                                              readBack.data(), kReaderAddress);
    });
    if (outcome.result != RFID_OK) {
        outcome.failed = EpcBankWrite::Step::ReadBack;
        return outcome;
    }
    // Cuts the spare buffer off, as confirmed() needs equal sizes.
    readBack.resize(outcome.written.size());
    outcome.read = std::move(readBack);
    return outcome;
}

OneTagEpcWrite WriteEpcOfOnlyTag(ReaderSession &session, const AccessPassword &password,
                                 const std::vector<std::uint8_t> &epc)
{
    OneTagEpcWrite outcome;
    const std::optional<std::set<std::vector<std::uint8_t>>> tags = TagsInField(session);
    if (!tags)
        return outcome;
    outcome.tagsInField = static_cast<int>(tags->size());
    // With no tag or several, the count is reported and write stays unset.
    if (tags->size() != 1)
        return outcome;
    const std::vector<std::uint8_t> &only = *tags->begin();
    // An EPC that cannot serve as a target is left out, and the write goes without one.
    outcome.write = WriteEpcBank(session, TargetableEpc(only) ? TagTarget(only) : TagTarget(), password, epc);
    return outcome;
}
