#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/TagTarget.h"

class ReaderSession;

// Writing a new EPC into a tag: its EPC bank from the PC word on (the PC
// word's length bits, the rest zero as for a GS1 numbering, then the EPC
// words), read back to confirm. korvan-cli write-epc and the EPC GEN2 page's
// "Encode…" both write this way.

using AccessPassword = std::array<std::uint8_t, 4>;

// The PC word's five length bits announce at most this many EPC words.
inline constexpr std::size_t kMaxPcEpcWords = 31;

// Whether the EPC is whole words, at least one, and no more than a PC word can announce.
bool FitsEpcBank(const std::vector<std::uint8_t> &epc);

// The PC word and the EPC words as they go into the EPC bank from the PC word.
std::vector<std::uint8_t> PcAndEpcWords(const std::vector<std::uint8_t> &epc);

struct EpcBankWrite {
    enum class Step { Write, ReadBack };
    std::optional<Step> failed;        // the call that failed; none when both calls went through
    int result = 0;                    // that call's library result
    std::vector<std::uint8_t> written; // PC word and EPC words
    std::vector<std::uint8_t> read;    // the same words read back, once the read-back went through

    // Tags may set the PC word's UMI and XI bits themselves: only its length bits and the EPC must match.
    bool confirmed() const;
};

// Writes the EPC (FitsEpcBank) into the target tag, then reads the bank back
// from the tag under its new EPC: a tag named by its old EPC no longer answers to it.
EpcBankWrite WriteEpcBank(ReaderSession &session, const TagTarget &target, const AccessPassword &password,
                          const std::vector<std::uint8_t> &epc);

// The window's way: an inventory first, and the write only when exactly one
// tag answered it, aimed at that tag. tagsInField is what the inventory saw
// (none when it failed); write is set when the write was tried.
struct OneTagEpcWrite {
    std::optional<int> tagsInField;
    std::optional<EpcBankWrite> write;
};
OneTagEpcWrite WriteEpcOfOnlyTag(ReaderSession &session, const AccessPassword &password,
                                 const std::vector<std::uint8_t> &epc);
