/*
 * Copies a library record into a TagRead, taking the PC word, RSSI and channel only when their
 * flag is set.
 */
#include "core/TagRead.h"

#include <algorithm>

TagRead DecodeTagRead(const RFID_TagRead &record)
{
    TagRead read;
    // The record states its own length; the cap keeps the copy inside the fixed array even if that
    // length is larger.
    const std::size_t epcLength = std::min<std::size_t>(record.epcLength, RFID_TAG_READ_EPC);
    read.epc.assign(record.epc, record.epc + epcLength);
    if (record.flags & RFID_READ_HAS_PC)
        read.pc = record.pc;
    read.antenna = record.antenna;
    if (record.flags & RFID_READ_HAS_RSSI)
        read.rssiDbm = record.rssi;
    read.seenCount = record.seenCount;
    read.firstSeenUs = record.firstSeenUs;
    read.lastSeenUs = record.lastSeenUs;
    read.readerTimes = (record.flags & RFID_READ_READER_TIMES) != 0;
    if (record.flags & RFID_READ_HAS_CHANNEL)
        read.channel = record.channelIndex;
    const std::size_t dataLength = std::min<std::size_t>(record.dataLength, RFID_TAG_READ_DATA);
    read.data.assign(record.data, record.data + dataLength);
    return read;
}
