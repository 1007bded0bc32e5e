/*
 * Keeps discovered readers in a vector in order of first reply, with a map from IP text to vector
 * index. Both change together, and entries are removed only by clear(), so indexes stay valid.
 */
#include "core/ReaderRecordTable.h"

ReaderRecordTable::Update ReaderRecordTable::record(const DiscoveryReply &reply, std::uint32_t requestCounter)
{
    if (auto known = positions_.find(reply.ipAddress); known != positions_.end()) {
        stScanThreadParam &reader = records_[known->second];
        // Updated before the comparison, so an unchanged reply also keeps the reader listed.
        reader.lastRequest = requestCounter;
        if (reader.tcpPort == reply.tcpPort && reader.serialNumber == reply.serialNumber)
            return Update::Renewed;
        reader.tcpPort = reply.tcpPort;
        reader.serialNumber = reply.serialNumber;
        return Update::Changed;
    }
    // Tested after the lookup: known readers are still updated when the table is full.
    if (records_.size() >= kCapacity)
        return Update::Ignored;
    // The size before push_back is the new record's index.
    positions_.emplace(reply.ipAddress, records_.size());
    records_.push_back({reply.ipAddress, reply.tcpPort, reply.serialNumber, requestCounter});
    return Update::Added;
}

void ReaderRecordTable::clear()
{
    records_.clear();
    positions_.clear();
}

std::vector<std::size_t> ReaderRecordTable::listed(std::uint32_t requestCounter) const
{
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (AnsweredRecently(records_[i].lastRequest, requestCounter))
            positions.push_back(i);
    return positions;
}
