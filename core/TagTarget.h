#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class ReaderSession;

// The tag the single-tag operations (read, write, lock, kill) act on: one
// tag named by its EPC, or, without a target, whichever tag the reader picks.
using TagTarget = std::optional<std::vector<std::uint8_t>>;

// What a reader answers when no tag (or none matching the selection) took part:
// our protocol's NoTag status, which LLRP access results are mapped to as well.
inline constexpr int kNoTagAnswered = 4;

// The reader selects at most this many EPC words; a longer EPC is selected by its beginning.
inline constexpr int kMaxTargetWords = 16;

// Whether an EPC can be a target: whole 16-bit words, at least one.
bool TargetableEpc(const std::vector<std::uint8_t> &epc);

// Runs one single-tag operation on the target: the reader's selection is set to
// the target's EPC (bank EPC from word 2, after the CRC and PC words) first and
// set back to "any tag" afterwards, so that nothing else is aimed at it. When
// the selection cannot be set, the operation is not run and that result is
// returned: an operation that was aimed must never reach another tag.
int OnTarget(ReaderSession &session, const TagTarget &target, const std::function<int()> &operation);
