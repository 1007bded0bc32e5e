#include "core/ReaderSession.h"

ReaderSession::ReaderSession(int languageFlag) : log_(languageFlag) {}

bool ReaderSession::succeeded(int result)
{
    // A new connection has new handles.
    const ReaderHandles &now = connection_.handles;
    if (result == RFID_ERR_UNSUPPORTED &&
        (now.serial != unsupportedToldFor_.serial || now.socket != unsupportedToldFor_.socket)) {
        unsupportedToldFor_ = now;
        log_.append(MessagePair{"此读写器不支持该设置", "This reader does not support this setting"});
    }
    return result == 0;
}
