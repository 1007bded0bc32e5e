#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/TagRead.h"

// "2026-12-15T06:00:00.123Z", from microseconds since 1970-01-01 UTC
std::string TimeText(std::int64_t microseconds);

enum class OutputFormat { Csv, Jsonl, Table };
std::optional<OutputFormat> OutputFormatNamed(const std::string &name); // csv, jsonl, table

// The lines printed for reads (columns epc, antenna, rssi, time: the read's
// last sighting) and for the summary of --unique (epc, count, first_seen,
// last_seen; a read the reader saw several times counts that often). The header is
// empty for jsonl; every line ends with a newline. With identity, what the EPC
// is: csv column identity (pure-identity URI, empty when not GS1), jsonl keys
// scheme and uri (null when not GS1), table column IDENTITY (short form).
std::string ReadHeader(OutputFormat format, bool identity = false);
std::string ReadLine(OutputFormat format, const TagRead &read, bool identity = false);

struct TagSummary {
    std::uint64_t count = 0;
    std::int64_t firstUs = 0, lastUs = 0;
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
