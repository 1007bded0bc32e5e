/*
 * Runs an operation on one chosen tag by setting the reader's selection before it and clearing it
 * after. The selection lives in the reader, so it would also steer later operations if it stayed
 * set.
 */
#include "core/TagTarget.h"

#include <algorithm>

#include "core/ReaderSession.h"
#include "reader/RFID_StandardProtocol.h"

namespace {
constexpr int kEpcFirstWord = 2; // the EPC bank starts with the stored CRC and the PC word

int selectEpc(ReaderSession &session, const std::vector<std::uint8_t> &epc)
{
    const ReaderHandles h = session.handles();
    // The reader counts in 16-bit words: 12 EPC bytes give 6 words, and 40 bytes give 20, cut to
    // 16.
    const int words = std::min<int>(static_cast<int>(epc.size() / 2), kMaxTargetWords);
    return session.library().GEN2_SecSelectConfig(h.serial, h.socket, 1, RFID_BANK_EPC, kEpcFirstWord, words,
                                                  epc.data(), kReaderAddress);
}

void selectAnyTag(ReaderSession &session)
{
    const ReaderHandles h = session.handles();
    session.library().GEN2_SecSelectConfig(h.serial, h.socket, 0, 0, 0, 0, nullptr, kReaderAddress);
}
} // namespace

bool TargetableEpc(const std::vector<std::uint8_t> &epc) { return !epc.empty() && epc.size() % 2 == 0; }

int OnTarget(ReaderSession &session, const TagTarget &target, const std::function<int()> &operation)
{
    if (!target)
        return operation();
    if (!TargetableEpc(*target))
        return RFID_ERR_ARGUMENT;
    if (const int selected = selectEpc(session, *target); selected != RFID_OK)
        return selected;
    const int result = operation();
    // Runs whether or not the operation succeeded; the caller still gets the operation's result,
    // not this call's.
    selectAnyTag(session);
    session.explainFailureOf(result);
    return result;
}
