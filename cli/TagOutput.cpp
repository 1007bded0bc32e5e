#include "cli/TagOutput.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "cli/JsonText.h"
#include "core/HexText.h"
#include "epc/Decode.h"

namespace {
std::string epcText(const TagRead &read) { return BytesToHex(read.epc.data(), static_cast<int>(read.epc.size())); }
} // namespace

std::string TimeText(std::int64_t microseconds)
{
    // Floor division, so that times before 1970 still print a valid millisecond.
    const std::int64_t ms = microseconds >= 0 ? microseconds / 1000 : (microseconds - 999) / 1000;
    const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms - std::int64_t{seconds} * 1000));
    return text;
}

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
    if (value.find_first_of(",\"") == std::string::npos)
        return value;
    std::string quoted = "\"";
    for (const char c : value)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + '"';
}

// Numeric cells go into JSON as they are (numbers, null).
std::string row(OutputFormat format, const std::vector<std::pair<const char *, std::string>> &cells,
                const std::vector<bool> &numeric)
{
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto &[name, value] = cells[i];
        switch (format) {
        case OutputFormat::Csv:
            line += (i ? "," : "") + csvValue(value);
            break;
        case OutputFormat::Jsonl:
            line += std::string(i ? "," : "{") + '"' + name + "\":" + (numeric[i] ? value : JsonString(value));
            break;
        case OutputFormat::Table: {
            const std::size_t width = i == 0 ? 32 : 10;
            line +=
                value +
                (i + 1 < cells.size() ? std::string(value.size() < width ? width - value.size() : 0, ' ') + ' ' : "");
            break;
        }
        }
    }
    return line + (format == OutputFormat::Jsonl ? "}\n" : "\n");
}

std::string headerOf(OutputFormat format, const std::vector<std::pair<const char *, std::string>> &names)
{
    if (format == OutputFormat::Jsonl)
        return {};
    std::vector<std::pair<const char *, std::string>> cells;
    for (const auto &[name, label] : names) {
        std::string text = format == OutputFormat::Table ? label : name;
        cells.emplace_back(name, text);
    }
    return row(format, cells, std::vector<bool>(cells.size(), false));
}
} // namespace

std::string ReadHeader(OutputFormat format, bool identity)
{
    std::vector<std::pair<const char *, std::string>> names = {
        {"epc", "EPC"}, {"antenna", "ANTENNA"}, {"rssi", "RSSI"}, {"time", "TIME"}};
    if (identity)
        names.emplace_back("identity", "IDENTITY");
    return headerOf(format, names);
}

std::string ReadLine(OutputFormat format, const TagRead &read, bool identity)
{
    std::vector<std::pair<const char *, std::string>> cells = {{"epc", epcText(read)},
                                                               {"antenna", std::to_string(read.antenna)},
                                                               {"rssi", std::to_string(read.rssiDbm)},
                                                               {"time", TimeText(read.lastSeenUs)}};
    std::vector<bool> numeric = {false, true, true, false};
    if (identity) {
        const korvan::epc::Identity decoded = korvan::epc::decodeEpc(read.epc, read.pc);
        if (format == OutputFormat::Jsonl) { // scheme and identity URI, null when not GS1
            const bool gs1 = decoded.scheme() != nullptr;
            cells.emplace_back("scheme", gs1 ? JsonString(decoded.scheme()->name) : "null");
            cells.emplace_back("uri", gs1 ? JsonString(identityUri(decoded)) : "null");
            numeric.insert(numeric.end(), {true, true});
        } else {
            cells.emplace_back("identity", format == OutputFormat::Csv ? identityUri(decoded) : shortForm(decoded));
            numeric.push_back(false);
        }
    }
    return row(format, cells, numeric);
}

void TagSummaries::record(const TagRead &read)
{
    const std::string epc = epcText(read);
    TagSummary &tag = tags_[epc];
    if (tag.count == 0) {
        tag.firstUs = read.firstSeenUs;
        firstSeenOrder_.push_back(epc);
    }
    tag.count += read.seenCount;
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
    for (const std::string &epc : firstSeenOrder_) {
        const TagSummary &tag = tags_.at(epc);
        text += row(format,
                    {{"epc", epc},
                     {"count", std::to_string(tag.count)},
                     {"first_seen", TimeText(tag.firstUs)},
                     {"last_seen", TimeText(tag.lastUs)}},
                    {false, true, false, false});
    }
    return text;
}
