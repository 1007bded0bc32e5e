/*
 * Turns a reader call's result into success or failure, logging a notice at the first unsupported
 * call on a pair of handles.
 */
#include "config/UnsupportedNotice.h"

#include "core/ReaderConnection.h"
#include "core/SystemLog.h"
#include "reader/RFID_StandardProtocol.h"

bool Succeeded(int result)
{
    // A new connection has new handles.
    ReaderConnection &connection = readerConnection();
    // A reference, so the assignment below is kept in the connection and silences later calls.
    ReaderHandles &told = connection.unsupportedToldFor;
    if (result == RFID_ERR_UNSUPPORTED &&
        (connection.handles.serial != told.serial || connection.handles.socket != told.socket)) {
        told = connection.handles;
        AppendLog(MessagePair{"此读写器不支持该设置", "This reader does not support this setting"});
    }
    return result == 0;
}
