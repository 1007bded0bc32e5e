#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "reader/RFID_StandardProtocol.h"

using WallTime = std::chrono::system_clock::time_point;

// One inventory read as the fetch buffer reports it.
struct TagRead {
    std::string epc; // upper-case hex
    int antenna = 0; // 1..4
    int rssi = 0;    // dBm
    WallTime time;
};

// The read in an inventory record, or nothing when its length leaves no
// identity and antenna byte inside the record.
std::optional<TagRead> ReadFromRecord(const RFID_TagRecord &record, WallTime time);

// "2026-12-15T06:00:00.123Z"
std::string TimeText(WallTime time);

enum class OutputFormat { Csv, Jsonl, Table };
std::optional<OutputFormat> OutputFormatNamed(const std::string &name); // csv, jsonl, table

// The lines printed for reads (columns epc, antenna, rssi, time) and for the
// summary of --unique (epc, count, first_seen, last_seen). The header is
// empty for jsonl; every line ends with a newline.
std::string ReadHeader(OutputFormat format);
std::string ReadLine(OutputFormat format, const TagRead &read);

struct TagSummary {
    std::uint64_t count = 0;
    WallTime first, last;
};

// Distinct EPCs with their read count and first and last sighting.
class TagSummaries {
public:
    void record(const TagRead &read);
    std::size_t size() const { return tags_.size(); }
    std::string header(OutputFormat format) const;
    std::string lines(OutputFormat format) const; // by first sighting

private:
    std::map<std::string, TagSummary> tags_;
    std::vector<std::string> firstSeenOrder_;
};
