/*
 * Turns a snapshot of the site into text for the web console: JSON for the readers, tags and
 * broker, and Prometheus metrics for scraping. The JSON functions build from the inside out,
 * making nested objects and arrays first and inserting them as raw text. MetricsText appends to
 * one string through Metric objects, whose construction order is the order of the output. Nothing
 * here keeps state between calls; apart from the list of setting keys, the output comes from the
 * arguments.
 */
#include "gateway/ConsoleText.h"

#include <cstdio>
#include <span>

#include "core/HexText.h"
#include "core/JsonText.h"
#include "core/ReaderSettings.h"
#include "core/UtcTime.h"
#include "epc/Decode.h"

namespace {
// The states korvan_reader_state writes a sample for. A state missing here would leave a reader in
// it with 0 in all its samples.
constexpr ReaderState kStates[] = {ReaderState::Connected, ReaderState::NotAnswering, ReaderState::Disconnected,
                                   ReaderState::Stopped};

// Converts a counter to the signed type the JSON fields are given; a value above 2^63 - 1 would
// come out negative.
long long whole(std::uint64_t value) { return static_cast<long long>(value); }

// A rate as JsonText writes one: tenths.
std::string rateText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The points are already JSON numbers, so they are joined as they are, in the order of the series:
// 1.26 and 3 become 1.3 and 3.0.
std::string seriesJson(const std::vector<double> &series)
{
    std::vector<std::string> points;
    points.reserve(series.size());
    for (const double value : series)
        points.push_back(rateText(value));
    return JsonArray(points);
}

// The antenna number becomes the key of its series, since JSON object keys are text. The series go
// in with raw because they are finished JSON; as a plain field they would become quoted strings.
std::string historyJson(const RateHistory &history)
{
    JsonText byAntenna;
    for (const auto &[antenna, series] : history.readsPerSByAntenna)
        byAntenna.raw(std::to_string(antenna), seriesJson(series));
    return JsonText()
        .raw("tags_per_s", seriesJson(history.tagsPerS))
        .raw("reads_per_s_by_antenna", byAntenna.close())
        .close();
}

// seen.reader is an index into site.readers, so the tag must come from the same snapshot and the
// index must be in range. The span covers only the epcBytes in use, not the whole EPC array, and
// borrows from seen.
std::string tagJson(const SiteSnapshot &site, const SiteTag &seen)
{
    const std::span<const std::uint8_t> epc(seen.tag.epc.data(), seen.tag.epcBytes);
    JsonText json;
    json.field("reader", site.readers[seen.reader].id)
        .field("antenna", seen.tag.antenna)
        .field("rssi", seen.tag.rssiDbm)
        .field("epc", BytesToHex(epc.data(), static_cast<int>(epc.size())));
    const std::string identity = korvan::epc::identityUri(korvan::epc::decodeEpc(epc, seen.tag.pc));
    // The key is left out when decoding yields no URI, so a reader of this JSON must not count on
    // it.
    if (!identity.empty())
        json.field("identity", identity);
    return json.field("time", IsoTimeUtc(seen.tag.timeUs)).close();
}

// A Prometheus metric: its HELP and TYPE lines, then its samples.
class Metric {
public:
    // The header lines are written at once, on construction. The text format wants a metric's
    // samples together under its header, so finish one Metric's samples before constructing the
    // next on the same string. The string and the name are held by reference and pointer and must
    // outlive the object.
    Metric(std::string &out, const char *name, const char *type, const char *help) : out_(out), name_(name)
    {
        out_ += std::string("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
    }
    // labels: "name=\"value\",…" already escaped, or empty.
    Metric &sample(const std::string &labels, double value)
    {
        char number[48];
        // 17 significant digits are enough to read the same double back, and whole counts still
        // print plainly, 1500 as 1500.
        std::snprintf(number, sizeof number, "%.17g", value);
        out_ += name_;
        if (!labels.empty())
            out_ += '{' + labels + '}';
        out_ += ' ';
        out_ += number;
        out_ += '\n';
        return *this;
    }

private:
    std::string &out_;
    const char *name_;
};

// name="value" with the value escaped as the text format asks (backslash, quote, line feed).
std::string label(const char *name, const std::string &value)
{
    std::string text = std::string(name) + "=\"";
    for (const char c : value) {
        if (c == '\\' || c == '"')
            text += '\\';
        // A raw line feed would end the sample line early, so it is written as a backslash and an
        // n. The backslash and quote are kept, with the backslash added above in front.
        text += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return text + '"';
}

// A stopped reader counts as up because its connection is still open; of the states in kStates,
// NotAnswering and Disconnected give 0.
bool up(ReaderState state) { return state == ReaderState::Connected || state == ReaderState::Stopped; }
} // namespace

std::string ReaderJson(const ReaderSample &reader, bool withHistory)
{
    // Both objects are keyed by antenna number and built before the main one, which takes their
    // closed text. A reader without reads gets empty objects.
    JsonText readsPerAntenna, readsTotal;
    for (const auto &[antenna, rate] : reader.readsPerSByAntenna)
        readsPerAntenna.field(std::to_string(antenna), rate);
    for (const auto &[antenna, reads] : reader.view.readsByAntenna)
        readsTotal.field(std::to_string(antenna), whole(reads));
    JsonText json;
    json.field("id", reader.id)
        .field("state", ReaderStateName(reader.view.state))
        .field("since", IsoTimeUtc(reader.view.sinceUs))
        .field("protocol", AddressProtocolName(reader.address))
        .field("address", reader.address)
        .field("tags_per_s", reader.tagsPerS)
        .field("reads_per_s", reader.readsPerS)
        .raw("reads_per_antenna", readsPerAntenna.close())
        .field("tags_total", whole(reader.view.tagsTotal))
        .raw("reads_total", readsTotal.close())
        .field("reconnects", whole(reader.view.reconnects))
        .field("outbox_messages", static_cast<long long>(reader.outbox.queued))
        .field("outbox_memory_bytes", whole(reader.outbox.memoryBytes))
        .field("outbox_spool_bytes", whole(reader.outbox.spooledBytes))
        .field("dropped", whole(reader.outbox.dropped));
    // Needs both the caller's wish and a history to be present; otherwise the key is absent, not
    // null.
    if (withHistory && reader.history)
        json.raw("history", historyJson(*reader.history));
    return json.close();
}

std::string ReadersJson(const SiteSnapshot &site)
{
    std::vector<std::string> readers;
    for (const ReaderSample &reader : site.readers)
        readers.push_back(ReaderJson(reader, true));
    return JsonArray(readers);
}

// The tags are written in snapshot order, each with its reader's id looked up by index, so
// site.readers must be the list those indexes were made for. withHistory applies to all the
// readers alike.
std::string SiteJson(const SiteSnapshot &site, bool withHistory)
{
    std::vector<std::string> readers, tags;
    for (const ReaderSample &reader : site.readers)
        readers.push_back(ReaderJson(reader, withHistory));
    for (const SiteTag &tag : site.tags)
        tags.push_back(tagJson(site, tag));
    const std::string broker = JsonText()
                                   .field("connected", site.brokerConnected)
                                   .field("since", IsoTimeUtc(site.brokerSinceUs))
                                   .field("published", whole(site.published))
                                   .close();
    return JsonText()
        .field("time", IsoTimeUtc(site.timeUs))
        .field("version", site.gatewayVersion)
        .field("boot", site.boot)
        .raw("broker", broker)
        .raw("readers", JsonArray(readers))
        .raw("tags", JsonArray(tags))
        .close();
}

// Each block below finishes one metric before the next Metric is constructed. Single-sample
// metrics use a temporary; those with a sample per reader use a named object that the loops add
// to. Without readers, the per-reader metrics still have their header lines.
std::string MetricsText(const SiteSnapshot &site, const ConsoleCounts &console)
{
    std::string out;
    Metric(out, "korvan_build_info", "gauge", "The gateway's version and the id of this start; always 1.")
        .sample(label("version", site.gatewayVersion) + ',' + label("boot", site.boot), 1);
    Metric(out, "korvan_broker_connected", "gauge", "1 while the gateway is connected to its MQTT broker, else 0.")
        .sample({}, site.brokerConnected ? 1 : 0);
    Metric(out, "korvan_messages_published_total", "counter",
           "Tag and event messages the broker took (acknowledged with QoS 1) since the start.")
        .sample({}, static_cast<double>(site.published));
    Metric readerUp(out, "korvan_reader_up", "gauge",
                    "1 while the reader's connection is open and answering (connected or stopped), else 0.");
    for (const ReaderSample &reader : site.readers)
        readerUp.sample(label("reader", reader.id), up(reader.view.state) ? 1 : 0);
    // One sample for each entry of kStates, so a reader that is NotAnswering gives 0, 1, 0, 0 in
    // that order. The zeros let a query see a state end, not just begin.
    Metric state(out, "korvan_reader_state", "gauge", "1 for the state the reader is in, 0 for the others.");
    for (const ReaderSample &reader : site.readers)
        for (const ReaderState each : kStates)
            state.sample(label("reader", reader.id) + ',' + label("state", ReaderStateName(each)),
                         reader.view.state == each ? 1 : 0);
    Metric reads(out, "korvan_reads_total", "counter",
                 "Reads the reader reported (seen counts added) since the start, by antenna (0: not told).");
    for (const ReaderSample &reader : site.readers)
        for (const auto &[antenna, count] : reader.view.readsByAntenna)
            reads.sample(label("reader", reader.id) + ',' + label("antenna", std::to_string(antenna)),
                         static_cast<double>(count));
    // Metrics with one value per reader, as a table so that a new one needs only a row. The
    // lambdas capture nothing and so convert to plain function pointers. The queued count is
    // signed and is raised to at least 0 first, as a negative value would turn into a huge
    // unsigned one.
    const struct {
        const char *name;
        const char *type;
        const char *help;
        std::uint64_t (*value)(const ReaderSample &);
    } perReader[] = {
        {"korvan_tags_total", "counter", "Tag entries published since the start.",
         [](const ReaderSample &r) { return r.view.tagsTotal; }},
        {"korvan_reconnects_total", "counter", "Connections to the reader opened again since the start.",
         [](const ReaderSample &r) { return r.view.reconnects; }},
        {"korvan_outbox_messages", "gauge", "The reader's messages in the outbox, not yet acknowledged by the broker.",
         [](const ReaderSample &r) { return static_cast<std::uint64_t>(std::max<std::int64_t>(r.outbox.queued, 0)); }},
        {"korvan_dropped_total", "counter",
         "The reader's messages dropped since the start because the outbox was full.",
         [](const ReaderSample &r) { return r.outbox.dropped; }},
    };
    // Metrics outside, readers inside: the other nesting would scatter a metric's samples and
    // repeat its header for each reader.
    for (const auto &metric : perReader) {
        Metric each(out, metric.name, metric.type, metric.help);
        for (const ReaderSample &reader : site.readers)
            each.sample(label("reader", reader.id), static_cast<double>(metric.value(reader)));
    }
    // Two samples per reader, told apart by the where label, so a sum over that label gives the
    // reader's total.
    Metric bytes(out, "korvan_outbox_bytes", "gauge",
                 "Bytes the reader's waiting messages take in memory and in the spool on disk.");
    for (const ReaderSample &reader : site.readers) {
        bytes.sample(label("reader", reader.id) + ',' + label("where", "memory"),
                     static_cast<double>(reader.outbox.memoryBytes));
        bytes.sample(label("reader", reader.id) + ',' + label("where", "spool"),
                     static_cast<double>(reader.outbox.spooledBytes));
    }
    Metric(out, "korvan_http_refused_total", "counter",
           "What the web console refused or delayed at its bounds: event streams beyond those it serves at once, "
           "connections that waited for a free thread.")
        .sample(label("reason", "streams"), static_cast<double>(console.streamsRefused))
        .sample(label("reason", "busy"), static_cast<double>(console.connectionsWaited));
    return out;
}

// Flattens the groups into one array in their own order; the grouping itself does not appear in
// the output.
std::string SettingKeysJson()
{
    std::vector<std::string> keys;
    for (const SettingGroup &group : SettingGroups())
        for (const SettingKey &key : group.keys)
            keys.push_back(JsonText().field("key", key.name).field("accepted", key.accepted).close());
    return JsonArray(keys);
}
