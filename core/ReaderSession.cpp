/*
 * Opens and closes a reader's connection and sorts the results of the library calls made over it.
 * open and close keep the one connection record, in which just one of the two handles is nonzero
 * while connected. callEnded feeds results to the responsiveness state and the failure
 * explanation, and succeeded turns a result into yes or no.
 */
#include "core/ReaderSession.h"

#include "reader/Address.h"

ReaderSession::ReaderSession(int languageFlag) : log_(languageFlag)
{
    log_.setMessageFilter(
        [this](const MessagePair &message, int language) { return failureExplanation_.linesFor(message, language); });
}

int ReaderSession::open(const std::string &address)
{
    const auto parsed = korvan::reader::parseReaderAddress(address);
    if (!parsed)
        return RFID_ERR_ARGUMENT;
    // Comes after the parse, so that a malformed address leaves the present connection open. A
    // refused close does not stop the new open.
    close();
    int handle = 0;
    const int result = library_.RFID_Open(address.c_str(), &handle);
    if (result != RFID_OK)
        return result;
    connection_ = ReaderConnection{}; // a reset asked for on an earlier connection (resetPending) is void now
    if (parsed->scheme == korvan::reader::AddressScheme::Serial) {
        connection_.serialHandle = handle;
        connection_.handles = {handle, 0};
    } else {
        connection_.socketHandle = handle;
        connection_.handles = {0, handle};
    }
    connection_.connected = 1;
    return RFID_OK;
}

int ReaderSession::close()
{
    const int handle = connection_.handles.serial != 0 ? connection_.handles.serial : connection_.handles.socket;
    if (handle == 0)
        return RFID_ERR_HANDLE;
    const int result = library_.RFID_Close(handle);
    // RFID_ERR_HANDLE: the library holds no such connection, so there is nothing left to keep either.
    if (result == RFID_OK || result == RFID_ERR_HANDLE)
        connection_ = ReaderConnection{};
    return result;
}

bool ReaderSession::succeeded(int result)
{
    // A new connection has new handles.
    const ReaderHandles &now = connection_.handles;
    if (result == RFID_ERR_UNSUPPORTED &&
        (now.serial != unsupportedToldFor_.serial || now.socket != unsupportedToldFor_.socket)) {
        // Remembered by handle pair; the initial {-1, -1} differs from the {0, 0} of no
        // connection.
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
        // Set before the listener runs, so later broken calls stay quiet until the next open or
        // close clears it.
        lostTold_ = true;
        connectionLost_();
    }
}
