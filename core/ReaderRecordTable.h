#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/DiscoveryReply.h"

// One reader that answered a discovery request, keyed by the IP text it reported.
struct stScanThreadParam {
    std::string ipAddress;
    std::string tcpPort;
    std::string serialNumber;
    std::uint32_t lastRequest = 0; // the request counter when it last answered
};

// The readers of one scan, in order of their first reply. Positions never
// change during a scan, so a reader keeps its number while it is hidden.
class ReaderRecordTable {
public:
    // Replies from any number of distinct addresses can arrive; beyond this
    // many readers new addresses are ignored so that memory and the list stay bounded.
    static constexpr std::size_t kCapacity = 4096;

    enum class Update {
        Renewed, // known reader, same port and serial number: only its request number changed
        Changed, // known reader with a new port or serial number
        Added,   // a new reader
        Ignored, // a new address while the table is full
    };
    Update record(const DiscoveryReply &reply, std::uint32_t requestCounter);
    void clear();

    const std::vector<stScanThreadParam> &records() const { return records_; }
    // Positions of the readers that answered one of the last three requests.
    std::vector<std::size_t> listed(std::uint32_t requestCounter) const;

private:
    std::vector<stScanThreadParam> records_;
    std::unordered_map<std::string, std::size_t> positions_;
};

// True while fewer than three requests went out since the reader's last answer;
// unsigned arithmetic keeps this right when the counter wraps.
inline bool AnsweredRecently(std::uint32_t lastRequest, std::uint32_t requestCounter)
{
    return static_cast<std::uint32_t>(requestCounter - lastRequest) < 3;
}
