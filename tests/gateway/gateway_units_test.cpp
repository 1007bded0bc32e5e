// The gateway's units that need no broker and no reader: its file, its JSON, report modes, batches and commands.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <fstream>

#include "core/JsonText.h"
#include "core/UtcTime.h"
#include "gateway/BrokerUrl.h"
#include "gateway/GatewayCommand.h"
#include "gateway/GatewayConfig.h"
#include "gateway/HomeAssistant.h"
#include "gateway/Payloads.h"
#include "gateway/ReportFilter.h"
#include "gateway/TagBatch.h"
#include "gateway/Topics.h"

namespace {
// Parses a payload the tests are about to look into. Bad JSON fails the test but doesn't stop it:
// the caller gets an empty object, so its own checks on members fail too. An array parses without
// error and also gives an empty object, so it shows up only through the missing members.
QJsonObject objectOf(const std::string &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.object();
}

// Sets just the EPC and the antenna. The other fields keep the defaults of TagRead, so a test that
// checks one of them must set it first.
TagRead readOf(std::vector<std::uint8_t> epc, int antenna = 1)
{
    TagRead read;
    read.epc = std::move(epc);
    read.antenna = antenna;
    return read;
}

// The report filters and batches take times as microsecond counts, so a window of 10 s is 10 *
// kSecond = 10000000.
constexpr std::int64_t kSecond = 1000000;

// A reader with the two keys that suffice, and no [broker] table; ReaderIdsAreTopicLevels checks
// that a file of just this is accepted.
const char *const kReader = R"(
[[reader]]
id = "dock-1"
address = "korvan://192.168.1.200:4001"
)";
} // namespace

// The first reader sets its optional keys, so each check on it shows a value taken from the text.
// The second gives only id and address, so the checks on it pin the defaults. A new key belongs in
// both the text and the checks.
TEST(GatewayConfig, ReadsEveryKeyOfTheFile)
{
    const GatewayConfig config = ParseGatewayConfig(R"(
[broker]
url = "mqtts://broker.example:8884"
ca_file = "/etc/ssl/ca.pem"
client_id = "gw-7"
username = "korvan"
password_file = "/etc/korvan/password"
topic_prefix = "site/a"
qos = 0
buffer_bytes = 2097152
spool_dir = "/var/spool/korvan"
spool_bytes = 8388608
health_s = 3
home_assistant = true

[backoff]
min_ms = 100
max_ms = 400

[[reader]]
id = "dock-1"
address = "llrp://10.0.0.5"
antennas = [1, 3, 6]
power_dbm = 27
gen2.session = 1
gen2.target = "A"
gen2.population = 64
gen2.mode = "reader"
gen2.select.1 = "epc:32:3034"
gen2.select.2 = "none"
report = "presence"
unique_window_s = 4
departure_s = 2
batch_max = 50
batch_linger_ms = 20
pause_ms = 250

[[reader]]
id = "belt_2"
address = "serial:///dev/ttyUSB0?baud=57600"
)");
    EXPECT_EQ(config.broker.url, "mqtts://broker.example:8884");
    EXPECT_EQ(config.broker.caFile, "/etc/ssl/ca.pem");
    EXPECT_EQ(config.broker.clientId, "gw-7");
    EXPECT_EQ(config.broker.username, "korvan");
    EXPECT_EQ(config.broker.passwordFile, "/etc/korvan/password");
    EXPECT_EQ(config.broker.topicPrefix, "site/a");
    EXPECT_EQ(config.broker.qos, 0);
    EXPECT_EQ(config.broker.bufferBytes, 2097152u);
    EXPECT_EQ(config.broker.spoolDir, "/var/spool/korvan");
    EXPECT_EQ(config.broker.spoolBytes, 8388608u);
    EXPECT_EQ(config.broker.healthS, 3);
    EXPECT_TRUE(config.broker.homeAssistant);
    EXPECT_EQ(config.backoffMinMs, 100);
    EXPECT_EQ(config.backoffMaxMs, 400);
    ASSERT_EQ(config.readers.size(), 2u);
    const ReaderConfig &dock = config.readers[0];
    EXPECT_EQ(dock.id, "dock-1");
    EXPECT_EQ(dock.antennas, (std::vector<int>{1, 3, 6}));
    EXPECT_EQ(dock.powerDbm, 27);
    // The dotted keys end up in one map under their full names, and numbers become text:
    // gen2.population = 64 is kept as "64". That is the form the reader's settings have elsewhere,
    // so they can be passed on unchanged.
    EXPECT_EQ(dock.gen2, (SettingValues{{"gen2.session", "1"},
                                        {"gen2.target", "A"},
                                        {"gen2.population", "64"},
                                        {"gen2.mode", "reader"},
                                        {"gen2.select.1", "epc:32:3034"},
                                        {"gen2.select.2", "none"}}));
    EXPECT_EQ(dock.report, ReportMode::Presence);
    EXPECT_EQ(dock.uniqueWindowS, 4);
    EXPECT_EQ(dock.departureS, 2);
    EXPECT_EQ(dock.batchMax, 50);
    EXPECT_EQ(dock.batchLingerMs, 20);
    EXPECT_EQ(dock.pauseMs, 250);
    const ReaderConfig &belt = config.readers[1];
    // From here on the values are defaults. A power that was not given stays unset instead of
    // becoming a number, so it can be told from a power that was asked for.
    EXPECT_EQ(belt.report, ReportMode::Every);
    EXPECT_TRUE(belt.antennas.empty());
    EXPECT_FALSE(belt.powerDbm);
    EXPECT_TRUE(belt.gen2.empty());
    EXPECT_EQ(belt.batchMax, 200);
    // The URL's scheme is turned into the one the MQTT client library expects: mqtts becomes ssl
    // and mqtt becomes tcp. A URL without a port gets 1883 for mqtt, the usual port for plain
    // MQTT.
    EXPECT_EQ(BrokerServerUri(config.broker.url), "ssl://broker.example:8884");
    EXPECT_EQ(BrokerServerUri("mqtt://127.0.0.1"), "tcp://127.0.0.1:1883");
}

TEST(GatewayConfig, RefusesABadFileWithItsLineAndReason)
{
    struct Case {
        const char *text;
        int line;
        const char *reason;
    };
    const Case cases[] = {
        {"[broker\nurl = 1\n", 1, ""},
        {"[broker]\nurl = \"http://x\"\n", 1, "broker.url"},
        {"[broker]\npassword = \"secret\"\n", 2, "password_file"},
        {"[broker]\nqos = 2\n", 2, "broker.qos must be a whole number from 0 to 1"},
        {"[broker]\nhelth_s = 2\n", 2, "unknown key broker.helth_s"},
        {"[broker]\ntopic_prefix = \"a/#\"\n", 1, "topic_prefix"},
        {"[broker]\n", 0, "no [[reader]]"},
        {"[[reader]]\nid = \"dock 1\"\naddress = \"korvan://1.2.3.4\"\n", 1, "reader.id \"dock 1\""},
        {"[[reader]]\nid = \"d\"\naddress = \"korvan://10.0.0.5:\"\n", 1, "no port after ':'"},
        {"[[reader]]\nid = \"d\"\naddress = \"korvan://fe80::1\"\n", 1, "in brackets"},
        {"[[reader]]\nid = \"d\"\naddress = \"llrp://1.2.3.4:70000\"\n", 1, "port"},
        {"[[reader]]\nid = \"d\"\naddress = \"serial://ttyUSB0\"\n", 1, "absolute"},
        {"[[reader]]\nid = \"d\"\naddress = \"korvan://1.2.3.4\"\nreport = \"all\"\n", 4, "reader.report"},
        {"[[reader]]\nid = \"d\"\naddress = \"korvan://1.2.3.4\"\nantennas = [1, 9]\n", 4, "antennas"},
        {"[[reader]]\nid = \"d\"\naddress = \"korvan://1.2.3.4\"\ngen2.session = 4\n", 4,
         "reader.gen2.session: \"4\" is not accepted (0-3)"},
        {"[[reader]]\nid = \"d\"\naddress = \"korvan://1.2.3.4\"\ngen2.sesion = 1\n", 4,
         "unknown key reader.gen2.sesion"},
        {"[[reader]]\nid = \"d\"\naddress = \"korvan://1.2.3.4\"\ngen2.select.3 = \"none\"\n", 4,
         "unknown key reader.gen2.select.3"},
        {"[[reader]]\nid = \"d\"\naddress = \"korvan://1.2.3.4\"\ngen2.population = 1.5\n", 4,
         "reader.gen2.population must be a string or a whole number"},
        {"[[reader]]\nid = \"d\"\naddress = \"korvan://1.2.3.4\"\ngen2 = \"S1\"\n", 4, "reader.gen2 must be a table"},
        {"[[reader]]\nid = \"d\"\naddress = \"korvan://1.2.3.4\"\npower_dbm = 33\n", 4, "power_dbm"},
        {"[[reader]]\nid = \"d\"\naddress = \"korvan://1.2.3.4\"\n\n[[reader]]\nid = \"d\"\naddress = "
         "\"korvan://1.2.3.5\"\n",
         5, "given twice"},
    };
    for (const Case &c : cases) {
        // Only ConfigError counts as a refusal. Another exception type would leave the loop and
        // fail the test, so the parser has to turn its inner errors into ConfigError.
        try {
            ParseGatewayConfig(c.text);
            // Reached only when nothing was thrown. It records the failure and the loop goes on,
            // so one run shows every file that was wrongly accepted.
            ADD_FAILURE() << "accepted:\n" << c.text;
        } catch (const ConfigError &error) {
            EXPECT_EQ(error.line, c.line) << c.text << "\n" << error.what();
            // Only a piece of the message is compared, so its wording may change around the piece
            // that tells the user which key or value is at fault.
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
}

// What the gateway writes at every connection: every port (the listed ones on), power for ports 1-4 and the
// listed ones above them (ports 5-8 are on some readers only), and the gen2 keys as they are.
TEST(GatewayConfig, TheReadersSettingsReachEveryPortItLists)
{
    ReaderConfig reader;
    reader.antennas = {2, 7};
    reader.powerDbm = 25;
    reader.gen2 = {{"gen2.session", "3"}};
    const SettingValues values = ReaderSettingsOf(reader);
    // With antennas 2 and 7 listed, ports 2 and 7 must be "on" and the other six "off". The "off"
    // entries matter: without them a port left on by an earlier setting would stay on. at() throws
    // for a missing key, so a port that was left out fails the test too.
    for (int port = 1; port <= 8; ++port)
        EXPECT_EQ(values.at("antenna." + std::to_string(port) + ".enabled"), port == 2 || port == 7 ? "on" : "off");
    for (const char *key : {"antenna.1.power", "antenna.4.power", "antenna.7.power"})
        EXPECT_EQ(values.at(key), "25") << key;
    // Ports 5 and 8 are not listed, so they must get no power key. Port 7 is above 4 as well but
    // is listed, so it has one.
    EXPECT_EQ(values.count("antenna.5.power") + values.count("antenna.8.power"), 0u);
    EXPECT_EQ(values.at("gen2.session"), "3");
    // The map the gateway builds itself must pass the check of assignments. A key or value added
    // to ReaderSettingsOf that the check refuses would show here.
    EXPECT_TRUE(CheckAssignments(values).empty());
    EXPECT_TRUE(ReaderSettingsOf(ReaderConfig{}).empty()) << "nothing asked, nothing written";
}

// An id becomes one level of an MQTT topic, so '/' (the separator) and '+' and '#' (the wildcards)
// must be refused. The length limit is checked from both sides: 64 characters pass, 65 don't.
// Letters outside ASCII and spaces are refused too.
TEST(GatewayConfig, ReaderIdsAreTopicLevels)
{
    EXPECT_TRUE(IsValidReaderId("dock-1_A"));
    EXPECT_TRUE(IsValidReaderId(std::string(64, 'x')));
    for (const std::string &id : {std::string(), std::string(65, 'x'), std::string("a/b"), std::string("a+"),
                                  std::string("#"), std::string("dock 1"), std::string("düse")})
        EXPECT_FALSE(IsValidReaderId(id)) << id;
    EXPECT_NO_THROW(ParseGatewayConfig(kReader));
}

TEST(GatewayJson, ATagHasEveryFieldOfItsRead)
{
    TagRead read = readOf({0xE2, 0x00, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0x10, 0x01}, 3);
    read.rssiDbm = -52;
    read.seenCount = 3;
    // The microseconds below a millisecond are cut off: 123456 µs into the second becomes .123.
    read.firstSeenUs = 1797356401123456; // 2026-12-15T17:40:01.123Z
    read.lastSeenUs = 1797356401456000;
    const QJsonObject plain = objectOf(TagJson(read));
    EXPECT_EQ(plain.value("epc").toString(), "E20034120000000000001001");
    EXPECT_EQ(plain.value("antenna").toInt(), 3);
    EXPECT_EQ(plain.value("rssi").toInt(), -52);
    EXPECT_EQ(plain.value("count").toInt(), 3);
    EXPECT_EQ(plain.value("first_seen").toString(), "2026-12-15T17:40:01.123Z");
    EXPECT_EQ(plain.value("last_seen").toString(), "2026-12-15T17:40:01.456Z");
    // The PC and the channel are optional in a read. While they are unset their members are left
    // out altogether, not written as null or 0, so a receiver must test for them.
    EXPECT_FALSE(plain.contains("pc"));
    EXPECT_FALSE(plain.contains("channel"));
    read.pc = 0x3000;
    read.channel = 7;
    const QJsonObject full = objectOf(TagJson(read));
    EXPECT_EQ(full.value("pc").toString(), "3000");
    EXPECT_EQ(full.value("channel").toInt(), 7);

    const std::string reader = "dock-1", boot = "0123456789abcdef";
    // TagsPayload takes tags that are already JSON text and puts them into the message. The two
    // tags here are equal and both stay: a batch isn't freed of duplicates at this point.
    const QJsonObject message = objectOf(TagsPayload({reader, boot, 17}, {TagJson(read), TagJson(read)}));
    EXPECT_EQ(message.value("reader").toString(), "dock-1");
    EXPECT_EQ(message.value("boot").toString(), "0123456789abcdef");
    EXPECT_EQ(message.value("seq").toInt(), 17);
    EXPECT_EQ(message.value("tags").toArray().size(), 2);
}

// Runs the same kind of tag with and without a PC. Without a PC the EPC alone decides, so the
// first row still decodes. With one, the PC can rule the identity out: 0x3100 differs from 0x3000
// only in the bit 0x0100, and that is enough to drop the member for the same EPC.
TEST(GatewayJson, ATagThatDecodesCarriesItsIdentity)
{
    const std::vector<std::uint8_t> sgtin{0x30, 0x34, 0x25, 0x7B, 0xF7, 0x19, 0x4E, 0x40, 0x00, 0x00, 0x1A, 0x85};
    const struct {
        std::vector<std::uint8_t> epc;
        std::optional<std::uint16_t> pc;
        QString identity; // empty: no identity member
    } cases[] = {
        {sgtin, std::nullopt, "urn:epc:id:sgtin:0614141.812345.6789"},
        {sgtin, 0x3000, "urn:epc:id:sgtin:0614141.812345.6789"},
        {sgtin, 0x3100, ""}, // the toggle bit: an ISO numbering, not GS1
        {{0xE2, 0x00, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0x10, 0x01}, 0x3000, ""},
        {{0xF7, 0x38, 0x06, 0x14, 0x14, 0x11, 0x23, 0x45, 0x80, 0x46, 0xA1, 0x40}, std::nullopt,
         "https://id.gs1.org/01/80614141123458/21/6789"}, // SGTIN+: no pure identity, its Digital Link
    };
    for (const auto &row : cases) {
        TagRead read = readOf(row.epc);
        read.pc = row.pc;
        const QJsonObject tag = objectOf(TagJson(read));
        // Presence is checked apart from the value, because reading a missing member also gives an
        // empty string. The next check alone would let an empty "identity" member through.
        EXPECT_EQ(tag.contains("identity"), !row.identity.isEmpty()) << tag.value("epc").toString().toStdString();
        EXPECT_EQ(tag.value("identity").toString(), row.identity);
    }
}

// The text holds a quote, a backslash, a newline and a control character, each of which JSON
// requires to be escaped. Parsing it back must give the very same text.
TEST(GatewayJson, TextIsEscapedAndTimesAreUtcMilliseconds)
{
    const QJsonObject object = objectOf(JsonText().field("t", std::string("a\"b\\c\n\x01")).close());
    EXPECT_EQ(object.value("t").toString(), QString("a\"b\\c\n\x01"));
    EXPECT_EQ(IsoTimeUtc(0), "1970-01-01T00:00:00.000Z");
    // Before 1970 the time has to be rounded down to the second. -1000 µs is 1 ms before the
    // epoch, which is second -1 plus 999 ms; plain division would give second 0 and -1 ms.
    EXPECT_EQ(IsoTimeUtc(-1000), "1969-12-31T23:59:59.999Z");
}

TEST(GatewayJson, StatusHealthGatewayAndResponses)
{
    const QJsonObject status = objectOf(ReaderStatusPayload("dock-2", ReaderState::NotAnswering, "llrp://1.2.3.4", 0));
    EXPECT_EQ(status.value("state").toString(), "not-answering");
    EXPECT_EQ(status.value("protocol").toString(), "llrp");
    EXPECT_EQ(status.value("since").toString(), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(objectOf(ReaderStatusPayload("d", ReaderState::Stopped, "serial:///dev/x", 0)).value("protocol"),
              "korvan");

    ReaderHealth health;
    health.tagsPerS = 12.5;
    // Keyed by antenna number here, but JSON members have text names, so antenna 2 is looked up as
    // "2" below.
    health.readsPerSByAntenna = {{1, 3.0}, {2, 4.5}};
    health.dropped = 2;
    const QJsonObject healthJson = objectOf(HealthPayload("d", health));
    EXPECT_EQ(healthJson.value("tags_per_s").toDouble(), 12.5);
    EXPECT_EQ(healthJson.value("reads_per_antenna").toObject().value("2").toDouble(), 4.5);
    EXPECT_EQ(healthJson.value("dropped").toInt(), 2);
    // None of these was set above, yet their members must be there: a value at its default is
    // written too, unlike the optional fields of a tag.
    for (const char *key : {"reads_per_s", "reconnects", "queued", "spooled", "uptime_s"})
        EXPECT_TRUE(healthJson.contains(key)) << key;

    const QJsonObject online = objectOf(GatewayOnlinePayload({"a", "b"}, "2.1", "0123456789abcdef"));
    EXPECT_EQ(online.value("state").toString(), "online");
    EXPECT_EQ(online.value("boot").toString(), "0123456789abcdef");
    EXPECT_EQ(online.value("readers").toArray().size(), 2);
    EXPECT_EQ(objectOf(GatewayOfflinePayload()).value("state").toString(), "offline");
    // The second argument of ResponsePayload is the result as JSON text, that of RefusalPayload
    // plain words for the "error" member.
    EXPECT_TRUE(objectOf(ResponsePayload("42", "{}")).value("ok").toBool());
    EXPECT_EQ(objectOf(RefusalPayload("42", "no")).value("error").toString(), "no");
}

// The prefix may have several levels ("site/a"), so the reader can't be found by counting levels
// from the start. It is the single level between the prefix and "command".
TEST(GatewayTopics, NamesAndCommandTopics)
{
    const Topics topics("site/a", "gw-1");
    EXPECT_EQ(topics.tags("dock-1"), "site/a/dock-1/tags");
    EXPECT_EQ(topics.gatewayStatus(), "site/a/_gateway/gw-1/status");
    EXPECT_EQ(topics.readerOfCommand("site/a/dock-1/command"), "dock-1");
    // Each topic misses in its own way: another ending, another prefix, two levels where the
    // reader belongs, no such level, an empty one, and a prefix not followed by '/'. The last
    // would get through a check that only compares the start of the text.
    for (const char *other : {"site/a/dock-1/response", "site/b/dock-1/command", "site/a/x/y/command", "site/a/command",
                              "site/a//command", "site/adock/command"})
        EXPECT_EQ(topics.readerOfCommand(other), "") << other;
}

// Each reader gives two messages in a fixed order, the tag scanner and then the sensor. The
// gateway's id is part of both topics, so two gateways with a reader of the same id don't
// overwrite each other's entries. The scanner follows the reader's events topic, the sensor its
// health topic.
TEST(GatewayHomeAssistant, RetainedDiscoveryForAScannerAndASensor)
{
    const auto messages = HomeAssistantDiscovery(Topics("korvan", "gw-1"), "gw-1", "dock-1");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].topic, "homeassistant/tag/korvan_gw-1_dock-1/config");
    EXPECT_EQ(objectOf(messages[0].payload).value("topic").toString(), "korvan/dock-1/events");
    EXPECT_EQ(messages[1].topic, "homeassistant/sensor/korvan_gw-1_dock-1_tags_per_s/config");
    EXPECT_EQ(objectOf(messages[1].payload).value("state_topic").toString(), "korvan/dock-1/health");
}

// The window starts at the read that passed, and its end is outside it: after a pass at 0 s, 9 s
// is refused and 10 s passes. The refused read at 9 s must not extend the window, or 10 s would be
// refused too. The pass at 10 s opens a new one, so 19 s is refused. Each EPC has its own window,
// which is why b passes at 9 s.
TEST(GatewayReports, UniquePassesATagOncePerWindow)
{
    UniqueWindow window(10 * kSecond);
    const TagRead a = readOf({1, 2}), b = readOf({3, 4});
    EXPECT_TRUE(window.passes(a, 0));
    EXPECT_FALSE(window.passes(a, 9 * kSecond));
    EXPECT_TRUE(window.passes(b, 9 * kSecond));
    EXPECT_TRUE(window.passes(a, 10 * kSecond));
    EXPECT_FALSE(window.passes(a, 19 * kSecond));
}

// Sends 5000 different tags a second apart through a window of 1 s, so each window has closed when
// the next tag comes. A gateway runs for long, and without forgetting the map would hold all 5000.
// The bound of 2048 lets the filter clear up now and then instead of at each read.
TEST(GatewayReports, UniqueForgetsClosedWindows)
{
    UniqueWindow window(kSecond);
    for (int tag = 0; tag < 5000; ++tag)
        window.passes(readOf({std::uint8_t(tag >> 8), std::uint8_t(tag)}), tag * kSecond);
    EXPECT_LT(window.size(), 2048u);
}

// sighted() is true only for an arrival; a later sighting just moves the time last seen. Tag a is
// last seen at 3 s, so it is still present at 7 s (4 s unseen) and departs at 8 s (5 s unseen).
// Tag b, seen at 4 s, stays. departures() also removes what it returns, so the sighting at 9 s is
// an arrival again.
TEST(GatewayReports, PresenceArrivesOnceAndDepartsWhenUnseen)
{
    PresenceTracker presence(5 * kSecond);
    const TagRead a = readOf({1}, 2), b = readOf({2});
    EXPECT_TRUE(presence.sighted(a, 0));
    EXPECT_FALSE(presence.sighted(a, 3 * kSecond));
    EXPECT_TRUE(presence.sighted(b, 4 * kSecond));
    EXPECT_TRUE(presence.departures(7 * kSecond).empty());
    const std::vector<TagRead> gone = presence.departures(8 * kSecond);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].epc, a.epc);
    // The departed tag comes back with the data of its read, not only its EPC, so the departure
    // event can name the antenna.
    EXPECT_EQ(gone[0].antenna, 2);
    EXPECT_EQ(presence.present(), 1u);
    EXPECT_TRUE(presence.sighted(a, 9 * kSecond)); // back again: a new arrival
}

// The batch holds at most 3 tags for at most 100 ms, with the times in microseconds. The first tag
// comes at 1000, so the batch is due at 1000 + 100000 = 101000 and not a microsecond sooner. The
// tag at 50000 doesn't restart the wait; if it did, a steady flow of tags could delay a batch
// until it was full.
TEST(GatewayReports, BatchGoesWhenFullOrWhenItsFirstTagHasLingered)
{
    TagBatch batch(3, 100);
    EXPECT_FALSE(batch.due(0));
    batch.add("a", 1000);
    batch.add("b", 50000);
    EXPECT_FALSE(batch.due(100999));
    EXPECT_TRUE(batch.due(101000));
    batch.add("c", 60000);
    EXPECT_TRUE(batch.full());
    EXPECT_EQ(batch.take(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(batch.empty());
    // take() also ends the wait of the first tag. An empty batch is never due, however late it is,
    // so no message without tags goes out.
    EXPECT_FALSE(batch.due(1000000));
}

TEST(GatewayCommands, GoodCommandsAreTakenWithTheirKeysAndValues)
{
    const auto start = ParseGatewayCommand(R"({"id":"1","command":"start"})");
    ASSERT_TRUE(std::holds_alternative<GatewayCommand>(start));
    EXPECT_EQ(std::get<GatewayCommand>(start).kind, GatewayCommand::Kind::Start);

    const auto get = ParseGatewayCommand(R"({"id":"2","command":"config-get","keys":["antenna.1.power"]})");
    ASSERT_TRUE(std::holds_alternative<GatewayCommand>(get));
    EXPECT_EQ(std::get<GatewayCommand>(get).keys, std::vector<std::string>{"antenna.1.power"});

    const auto set = ParseGatewayCommand(
        R"({"id":"3","command":"config-set","values":{"antenna.1.power":20,"antenna.2.enabled":"off"}})");
    ASSERT_TRUE(std::holds_alternative<GatewayCommand>(set));
    // The number 20 becomes the text "20", the form in which settings are checked and kept, so a
    // sender may write a number or a string.
    EXPECT_EQ(std::get<GatewayCommand>(set).values,
              (SettingValues{{"antenna.1.power", "20"}, {"antenna.2.enabled", "off"}}));
}

// A refusal carries the command's id as soon as that could be read, so the sender can match it to
// what it sent. Rows whose id is missing or isn't a string can't have one. The last row is 70000
// blanks, which is no JSON either; that its reason is the size shows that the size is checked
// before parsing.
TEST(GatewayCommands, MalformedCommandsAreRefusedWithTheReason)
{
    struct Case {
        std::string payload;
        const char *id;
        const char *reason;
    };
    const Case cases[] = {
        {"{bad", "", "not JSON"},
        {"[1]", "", "JSON object"},
        {R"({"command":"start"})", "", "\"id\""},
        {R"({"id":7,"command":"start"})", "", "\"id\""},
        {R"({"id":"1","command":"reboot"})", "1", "\"command\" must be"},
        {R"({"id":"1","command":"start","extra":1})", "1", "unknown member \"extra\""},
        {R"({"id":"1","command":"info","keys":[]})", "1", "takes no \"keys\""},
        {R"({"id":"1","command":"config-get","keys":["antenna.9.power"]})", "1", "unknown key"},
        {R"({"id":"1","command":"config-get","keys":"antenna.1.power"})", "1", "list of key names"},
        {R"({"id":"1","command":"config-set"})", "1", "needs \"values\""},
        {R"({"id":"1","command":"config-set","values":{"antenna.1.power":"33"}})", "1", "antenna.1.power"},
        {R"({"id":"1","command":"config-set","values":{"antenna.1.power":1.5}})", "1", "string or a whole number"},
        {R"({"id":"1","command":"config-set","values":{"no.such.key":"1"}})", "1", "no.such.key"},
        {std::string(70000, ' '), "", "64 KiB"},
    };
    for (const Case &c : cases) {
        const auto parsed = ParseGatewayCommand(c.payload);
        // Stops at the first command that was wrongly accepted, since std::get on the next line
        // would throw without a refusal in it.
        ASSERT_TRUE(std::holds_alternative<CommandRefusal>(parsed)) << c.payload;
        const CommandRefusal &refusal = std::get<CommandRefusal>(parsed);
        EXPECT_EQ(refusal.id, c.id) << c.payload;
        EXPECT_NE(refusal.reason.find(c.reason), std::string::npos) << c.payload << " -> " << refusal.reason;
    }
}

namespace {
// The members a payload may have by its schema (docs/gateway/NAME.schema.json), and those it must have.
struct SchemaMembers {
    QStringList allowed;
    QStringList required;
};

// Works for a whole schema and for a part of one, such as the items of an array. A part without
// "properties" gives no allowed members, so expectFits then reports each member of the payload
// instead of passing quietly.
SchemaMembers membersOf(const QJsonObject &schema)
{
    SchemaMembers members{schema.value("properties").toObject().keys(), {}};
    for (const QJsonValue &name : schema.value("required").toArray())
        members.required.push_back(name.toString());
    return members;
}

// A file that can't be opened reads as empty text, which objectOf reports as a JSON error. The
// directory comes from a macro set by the build.
QJsonObject schemaNamed(const std::string &name)
{
    std::ifstream file(std::string(KORVAN_GATEWAY_SCHEMAS) + "/" + name + ".schema.json");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return objectOf(text);
}

// Compares member names of one level only, in both directions; types and values aren't looked at.
// A nested object needs a call of its own, as the tag inside the tags message gets below.
void expectFits(const QJsonObject &payload, const SchemaMembers &members, const std::string &what)
{
    for (const QString &key : payload.keys())
        EXPECT_TRUE(members.allowed.contains(key)) << what << ": " << key.toStdString() << " is not in the schema";
    for (const QString &key : members.required)
        EXPECT_TRUE(payload.contains(key)) << what << ": " << key.toStdString() << " is missing";
}
} // namespace

// The read has an EPC that decodes, a PC and a channel, so the optional members are written and
// checked against the schema as well. A new member in a payload fails here until its schema has
// it.
TEST(GatewayJson, EveryPayloadFitsItsPublishedSchema)
{
    TagRead read = readOf({0x30, 0x34, 0x25, 0x7B, 0xF7, 0x19, 0x4E, 0x40, 0x00, 0x00, 0x1A, 0x85}, 1);
    read.pc = 0x3000;
    read.channel = 2;
    const std::string reader = "d", boot = "0123456789abcdef";
    const QJsonObject tags = objectOf(TagsPayload({reader, boot, 1}, {TagJson(read)}));
    expectFits(tags, membersOf(schemaNamed("tags")), "tags");
    // The tag's schema is nested in that of the message: under properties, then tags, and then
    // items for the elements of the array.
    const QJsonObject tagSchema = schemaNamed("tags").value("properties").toObject().value("tags").toObject();
    expectFits(tags.value("tags").toArray().at(0).toObject(), membersOf(tagSchema.value("items").toObject()), "tag");
    expectFits(objectOf(PresencePayload({reader, boot, 2}, Presence::Departed, read, 0)), membersOf(schemaNamed("events")),
               "events");
    expectFits(objectOf(ReaderStatusPayload("d", ReaderState::Connected, "llrp://1.2.3.4", 0)),
               membersOf(schemaNamed("status")), "status");
    expectFits(objectOf(HealthPayload("d", ReaderHealth{})), membersOf(schemaNamed("health")), "health");
    // The online and offline messages share one schema, so it can require only members that both
    // have. The same holds for the response and the refusal below.
    expectFits(objectOf(GatewayOnlinePayload({"d"}, "2.1", boot)), membersOf(schemaNamed("gateway-status")), "online");
    expectFits(objectOf(GatewayOfflinePayload()), membersOf(schemaNamed("gateway-status")), "offline");
    expectFits(objectOf(ResponsePayload("1", "{}")), membersOf(schemaNamed("response")), "response");
    expectFits(objectOf(RefusalPayload("1", "no")), membersOf(schemaNamed("response")), "refusal");
}
