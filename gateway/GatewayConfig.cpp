/*
 * Turns the gateway's TOML text into a GatewayConfig with checked values, or throws a ConfigError
 * at the first problem. LoadGatewayConfig reads the file and hands its text to ParseGatewayConfig,
 * which parses it and has configOf fill one struct per table. Tables with fixed keys go through a
 * TableReader, which overwrites a field's default when its key is present and notes the key's
 * name, so refuseUnknown has to come after the last key is read. Checks that span keys follow once
 * the fields are filled. ReaderSettingsOf turns a finished ReaderConfig into setting keys and
 * values.
 */
#include "gateway/GatewayConfig.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include <toml++/toml.h>

#include "gateway/BrokerUrl.h"
#include "gateway/WebRequest.h"
#include "reader/Address.h"

namespace {
int lineOf(const toml::node &node) { return static_cast<int>(node.source().begin.line); }

// As it never returns, the code after a check can rely on the node's type, and reportModeOf can
// end on it without a return value.
[[noreturn]] void refuse(const toml::node &node, const std::string &reason) { throw ConfigError(lineOf(node), reason); }

// Reads the keys of one table into their fields; every key must be known.
class TableReader {
public:
    // Keeps a reference, so the table must outlive the reader. The name goes before the key in
    // messages and brings its own dot, as in "broker.".
    TableReader(const toml::table &table, std::string name) : table_(table), name_(std::move(name)) {}

    void text(const char *key, std::string &field)
    {
        if (const toml::node *node = take(key)) {
            if (!node->is_string())
                refuse(*node, name_ + key + " must be a string");
            field = node->as_string()->get();
        }
    }
    void integer(const char *key, int &field, int low, int high)
    {
        if (const toml::node *node = take(key))
            field = whole(*node, key, low, high);
    }
    void flag(const char *key, bool &field)
    {
        if (const toml::node *node = take(key)) {
            if (!node->is_boolean())
                refuse(*node, name_ + key + " must be true or false");
            field = node->as_boolean()->get();
        }
    }
    // Notes the key even when the table lacks it and then returns null, which the callers take as
    // "keep the default". A key read straight from the table instead would be refused by
    // refuseUnknown().
    const toml::node *take(const char *key)
    {
        taken_.insert(key);
        return table_.get(key);
    }
    // The limits are ints, so a value within them fits the narrowing cast. It takes a node, not
    // just a key, so that list elements can be checked too, each refused at its own line.
    int whole(const toml::node &node, const std::string &key, int low, int high) const
    {
        return static_cast<int>(whole64(node, key, low, high));
    }
    // Both limits are allowed values. The type is tested first because as_integer() gives null for
    // any other node, a float such as 5.0 included.
    std::int64_t whole64(const toml::node &node, const std::string &key, std::int64_t low, std::int64_t high) const
    {
        if (!node.is_integer() || node.as_integer()->get() < low || node.as_integer()->get() > high)
            refuse(node,
                   name_ + key + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
        return node.as_integer()->get();
    }
    // Both callers give a low limit above zero, so the cast to unsigned cannot change the value.
    void bytes(const char *key, std::uint64_t &field, std::int64_t low, std::int64_t high)
    {
        if (const toml::node *node = take(key))
            field = static_cast<std::uint64_t>(whole64(*node, key, low, high));
    }
    // Refuses the first key that no field took (a misspelt key must not be ignored).
    void refuseUnknown() const
    {
        // toml++ keeps a table sorted by key, so of two unknown keys the one first by name is
        // told, not the one on the earlier line.
        for (const auto &[key, node] : table_)
            if (!taken_.count(std::string(key.str())))
                refuse(node, "unknown key " + name_ + std::string(key.str()));
    }

private:
    const toml::table &table_;
    std::string name_;
    std::set<std::string> taken_;
};

// An absent table reads as the caller's empty one, so its fields keep their defaults and go
// through the same code. The result refers to root or to empty, and both must outlive it.
const toml::table &tableAt(const toml::table &root, const char *name, const toml::table &empty)
{
    const toml::node *node = root.get(name);
    if (!node)
        return empty;
    if (!node->is_table())
        refuse(*node, std::string("[") + name + "] must be a table");
    return *node->as_table();
}

BrokerConfig brokerOf(const toml::table &table)
{
    BrokerConfig broker;
    TableReader reader(table, "broker.");
    reader.text("url", broker.url);
    reader.text("ca_file", broker.caFile);
    reader.text("client_id", broker.clientId);
    reader.text("username", broker.username);
    reader.text("password_file", broker.passwordFile);
    reader.text("topic_prefix", broker.topicPrefix);
    reader.integer("qos", broker.qos, 0, 1);
    // Only the key's presence is kept: the 0 stays when the key is absent, since a given value is
    // at least 1.
    int bufferMessages = 0;
    reader.integer("buffer_messages", bufferMessages, 1, 10000000);
    broker.bufferMessagesGiven = bufferMessages > 0;
    // From 1 MiB (1 << 20 = 1048576) to 1 TiB. The upper limit is shifted as a 64-bit number
    // because 1 << 40 does not fit an int.
    reader.bytes("buffer_bytes", broker.bufferBytes, 1 << 20, std::int64_t(1) << 40);
    reader.text("spool_dir", broker.spoolDir);
    reader.bytes("spool_bytes", broker.spoolBytes, 1 << 20, std::int64_t(1) << 50);
    reader.integer("health_s", broker.healthS, 1, 86400);
    reader.flag("home_assistant", broker.homeAssistant);
    // Looked up before refuseUnknown(), which would refuse the key too, but only as unknown and
    // without telling where the password belongs.
    if (const toml::node *password = table.get("password"))
        refuse(*password, "broker.password is not taken from this file: put it in a file named by password_file");
    reader.refuseUnknown();
    // The checks below see defaults as well as given values. Without [broker] the table is the
    // empty one from configOf, which has no place in the file, so the line is 0.
    const int line = lineOf(table);
    if (const std::string problem = BrokerUrlProblem(broker.url); !problem.empty())
        throw ConfigError(line, "broker.url: " + problem);
    if (!broker.spoolDir.empty() && broker.spoolDir.front() != '/')
        throw ConfigError(line, "broker.spool_dir must be an absolute path, or \"\" to keep messages in memory only");
    if (broker.clientId.empty() || broker.clientId.size() > 128)
        throw ConfigError(line, "broker.client_id must have 1 to 128 characters");
    if (!IsValidReaderId(broker.clientId))
        throw ConfigError(line, "broker.client_id is a topic level: letters, digits, '_' and '-' only");
    // The empty test has to come first, as front() and back() are undefined on an empty string.
    // '#' and '+' are MQTT's wildcards, which a published topic may not contain. "site/korvan"
    // passes, "/korvan" does not.
    if (broker.topicPrefix.empty() || broker.topicPrefix.find_first_of("#+") != std::string::npos ||
        broker.topicPrefix.front() == '/' || broker.topicPrefix.back() == '/')
        throw ConfigError(line, "broker.topic_prefix must be a topic without '#', '+' or a '/' at either end");
    return broker;
}

HttpConfig httpOf(const toml::table &table)
{
    HttpConfig http;
    TableReader reader(table, "http.");
    reader.text("listen", http.listen);
    reader.text("token_file", http.tokenFile);
    reader.text("cert_file", http.certFile);
    reader.text("key_file", http.keyFile);
    reader.refuseUnknown();
    const int line = lineOf(table);
    // Keys without a listen address are refused rather than ignored; with no keys at all the
    // console stays off and the checks further down are skipped.
    if (http.listen.empty() && !table.empty())
        throw ConfigError(line, "http.listen is needed: the console is off only without [http]");
    if (http.listen.empty())
        return http;
    std::string problem;
    const std::optional<ListenAddress> listen = ParseListenAddress(http.listen, &problem);
    if (!listen)
        throw ConfigError(line, "http.listen \"" + http.listen + "\": " + problem);
    // Off the machine's own address, the console would be open to the network without a token.
    if (!listen->loopback && http.tokenFile.empty())
        throw ConfigError(line, "http.token_file is needed when http.listen is not a loopback address");
    // True when just one of the two is given; both or neither pass.
    if (http.certFile.empty() != http.keyFile.empty())
        throw ConfigError(line, "http.cert_file and http.key_file go together (HTTPS)");
    return http;
}

ReportMode reportModeOf(const toml::node &node)
{
    // A value that is not a string becomes "", which matches none of the names and so ends in the
    // same refusal. Comparing with ReportModeName() keeps the spelling of the modes in one place.
    const std::string name = node.is_string() ? node.as_string()->get() : "";
    for (ReportMode mode : {ReportMode::Every, ReportMode::Unique, ReportMode::Presence})
        if (name == ReportModeName(mode))
            return mode;
    refuse(node, "reader.report must be \"every\", \"unique\" or \"presence\"");
}

// A reader's gen2 table under korvan-cli's key names (gen2.session = 1, gen2.select.1 = "epc:32:3034"): strings
// or whole numbers, each checked as korvan-cli checks it.
void takeGen2(const toml::node &node, const std::string &name, SettingValues &values)
{
    // A dotted TOML key arrives as nested tables, so the walk puts the name together again: gen2,
    // then gen2.select, then gen2.select.1, where the value is stored.
    if (const toml::table *table = node.as_table()) {
        for (const auto &[key, child] : *table)
            takeGen2(child, name + "." + std::string(key.str()), values);
        return;
    }
    if (!IsSettingKey(name))
        refuse(node, "unknown key reader." + name);
    if (node.is_string())
        values[name] = node.as_string()->get();
    else if (node.is_integer())
        values[name] = std::to_string(node.as_integer()->get());
    else
        refuse(node, "reader." + name + " must be a string or a whole number");
    // Each setting is checked alone as soon as it is stored, so a refusal carries the line of its
    // own key.
    if (const std::vector<std::string> problems = CheckAssignments({{name, values[name]}}); !problems.empty())
        refuse(node, "reader." + problems.front());
}

ReaderConfig readerOf(const toml::node &node)
{
    if (!node.is_table())
        refuse(node, "[[reader]] must be a table");
    const toml::table &table = *node.as_table();
    ReaderConfig reader;
    TableReader fields(table, "reader.");
    fields.text("id", reader.id);
    fields.text("address", reader.address);
    // An empty list is refused because an empty antennas vector already means that the key was
    // left out.
    if (const toml::node *antennas = fields.take("antennas")) {
        if (!antennas->is_array() || antennas->as_array()->empty())
            refuse(*antennas, "reader.antennas must be a list of antenna ports, e.g. [1, 2]");
        // A port given twice stays in the vector twice; ReaderSettingsOf only asks whether a port
        // is listed, so it counts once.
        for (const toml::node &port : *antennas->as_array())
            reader.antennas.push_back(fields.whole(port, "antennas", 1, RFID_MAX_PORTS));
    }
    // The field is an optional, so a given 0 dBm differs from no power given; integer() could not
    // fill it.
    if (const toml::node *power = fields.take("power_dbm"))
        reader.powerDbm = fields.whole(*power, "power_dbm", 0, 32);
    if (const toml::node *gen2 = fields.take("gen2")) {
        if (!gen2->is_table())
            refuse(*gen2, "reader.gen2 must be a table of gen2 settings, e.g. gen2.session = 1");
        takeGen2(*gen2, "gen2", reader.gen2);
    }
    if (const toml::node *report = fields.take("report"))
        reader.report = reportModeOf(*report);
    fields.integer("unique_window_s", reader.uniqueWindowS, 1, 86400);
    fields.integer("departure_s", reader.departureS, 1, 86400);
    fields.integer("batch_max", reader.batchMax, 1, 10000);
    fields.integer("batch_linger_ms", reader.batchLingerMs, 0, 60000);
    fields.integer("pause_ms", reader.pauseMs, 0, 3600000);
    fields.refuseUnknown();
    // The default id is empty, so this also refuses a reader without an id.
    if (!IsValidReaderId(reader.id))
        refuse(node, "reader.id \"" + reader.id + "\" must be 1 to 64 letters, digits, '_' or '-'");
    // The library's own grammar: an address it would refuse to open is refused here, not retried for ever.
    if (std::string problem; !korvan::reader::parseReaderAddress(reader.address, &problem))
        refuse(node, "reader.address \"" + reader.address + "\": " + problem);
    return reader;
}

GatewayConfig configOf(const toml::table &root)
{
    // Runs before the tables are read, so a misspelt table name is told ahead of problems inside
    // the tables.
    for (const auto &[key, node] : root)
        if (key != "broker" && key != "reader" && key != "backoff" && key != "http")
            refuse(node, "unknown key " + std::string(key.str()));
    // Has to outlive the backoff reader below, which keeps a reference to it when [backoff] is
    // absent.
    const toml::table empty;
    GatewayConfig config;
    config.broker = brokerOf(tableAt(root, "broker", empty));
    config.http = httpOf(tableAt(root, "http", empty));
    TableReader backoff(tableAt(root, "backoff", empty), "backoff.");
    backoff.integer("min_ms", config.backoffMinMs, 10, 600000);
    backoff.integer("max_ms", config.backoffMaxMs, 10, 600000);
    backoff.refuseUnknown();
    // Compares the final values, defaults included: min_ms = 40000 alone is refused, as max_ms
    // stays 30000. Equal bounds pass and give a constant wait.
    if (config.backoffMaxMs < config.backoffMinMs)
        throw ConfigError(0, "backoff.max_ms must not be below backoff.min_ms");
    const toml::node *readers = root.get("reader");
    if (!readers)
        throw ConfigError(0, "no [[reader]]: the gateway needs at least one reader");
    if (!readers->is_array_of_tables())
        refuse(*readers, "reader must be written [[reader]]");
    std::set<std::string> ids;
    for (const toml::node &node : *readers->as_array()) {
        config.readers.push_back(readerOf(node));
        // The second member of insert()'s result is false when the id was there already. Topics
        // are built from the id, so two readers sharing one would share their topics.
        if (!ids.insert(config.readers.back().id).second)
            refuse(node, "reader.id \"" + config.readers.back().id + "\" is given twice");
    }
    return config;
}
} // namespace

// Starts from the gen2 keys and adds the antenna keys. With antennas [1, 6] and power_dbm 20,
// ports 1 and 6 get enabled "on" and the other ports "off", while power "20" goes to ports 1 to 4
// and 6.
SettingValues ReaderSettingsOf(const ReaderConfig &config)
{
    SettingValues values = config.gen2;
    const auto listed = [&](int port) {
        return std::find(config.antennas.begin(), config.antennas.end(), port) != config.antennas.end();
    };
    const auto key = [](int port, const char *what) { return "antenna." + std::to_string(port) + "." + what; };
    for (int port = 1; port <= RFID_MAX_PORTS && !config.antennas.empty(); ++port)
        values[key(port, "enabled")] = listed(port) ? "on" : "off";
    // Ports 5-8 are on some readers only: a file that uses them lists them.
    for (int port = 1; port <= RFID_MAX_PORTS && config.powerDbm; ++port)
        if (port <= 4 || listed(port))
            values[key(port, "power")] = std::to_string(*config.powerDbm);
    return values;
}

bool IsValidReaderId(std::string_view id)
{
    // Plain ASCII ranges keep the locale out of it and refuse the bytes of accented UTF-8 letters.
    // With '/', '+' and '#' left out, an id stays a single topic level.
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

std::string_view ReportModeName(ReportMode mode)
{
    switch (mode) {
    case ReportMode::Unique:
        return "unique";
    case ReportMode::Presence:
        return "presence";
    // Leaves by break, so the return at the end also serves a value outside the enum.
    case ReportMode::Every:
        break;
    }
    return "every";
}

GatewayConfig ParseGatewayConfig(std::string_view text)
{
    // Only toml++'s own errors are converted here; a ConfigError thrown by the checks passes
    // through with its line.
    try {
        return configOf(toml::parse(text));
    } catch (const toml::parse_error &error) {
        throw ConfigError(static_cast<int>(error.source().begin.line), std::string(error.description()));
    }
}

GatewayConfig LoadGatewayConfig(const std::string &path)
{
    std::ifstream file(path);
    if (!file)
        throw ConfigError(0, "cannot read " + path);
    // The extra parentheses round the first iterator keep this from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return ParseGatewayConfig(text);
}

// An empty file fails, as getline() finds no line, but a blank first line comes back as an empty
// string. The carriage return of a CRLF line end is cut; spaces stay part of the password.
std::string ReadPasswordFile(const std::string &path, const std::string &what)
{
    std::ifstream file(path);
    std::string password;
    if (!file || !std::getline(file, password))
        throw ConfigError(0, "cannot read the " + what + " " + path);
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return password;
}
