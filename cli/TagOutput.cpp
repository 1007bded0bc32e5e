/*
 * Turns tag reads into text lines for csv, jsonl or an aligned table, either one line per read or
 * one per distinct EPC. Headers and lines for csv and table go through the same row function, so
 * columns match as long as both list their cells in the same order. For the summary, record
 * collects counts and times under the EPC's hex text, and lines prints what has been collected so
 * far.
 */
#include "cli/TagOutput.h"

#include <vector>

#include "core/HexText.h"
#include "core/JsonText.h"
#include "core/TagJson.h"
#include "core/UtcTime.h"
#include "epc/Decode.h"

namespace {
std::string epcText(const TagRead &read) { return BytesToHex(read.epc.data(), static_cast<int>(read.epc.size())); }
} // namespace

std::optional<OutputFormat> OutputFormatNamed(const std::string &name)
{
    if (name == "csv")
        return OutputFormat::Csv;
    if (name == "jsonl")
        return OutputFormat::Jsonl;
    if (name == "table")
        return OutputFormat::Table;
    return std::nullopt;
}

namespace {
// A csv value in quotes where it holds a comma or a quote (an EPC URI can).
std::string csvValue(const std::string &value)
{
    // A value without a comma or quote goes out bare. Otherwise it is wrapped and its inner quotes
    // are doubled, so a,"b becomes "a,""b".
    if (value.find_first_of(",\"") == std::string::npos)
        return value;
    std::string quoted = "\"";
    for (const char c : value)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + '"';
}

// A csv or table line; jsonl lines are JSON objects of their own.
std::string row(OutputFormat format, const std::vector<std::string> &cells)
{
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string &value = cells[i];
        if (format == OutputFormat::Csv) {
            line += (i ? "," : "") + csvValue(value);
            continue;
        }
        // The first column holds the EPC and is wider. A 24-digit EPC gets 8 spaces to reach 32
        // and one more as separator.
        const std::size_t width = i == 0 ? 32 : 10;
        line += value;
        // The last cell is not padded, so lines carry no trailing spaces. The test on the width
        // keeps the unsigned subtraction from wrapping for a long cell, which then simply pushes
        // the rest of its line to the right.
        if (i + 1 < cells.size())
            line += std::string(value.size() < width ? width - value.size() : 0, ' ') + ' ';
    }
    return line + '\n';
}

// csv names its columns, table labels them, jsonl has no header.
std::string headerOf(OutputFormat format, const std::vector<std::pair<const char *, const char *>> &names)
{
    if (format == OutputFormat::Jsonl)
        return {};
    std::vector<std::string> cells;
    // Each pair is the csv name and then the table label; jsonl has already returned above.
    for (const auto &[name, label] : names)
        cells.emplace_back(format == OutputFormat::Table ? label : name);
    return row(format, cells);
}
} // namespace

std::string ReadHeader(OutputFormat format, bool identity)
{
    std::vector<std::pair<const char *, const char *>> names = {
        {"epc", "EPC"}, {"antenna", "ANTENNA"}, {"rssi", "RSSI"}, {"time", "TIME"}};
    // The identity column is last here and must stay last in ReadLine too.
    if (identity)
        names.emplace_back("identity", "IDENTITY");
    return headerOf(format, names);
}

std::string ReadLine(OutputFormat format, const TagRead &read, bool identity)
{
    if (format == OutputFormat::Jsonl) // the gateway's tag object, its identity whenever the EPC has one
        return TagJson(read) + '\n';
    // The same order as the names in ReadHeader; a column added to one has to be added to the
    // other.
    std::vector<std::string> cells = {epcText(read), std::to_string(read.antenna), std::to_string(read.rssiDbm),
                                      IsoTimeUtc(read.lastSeenUs)};
    if (identity) {
        const korvan::epc::Identity decoded = korvan::epc::decodeEpc(read.epc, read.pc);
        cells.push_back(format == OutputFormat::Csv ? identityUri(decoded) : shortForm(decoded));
    }
    return row(format, cells);
}

void TagSummaries::record(const TagRead &read)
{
    const std::string epc = epcText(read);
    // The index operator creates an entry with count 0 for a new EPC, and that 0 is what marks it
    // as new below. This holds as long as a recorded read has a seenCount of at least 1.
    TagSummary &tag = tags_[epc];
    if (tag.count == 0) {
        tag.firstUs = read.firstSeenUs;
        firstSeenOrder_.push_back(epc);
    }
    tag.count += read.seenCount;
    // Takes the time of the latest call without comparing, so reads are to be recorded in time
    // order. Two reads seen 3 and 2 times give a count of 5, the first time of the one and the
    // last time of the other.
    tag.lastUs = read.lastSeenUs;
}

std::string TagSummaries::header(OutputFormat format) const
{
    return headerOf(format,
                    {{"epc", "EPC"}, {"count", "COUNT"}, {"first_seen", "FIRST SEEN"}, {"last_seen", "LAST SEEN"}});
}

std::string TagSummaries::lines(OutputFormat format) const
{
    std::string text;
    // The map is sorted by hex text, so the order of first sighting comes from the separate
    // vector. Each EPC in it has its entry in the map, which is why at() finds it.
    for (const std::string &epc : firstSeenOrder_) {
        const TagSummary &tag = tags_.at(epc);
        const std::string first = IsoTimeUtc(tag.firstUs), last = IsoTimeUtc(tag.lastUs);
        if (format == OutputFormat::Jsonl)
            text += JsonText()
                        .field("epc", epc)
                        .field("count", static_cast<long long>(tag.count))
                        .field("first_seen", first)
                        .field("last_seen", last)
                        .close() +
                    '\n';
        else
            text += row(format, {epc, std::to_string(tag.count), first, last});
    }
    return text;
}
