/*
 * Fetches the mode table in two library calls, one for the count and one for the entries.
 */
#include "core/RfModes.h"

int ReadRfModes(ReaderSession &session, std::vector<RFID_RfMode> &modes)
{
    const ReaderHandles h = session.handles();
    int count = 0;
    int result = session.library().GEN2_GetRfModes(h.serial, h.socket, nullptr, 0, &count, kReaderAddress);
    if (result != RFID_OK)
        return result;
    std::vector<RFID_RfMode> read(static_cast<std::size_t>(count));
    result = session.library().GEN2_GetRfModes(h.serial, h.socket, read.data(), count, &count, kReaderAddress);
    // The caller's modes stay untouched on failure; the min keeps a larger second count from
    // padding the table with blank entries.
    if (result == RFID_OK) {
        read.resize(std::min(read.size(), static_cast<std::size_t>(count))); // a table that shrank meanwhile
        modes = std::move(read);
    }
    return result;
}
