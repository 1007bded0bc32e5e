#include "reader/ReplyWatch.h"

#include "reader/RFID_StandardProtocol.h"

namespace korvan::reader {

namespace {

// Any reply at all, even a refusal or a malformed one, shows the reader is
// there; a broken connection shows nothing about it.
bool readerAnswered(int result) { return result != RFID_ERR_TIMEOUT && result != RFID_ERR_CONNECTION; }

} // namespace

int ReplyWatch::run(const std::function<int()> &exchange, const std::function<int()> &probe)
{
    if (!answering_) {
        if (now_() < nextProbe_)
            return RFID_ERR_NOT_ANSWERING;
        const int probed = probe();
        if (!readerAnswered(probed)) {
            markSilent();
            return probed;
        }
        answering_ = true;
    }
    const int result = exchange();
    if (result == RFID_ERR_TIMEOUT)
        markSilent();
    return result;
}

void ReplyWatch::markSilent()
{
    answering_ = false;
    // Counted from the end of the failed wait, so that a dead reader blocks
    // its caller for at most one time-out per interval.
    nextProbe_ = now_() + kProbeInterval;
}

} // namespace korvan::reader
