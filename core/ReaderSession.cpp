#include "core/ReaderSession.h"

ReaderSession::ReaderSession(int languageFlag) : log_(languageFlag)
{
    log_.setMessageFilter(
        [this](const MessagePair &message, int language) { return failureExplanation_.linesFor(message, language); });
}

bool ReaderSession::succeeded(int result)
{
    // A new connection has new handles.
    const ReaderHandles &now = connection_.handles;
    if (result == RFID_ERR_UNSUPPORTED &&
        (now.serial != unsupportedToldFor_.serial || now.socket != unsupportedToldFor_.socket)) {
        unsupportedToldFor_ = now;
        log_.append(MessagePair{"此读写器不支持该设置", "This reader does not support this setting"});
    }
    if (result == RFID_ERR_UNSUPPORTED)
        failureExplanation_.toldUnsupported();
    return result == 0;
}

void ReaderSession::callEnded(int result, bool opensOrCloses)
{
    if (opensOrCloses) {
        responsiveness_.connectionChanged();
        lostTold_ = false;
        // Serial_CloseSeries answers non-zero for success; every open and close fails with a negative result.
        failureExplanation_.callEnded(result < 0 ? result : RFID_OK);
        lastResult_ = result < 0 ? result : RFID_OK;
        return;
    }
    responsiveness_.commandEnded(result);
    failureExplanation_.callEnded(result);
    lastResult_ = result;
    if (result == RFID_ERR_CONNECTION && connection_.connected == 1 && !lostTold_ && connectionLost_) {
        lostTold_ = true;
        connectionLost_();
    }
}
