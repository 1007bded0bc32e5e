// The web console's units without a server: what it reads of a request, the
// [http] table, the site monitor's rates and tags, and the texts it serves
// (their members as the API's schema documents them).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "gateway/ConsoleText.h"
#include "gateway/GatewayConfig.h"
#include "gateway/SiteMonitor.h"
#include "gateway/WebRequest.h"

namespace {
using namespace std::chrono_literals;

// A reader id is expected back just where the route carries one, as in Reader and Command. In the
// other rows it must be empty, so that GET /api/readers/dock-1/command gives NotFound and no
// leftover "dock-1". Methods and paths match exactly: "get" and a trailing slash are both refused.
TEST(WebRequest, RoutesOfMethodAndPath)
{
    const struct {
        const char *method;
        std::string path;
        WebRoute route;
        const char *reader;
    } cases[] = {
        {"GET", "/", WebRoute::Page, ""},
        {"HEAD", "/", WebRoute::Page, ""},
        {"GET", "/console.js", WebRoute::Script, ""},
        {"GET", "/api/readers", WebRoute::Readers, ""},
        {"GET", "/api/readers/", WebRoute::NotFound, ""},
        {"GET", "/api/readers/dock-1", WebRoute::Reader, "dock-1"},
        {"GET", "/api/readers/dock 1", WebRoute::NotFound, ""},
        {"GET", "/api/readers/" + std::string(65, 'a'), WebRoute::NotFound, ""},
        {"GET", "/api/readers/dock-1/command", WebRoute::NotFound, ""},
        {"POST", "/api/readers/dock-1/command", WebRoute::Command, "dock-1"},
        {"POST", "/api/readers//command", WebRoute::NotFound, ""},
        {"POST", "/api/readers/command", WebRoute::NotFound, ""},
        {"POST", "/api/readers/a/b/command", WebRoute::NotFound, ""},
        {"POST", "/api/readers", WebRoute::NotFound, ""},
        {"PUT", "/api/readers/dock-1/command", WebRoute::NotFound, ""},
        {"GET", "/api/events", WebRoute::Events, ""},
        {"GET", "/metrics", WebRoute::Metrics, ""},
        {"GET", "/metrics/", WebRoute::NotFound, ""},
        {"GET", "/healthz", WebRoute::Health, ""},
        {"get", "/healthz", WebRoute::NotFound, ""},
    };
    // EXPECT rather than ASSERT, so that one wrong row does not hide the rows after it.
    for (const auto &c : cases) {
        const RouteMatch match = RouteOf(c.method, c.path);
        EXPECT_EQ(match.route, c.route) << c.method << ' ' << c.path;
        EXPECT_EQ(match.reader, c.reader) << c.method << ' ' << c.path;
    }
}

// The first argument wins if it is "en" or "zh"; with anything else, such as "" or "de", the
// header decides. There the heaviest entry for one of the two languages wins, and a missing q
// counts as 1: "en-US,en;q=0.9,zh-CN;q=0.8" is English because en-US weighs 1 against 0.8. With no
// usable entry the answer is English.
TEST(WebRequest, LanguageFollowsTheBrowserUnlessThePageAsks)
{
    const struct {
        const char *lang;
        const char *accept;
        ConsoleLanguage language;
    } cases[] = {
        {"", "zh-CN,zh;q=0.9,en;q=0.8", ConsoleLanguage::Chinese},
        {"", "zh", ConsoleLanguage::Chinese},
        {"", "ZH-tw", ConsoleLanguage::Chinese},
        {"", "en-US,en;q=0.9,zh-CN;q=0.8", ConsoleLanguage::English},
        {"", "fr-FR,zh;q=0.5", ConsoleLanguage::Chinese}, // the best of the two it has
        {"", "fr-FR", ConsoleLanguage::English},
        {"", "en;q=0.5,zh;q=0.7", ConsoleLanguage::Chinese},
        {"", "zh;q=0", ConsoleLanguage::English},
        {"", "zh;q=0.5,en;q=0.5", ConsoleLanguage::Chinese}, // a tie goes to the first
        {"", "en;q=0.5,zh;q=0.5", ConsoleLanguage::English},
        {"", "zh;q=2", ConsoleLanguage::English},      // no such weight: passed over
        {"", "zh;q=0.1234", ConsoleLanguage::English}, // three decimals at most
        {"", "zh-;q=1", ConsoleLanguage::English},
        {"", "*", ConsoleLanguage::English},
        {"", "", ConsoleLanguage::English},
        {"", ",,;;,zh", ConsoleLanguage::Chinese},
        {"en", "zh-CN", ConsoleLanguage::English},
        {"zh", "en-US", ConsoleLanguage::Chinese},
        {"de", "zh-CN", ConsoleLanguage::Chinese},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LanguageOf(c.lang, c.accept), c.language) << c.lang << " / " << c.accept;
}

// The token, host and type checks ignore letter case in schemes, host names and media types, but
// each has to match the whole text and not just its start.
TEST(WebRequest, TokensHostsOriginsAndTypes)
{
    EXPECT_EQ(BearerToken("Bearer abc.DEF-1"), "abc.DEF-1");
    EXPECT_EQ(BearerToken("bearer  abc "), "abc");
    // BearerToken gives an optional, so these ask for no token at all. "Bearer " must not come
    // back as a token that is present but empty.
    EXPECT_FALSE(BearerToken("Basic abc"));
    EXPECT_FALSE(BearerToken("Bearer "));
    EXPECT_FALSE(BearerToken("Bearer a b"));
    EXPECT_TRUE(TokensMatch("s3cret", "s3cret"));
    EXPECT_FALSE(TokensMatch("s3cre", "s3cret"));
    EXPECT_FALSE(TokensMatch("s3crett", "s3cret"));
    // Two empty tokens do not match, else a token that was never set would be met by a request
    // that brings none.
    EXPECT_FALSE(TokensMatch("", ""));

    for (const char *host :
         {"127.0.0.1", "127.0.0.1:8080", "127.9.8.7:1", "localhost", "LocalHost:80", "[::1]", "[::1]:8080"})
        EXPECT_TRUE(IsLoopbackHost(host)) << host;
    for (const char *host :
         {"", "rebound.example", "rebound.example:8080", "128.0.0.1", "0.0.0.0:80", "[::2]:80",
          "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:99999", "localhost.:80", "::1", "[::1", "127.0.0.1:80:80", "127.1"})
        EXPECT_FALSE(IsLoopbackHost(host)) << host;

    // The origin's scheme is left out of the comparison, while host and port must agree with the
    // Host text. Browsers send "null" for an origin they will not name, and it equals no host.
    EXPECT_TRUE(SameOrigin("http://127.0.0.1:8080", "127.0.0.1:8080"));
    EXPECT_TRUE(SameOrigin("https://LOCALHOST:8443", "localhost:8443"));
    EXPECT_FALSE(SameOrigin("http://elsewhere.example", "127.0.0.1:8080"));
    EXPECT_FALSE(SameOrigin("null", "127.0.0.1:8080"));
    EXPECT_TRUE(IsJsonContentType("application/json"));
    EXPECT_TRUE(IsJsonContentType("Application/JSON; charset=utf-8"));
    EXPECT_FALSE(IsJsonContentType("text/plain"));
    EXPECT_FALSE(IsJsonContentType("application/jsonx"));
}

// Only numeric addresses with an explicit port are taken here, unlike in IsLoopbackHost, which
// also takes "localhost" and a missing port. The host comes back without its brackets:
// "[::1]:8080" gives "::1" and 8080.
TEST(WebRequest, ListenAddresses)
{
    const struct {
        const char *text;
        const char *host; // empty: refused
        int port;
        bool loopback;
    } cases[] = {
        {"127.0.0.1:8080", "127.0.0.1", 8080, true},
        {"127.3.4.5:1", "127.3.4.5", 1, true},
        {"0.0.0.0:8080", "0.0.0.0", 8080, false},
        {"192.168.1.20:65535", "192.168.1.20", 65535, false},
        {"[::1]:8080", "::1", 8080, true},
        {"[::]:8080", "::", 8080, false},
        {"localhost:8080", "", 0, false},
        {"127.0.0.1", "", 0, false},
        {"127.0.0.1:0", "", 0, false},
        {"127.0.0.1:65536", "", 0, false},
        {"127.0.0.1:+80", "", 0, false},
        {"::1:8080", "", 0, false},
        {"[127.0.0.1]:8080", "", 0, false},
        {"[::1]8080", "", 0, false},
        {"", "", 0, false},
    };
    for (const auto &c : cases) {
        // Declared inside the loop, so that the reason given for one row cannot pass for the
        // reason of the next.
        std::string problem;
        const std::optional<ListenAddress> listen = ParseListenAddress(c.text, &problem);
        // An empty host marks a refused row, whose port and loopback are not looked at. The
        // continue keeps such a row away from the dereferences below.
        if (!*c.host) {
            EXPECT_FALSE(listen) << c.text;
            EXPECT_FALSE(problem.empty()) << c.text;
            continue;
        }
        // ASSERT, because going on would read through an empty optional.
        ASSERT_TRUE(listen) << c.text << ": " << problem;
        EXPECT_EQ(listen->host, c.host);
        EXPECT_EQ(listen->port, c.port);
        EXPECT_EQ(listen->loopback, c.loopback) << c.text;
    }
}

TEST(WebRequest, TheHttpTableOfTheFile)
{
    // It is appended after the [http] lines and never put before them: in TOML a key belongs to
    // the last table header above it, so the keys under test must come straight after "[http]".
    const std::string reader = "[[reader]]\nid = \"d\"\naddress = \"korvan://127.0.0.1:4001\"\n";
    EXPECT_TRUE(ParseGatewayConfig(reader).http.listen.empty()) << "off when absent";
    // The same non-loopback address is refused in the first row below, where token_file is
    // missing. The two cases together show that the token file is what makes it acceptable.
    const HttpConfig http =
        ParseGatewayConfig("[http]\nlisten = \"0.0.0.0:8080\"\ntoken_file = \"/etc/korvan/token\"\n" + reader).http;
    EXPECT_EQ(http.listen, "0.0.0.0:8080");
    EXPECT_EQ(http.tokenFile, "/etc/korvan/token");
    const struct {
        std::string table;
        // A part of the error's text that tells this refusal from the others, so that a table
        // refused for the wrong reason fails the test.
        const char *reason;
    } refused[] = {
        {"listen = \"0.0.0.0:8080\"\n", "http.token_file is needed"},
        {"listen = \"127.0.0.1:80\"\ncert_file = \"/c.pem\"\n", "go together"},
        {"listen = \"localhost:8080\"\n", "http.listen \"localhost:8080\""},
        {"listen = 8080\n", "http.listen must be a string"},
        {"listen = \"127.0.0.1:8080\"\nport = 1\n", "unknown key http.port"},
        {"token_file = \"/etc/korvan/token\"\n", "http.listen is needed"},
    };
    for (const auto &c : refused) {
        // A plain try instead of EXPECT_THROW, because the message and the line of the error are
        // checked as well.
        try {
            ParseGatewayConfig("[http]\n" + c.table + reader);
            ADD_FAILURE() << c.table << " was taken";
        } catch (const ConfigError &error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
            // Even an error about a missing key, such as "http.listen is needed", has to point at
            // some line of the file.
            EXPECT_GT(error.line, 0);
        }
    }
}

// A reader view with the given totals and reads.
ReaderView viewOf(std::uint64_t tags, std::map<int, std::uint64_t> reads, std::vector<SeenTag> recent = {})
{
    ReaderView view;
    view.state = ReaderState::Connected;
    // Tags and reads are running totals since the start, not counts per look. The monitor makes
    // its rates from the difference between two looks, so a test passes growing numbers.
    view.tagsTotal = tags;
    view.readsByAntenna = std::move(reads);
    view.recent = std::move(recent);
    return view;
}

// The tests tell tags apart by the last of the 12 EPC bytes alone, so two calls with the same
// `last` are two sightings of one tag.
SeenTag seen(std::uint8_t last, std::int64_t timeUs, int antenna = 1)
{
    SeenTag tag;
    tag.epcBytes = 12;
    tag.epc[11] = last;
    tag.antenna = antenna;
    tag.timeUs = timeUs;
    return tag;
}

// The caller gives the time, which lets a test run through 70 seconds of looks without sleeping.
SiteLook lookAt(std::chrono::steady_clock::time_point now, std::vector<ReaderView> readers)
{
    SiteLook look;
    look.readers = std::move(readers);
    // One outbox entry for each reader, left at its defaults. The count is taken from look.readers
    // because the parameter was moved from on the line before.
    look.outbox.resize(look.readers.size());
    look.now = now;
    look.nowUs = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    return look;
}

TEST(SiteMonitor, RatesPerSecondAndAMinuteOfThemForEveryAntenna)
{
    SiteMonitor monitor({{"a", "korvan://127.0.0.1:1"}}, "2.2", "b007");
    const auto start = std::chrono::steady_clock::now();
    // The first look only sets the base that later totals are compared with.
    monitor.take(lookAt(start, {viewOf(0, {{1, 0}})}));
    monitor.take(lookAt(start + 500ms, {viewOf(50, {{1, 80}})}));
    EXPECT_EQ(monitor.latest()->ratesVersion, 0u) << "rates are counted by whole seconds";
    monitor.take(lookAt(start + 1s, {viewOf(100, {{1, 150}, {2, 50}})}));
    // The pointer is kept in a variable so that the reference to its reader below stays valid.
    const auto first = monitor.latest();
    EXPECT_EQ(first->version, 3u);
    EXPECT_EQ(first->ratesVersion, 1u);
    const ReaderSample &reader = first->readers.at(0);
    EXPECT_DOUBLE_EQ(reader.tagsPerS, 100);
    EXPECT_DOUBLE_EQ(reader.readsPerS, 200);
    // Antenna 2 was missing from the earlier looks and counts as having stood at 0, so its first
    // total of 50 is a rate of 50. With antenna 1's 150 that makes the 200 above.
    EXPECT_DOUBLE_EQ(reader.readsPerSByAntenna.at(2), 50);
    // With the rate already there this makes 70 rates, more than the history keeps. Antenna 1
    // gains 150 a second, antenna 2 stands still at 50, and antenna 3 appears at second 69 with 7
    // and has 14 at second 70.
    for (int second = 2; second <= 70; ++second) {
        std::map<int, std::uint64_t> reads{{1, 150u * second}, {2, 50}};
        if (second >= 69)
            reads[3] = 7u * (second - 68);
        monitor.take(lookAt(start + std::chrono::seconds(second), {viewOf(100u * second, reads)}));
    }
    // The snapshot itself is not held here, so take() is not called again while this reference is
    // in use.
    const RateHistory &history = *monitor.latest()->readers.at(0).history;
    EXPECT_EQ(history.tagsPerS.size(), SiteMonitor::kHistorySeconds);
    EXPECT_DOUBLE_EQ(history.tagsPerS.back(), 100);
    // All series have the same length, so that one index means the same second in each. Antenna 3,
    // heard for two seconds, is filled up with zeros in front.
    for (const auto &[antenna, series] : history.readsPerSByAntenna)
        EXPECT_EQ(series.size(), SiteMonitor::kHistorySeconds) << "antenna " << antenna;
    EXPECT_DOUBLE_EQ(history.readsPerSByAntenna.at(1).back(), 150);
    EXPECT_DOUBLE_EQ(history.readsPerSByAntenna.at(2).back(), 0);
    EXPECT_DOUBLE_EQ(history.readsPerSByAntenna.at(3).front(), 0) << "an antenna heard of late read nothing before";
}

// Reader and tag together are the key. Reader 0 saw tag 1 at 100 and 300, which leaves 300; reader
// 1's sighting of the same tag at 250 stays an entry of its own; tag 2 follows at 200.
TEST(SiteMonitor, TheLatestTagsOfTheSiteNewestFirstOncePerReaderAndTag)
{
    SiteMonitor monitor({{"a", "korvan://127.0.0.1:1"}, {"b", "llrp://127.0.0.1:2"}}, "2.2", "b007");
    const auto now = std::chrono::steady_clock::now();
    monitor.take(
        lookAt(now, {viewOf(0, {}, {seen(1, 100), seen(2, 200), seen(1, 300, 2)}), viewOf(0, {}, {seen(1, 250)})}));
    std::vector<SiteTag> tags = monitor.latest()->tags;
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0].tag.timeUs, 300);
    EXPECT_EQ(tags[0].tag.antenna, 2) << "the newest sighting of the tag";
    // SiteTag names its reader by position in the monitor's list, so 1 is "b".
    EXPECT_EQ(tags[1].reader, 1u);
    EXPECT_EQ(tags[2].tag.timeUs, 200);
    // Tags seen before stay until newer ones take their place.
    std::vector<SeenTag> many;
    // The last bytes run from 10 to 159, so they fit a byte and do not collide with tags 1 and 2.
    // The times run from 1000 to 1149, all newer than the three tags from before.
    for (int n = 0; n < 150; ++n)
        many.push_back(seen(static_cast<std::uint8_t>(10 + n), 1000 + n));
    monitor.take(lookAt(now + 100ms, {viewOf(0, {}, {}), viewOf(0, {}, many)}));
    tags = monitor.latest()->tags;
    ASSERT_EQ(tags.size(), SiteMonitor::kSiteTags);
    EXPECT_EQ(tags.front().tag.timeUs, 1149);
    // 1050 to 1149 are the 100 newest. The 50 older ones of this look and the three of the first
    // are pushed out.
    EXPECT_EQ(tags.back().tag.timeUs, 1050);
}

TEST(SiteMonitor, AWaitEndsWithANewerSnapshotOrWhenWoken)
{
    SiteMonitor monitor({{"a", "korvan://127.0.0.1:1"}}, "2.2", "b007");
    // The delay gives the wait time to begin first. The result is the same if it does not, since
    // version 1 is already newer than the 0 asked about.
    std::thread later([&] {
        std::this_thread::sleep_for(50ms);
        monitor.take(lookAt(std::chrono::steady_clock::now(), {viewOf(0, {})}));
    });
    EXPECT_EQ(monitor.waitNewer(0, 10s)->version, 1u);
    // The thread uses the monitor by reference and a std::thread must not be destroyed while
    // joinable, so it is joined before the test goes on.
    later.join();
    monitor.wakeAll();
    // Nothing newer than version 1 will come, and the wait still has to hand back the current
    // snapshot rather than nothing.
    EXPECT_EQ(monitor.waitNewer(1, 10s)->version, 1u);
}

// If the file cannot be read the result is an empty object, with no error here. expectFits notices
// it by the missing properties.
QJsonObject schemaOfApi()
{
    std::ifstream file(std::string(KORVAN_GATEWAY_SCHEMAS) + "/http-api.openapi.json");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// Every member of the object is in the schema's properties, and every required one is there.
void expectFits(const QJsonObject &object, const QJsonObject &schema, const char *what)
{
    const QJsonObject properties = schema.value("properties").toObject();
    // A misspelt or absent schema also ends up as an empty object, and this tells it from a real
    // mismatch. ASSERT leaves only this helper, so the calling test goes on. Just the names of one
    // level are compared; nested objects need their own call.
    ASSERT_FALSE(properties.isEmpty()) << what;
    for (const QString &key : object.keys())
        EXPECT_TRUE(properties.contains(key)) << what << ": " << key.toStdString() << " is not in the API's schema";
    for (const QJsonValue &required : schema.value("required").toArray())
        EXPECT_TRUE(object.contains(required.toString())) << what << ": " << required.toString().toStdString();
}

TEST(ConsoleText, TheTextsAreWhatTheApiDocuments)
{
    SiteMonitor monitor({{"dock-1", "llrp://127.0.0.1:5084"}}, "2.2", "b007");
    SeenTag sgtin;
    // The identity expected further down is worked out from these bytes, so the two can only be
    // changed together.
    const std::uint8_t epc[] = {0x30, 0x74, 0x25, 0x7B, 0xF7, 0x19, 0x4E, 0x40, 0x00, 0x00, 0x1A, 0x85};
    std::copy(std::begin(epc), std::end(epc), sgtin.epc.begin());
    sgtin.epcBytes = sizeof epc;
    const auto now = std::chrono::steady_clock::now();
    monitor.take(lookAt(now, {viewOf(0, {{1, 0}}, {sgtin})}));
    // The second look, a full second later, gives the snapshot a first set of rates. Its totals,
    // 10 tags and 12 reads, are the ones expected in the metrics.
    monitor.take(lookAt(now + 1s, {viewOf(10, {{1, 12}}, {sgtin})}));
    const auto site = monitor.latest();

    const QJsonObject schemas = schemaOfApi().value("components").toObject().value("schemas").toObject();
    const QJsonObject event = QJsonDocument::fromJson(QByteArray::fromStdString(SiteJson(*site, true))).object();
    expectFits(event, schemas.value("Site").toObject(), "site");
    expectFits(event.value("broker").toObject(), schemas.value("Broker").toObject(), "broker");
    const QJsonObject reader = event.value("readers").toArray().first().toObject();
    expectFits(reader, schemas.value("Reader").toObject(), "reader");
    expectFits(reader.value("history").toObject(), schemas.value("History").toObject(), "history");
    const QJsonObject tag = event.value("tags").toArray().first().toObject();
    expectFits(tag, schemas.value("SiteTag").toObject(), "tag");
    EXPECT_EQ(tag.value("identity").toString(), "urn:epc:id:sgtin:0614141.812345.6789");
    EXPECT_EQ(reader.value("protocol").toString(), "llrp");
    // The flag decides about the history alone: the same snapshot is written without it here.
    EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(SiteJson(*site, false)))
                     .object()
                     .value("readers")
                     .toArray()
                     .first()
                     .toObject()
                     .contains("history"));
    const QJsonArray keys = QJsonDocument::fromJson(QByteArray::fromStdString(SettingKeysJson())).array();
    ASSERT_FALSE(keys.isEmpty());
    expectFits(keys.first().toObject(), schemas.value("SettingKey").toObject(), "setting key");

    const std::string metrics = MetricsText(*site, {});
    // Each text ends with its newline, which pins the whole value: without it,
    // "korvan_reader_up{reader=\"dock-1\"} 1" would also be found in a line ending in 12.
    for (const char *line :
         {"korvan_reader_up{reader=\"dock-1\"} 1\n", "korvan_reads_total{reader=\"dock-1\",antenna=\"1\"} 12\n",
          "korvan_tags_total{reader=\"dock-1\"} 10\n", "korvan_broker_connected 0\n",
          "korvan_build_info{version=\"2.2\",boot=\"b007\"} 1\n",
          "korvan_outbox_bytes{reader=\"dock-1\",where=\"memory\"} 0\n"})
        EXPECT_NE(metrics.find(line), std::string::npos) << line << metrics;
}
} // namespace
