#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/TagRead.h"

enum class OutputFormat { Csv, Jsonl, Table };
std::optional<OutputFormat> OutputFormatNamed(const std::string &name); // csv, jsonl, table

// The lines printed for reads and for the summary of --unique (epc, count,
// first_seen, last_seen; a read the reader saw several times counts that
// often). A read in csv and table: epc, antenna, rssi, time (its last
// sighting); in jsonl: the gateway's tag object (TagJson, identity included
// whenever the EPC has one). The header is empty for jsonl; every line ends
// with a newline. With identity, what the EPC is in csv (column identity:
// pure-identity URI, empty when not GS1) and table (IDENTITY, short form).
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
