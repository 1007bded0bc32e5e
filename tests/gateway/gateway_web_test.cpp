// The web console's API and its bounds, in the test's process: the gateway on
// the broker client double with virtual readers, and an HTTP client. A
// command over HTTP takes the way of a command from the broker: the same
// checks and answers, and nothing reaches a reader before the checks passed.
#include <QJsonArray>
#include <httplib.h>
#include <signal.h>

#include <set>

#include "gateway/BrokerKit.h"
#include "gateway/PahoLikeClient.h"

namespace {
// A client that went away mid-answer is a failed write, not the end of the test.
const bool kPipeIgnored = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();

// The extra keys go after listen and before any other table header, since TOML counts a key to the
// last header above it.
std::string httpTable(int port, const std::string &listenHost = "127.0.0.1", const std::string &extra = {})
{
    return "[http]\nlisten = \"" + listenHost + ":" + std::to_string(port) + "\"\n" + extra;
}

// A request without an answer gives an empty object instead of a crash. stateOf then returns an
// empty state, so a wait that polls it simply tries again.
QJsonObject jsonOf(const httplib::Result &result)
{
    return result ? QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object() : QJsonObject();
}

// The reader's state as /api/readers/ID tells it.
std::string stateOf(httplib::Client &http, const std::string &reader, const httplib::Headers &headers = {})
{
    return jsonOf(http.Get("/api/readers/" + reader, headers)).value("state").toString().toStdString();
}

// The content type is a parameter because the console refuses a command by it: text/plain must get
// 415.
httplib::Result command(httplib::Client &http, const std::string &reader, const std::string &body,
                        const httplib::Headers &headers = {}, const char *type = "application/json")
{
    return http.Post("/api/readers/" + reader + "/command", headers, body, type);
}

// A gateway in the test's process with one virtual reader, "dock", and its console on a free loopback port.
struct SiteOptions {
    // The tests fill this struct with designated initializers, which C++ accepts only in the order
    // of declaration. Moving a member breaks the calls that name it together with others.
    std::vector<std::string> sim{"--random-tags", "2"};
    std::string readerExtra;
    std::string listenHost = "127.0.0.1";
    std::string httpExtra; // more keys of [http]
    // Its messages go nowhere. A test that needs shorter silences, such as the one for /healthz,
    // gives a watchdog of its own.
    Watchdog watchdog = Watchdog([](const std::string &) {}, 0s);
    std::string token;
};

// The order of the members matters: they are built from top to bottom, and the gateway needs the
// reader's address and the port before it starts. They are destroyed the other way round, so the
// gateway goes before the virtual reader it talks to.
class ConsoleSite {
public:
    explicit ConsoleSite(SiteOptions options = {})
        : sim(options.sim), port(FreeLoopbackPort()),
          running(httpTable(port, options.listenHost, options.httpExtra),
                  readerEntry("dock", korvanAddress(sim), options.readerExtra), client, std::move(options.watchdog),
                  options.token),
          http("127.0.0.1", port)
    {
    }
    // The reader is connected, as the console tells it.
    bool connected(const httplib::Headers &headers = {})
    {
        // The headers are needed where the console asks for a token: without them the answer has
        // no state, and the wait would run out although the reader is connected.
        return sim.ready() && eventually([&] { return stateOf(http, "dock", headers) == "connected"; });
    }

    SimProcess sim;
    int port;
    // Filled in by RunningGateway's constructor, so it must stay above running. Below it, this
    // nullptr would be set after the gateway had started and would wipe out the pointer.
    PahoLikeClient *client = nullptr;
    RunningGateway running;
    httplib::Client http;
};

// A request and the status it must get.
struct StatusCase {
    const char *what;
    // A function and not a result, so the request is sent when its turn comes and the cases run in
    // the order of the list.
    std::function<httplib::Result()> request;
    int status;
};

// A wrong status is recorded and the next case still runs. A request without any answer ends this
// function, though not the test that called it.
void expectStatuses(const std::vector<StatusCase> &cases)
{
    for (const StatusCase &c : cases) {
        const httplib::Result result = c.request();
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(result->status, c.status) << c.what << ": " << result->body;
    }
}

// Events read from /api/events for a while: each one's data.
std::vector<QJsonObject> eventsFor(httplib::Client &http, std::chrono::milliseconds time)
{
    std::vector<QJsonObject> events;
    std::string buffer;
    const auto end = std::chrono::steady_clock::now() + time;
    http.Get("/api/events", [&](const char *data, std::size_t length) {
        buffer.append(data, length);
        // The stream comes in pieces that needn't match the events, so text is gathered until a
        // blank line ends one. For "data: {}" the blank line is found at 8 and the field at 0, so
        // the JSON starts at 6 and is 8 - 0 - 6 = 2 characters long. A block without a data field
        // is dropped, and what is left over waits for the next piece.
        for (std::size_t at; (at = buffer.find("\n\n")) != std::string::npos; buffer.erase(0, at + 2)) {
            const std::size_t field = buffer.find("data: ");
            if (field < at)
                events.push_back(
                    QJsonDocument::fromJson(QByteArray::fromStdString(buffer.substr(field + 6, at - field - 6)))
                        .object());
        }
        // Returning false makes the client break off the request; a stream of events has no end of
        // its own. The time is looked at only when data arrives.
        return std::chrono::steady_clock::now() < end;
    });
    return events;
}
} // namespace

TEST(GatewayWeb, CommandsOverHttpPassTheChecksOfBrokerCommandsAndAreAnsweredOverHttp)
{
    ConsoleSite site({.readerExtra = "pause_ms = 50\n"});
    ASSERT_TRUE(site.connected());
    httplib::Client &http = site.http;

    // The order of the steps is part of the test. The power is set to 20, a command for 33 is
    // refused, and the config-get after it must still read 20, which shows that the refused value
    // didn't reach the reader. The stop comes after them, as the last command to "dock".
    const struct {
        std::string reader;
        std::string body;
        int status;
        const char *expected; // in the error, or "KEY=VALUE" of the result
    } steps[] = {
        {"dock", "{not json", 400, "not JSON"},
        {"dock", R"({"id":"m","command":"info","extra":1})", 400, "unknown member \"extra\""},
        {"dock", R"({"id":"d","command":"info","command":"stop"})", 400, "duplicate member"},
        {"dock", R"({"id":"k","command":"config-get","keys":["antenna.9.power"]})", 400, "unknown key"},
        {"dock", R"({"id":"s","command":"config-set","values":{"antenna.1.power":"20"}})", 200, "antenna.1.power=20"},
        {"dock", R"({"id":"r","command":"config-set","values":{"antenna.1.power":"33"}})", 400, "antenna.1.power"},
        {"dock", R"({"id":"g","command":"config-get","keys":["antenna.1.power"]})", 200, "antenna.1.power=20"},
        {"dock", R"({"id":"x","command":"stop"})", 200, "state=stopped"},
        {"ghost", R"({"id":"n","command":"info"})", 404, "no such reader"},
    };
    for (const auto &step : steps) {
        const httplib::Result result = command(http, step.reader, step.body);
        ASSERT_TRUE(result) << step.body;
        EXPECT_EQ(result->status, step.status) << step.body << " -> " << result->body;
        const QJsonObject answer = jsonOf(result);
        const std::string expected = step.expected;
        if (step.status == 200) {
            // Splits the expected text at its first '='. "antenna.1.power=20" gives the member
            // antenna.1.power and the value "20", compared as a string because results carry
            // settings as text.
            const std::size_t equals = expected.find('=');
            EXPECT_EQ(answer.value("result").toObject().value(QString::fromStdString(expected.substr(0, equals))),
                      QString::fromStdString(expected.substr(equals + 1)))
                << result->body;
        } else {
            EXPECT_FALSE(answer.value("ok").toBool());
            EXPECT_NE(answer.value("error").toString().toStdString().find(expected), std::string::npos) << result->body;
        }
    }
    // Polled, because the state the console shows may follow the answer to the stop a little
    // later.
    EXPECT_TRUE(eventually([&] { return stateOf(http, "dock") == "stopped"; }, 3s)) << "the console shows it";
    // A command from the console is answered to the console alone; the broker's response topic never sees it.
    for (const Handed &message : site.client->handed())
        EXPECT_NE(message.topic, "korvan/dock/response") << message.json.value("id").toString().toStdString();
}

TEST(GatewayWeb, WhatAPageOfAnotherSiteCouldSendIsRefused)
{
    ConsoleSite site;
    ASSERT_TRUE(site.connected());
    httplib::Client &http = site.http;
    // A stop is used because it leaves a trace: had one of the refused requests got through, the
    // reader's state at the end would no longer be "connected".
    const std::string stop = R"({"id":"1","command":"stop"})";

    // Each request has one thing wrong with it and must get the status for just that. The Host
    // case comes over loopback like the others, so only the name in the header can give it away.
    // The body is 64 * 1024 + 1 = 65537 bytes, one over the limit, and the reader id of 65
    // characters is also one too long.
    expectStatuses({
        {"a form's body", [&] { return command(http, "dock", stop, {}, "text/plain"); }, 415},
        {"another origin",
         [&] {
             return command(http, "dock", stop, {{"Origin", "http://elsewhere.example"}});
         },
         403},
        {"a name pointed at loopback",
         [&] {
             return http.Get("/api/readers", {{"Host", "rebound.example:" + std::to_string(site.port)}});
         },
         403},
        {"a body over 64 KiB", [&] { return command(http, "dock", std::string(64 * 1024 + 1, ' ')); }, 413},
        {"a path beside the API", [&] { return http.Get("/api/readers/dock/../../metrics"); }, 404},
        {"a reader id out of grammar", [&] { return http.Get("/api/readers/" + std::string(65, 'a')); }, 404},
        {"a method of nothing", [&] { return http.Delete("/api/readers/dock"); }, 404},
    });
    EXPECT_EQ(stateOf(http, "dock"), "connected") << "none of them stopped the reader";
    EXPECT_EQ(http.Get("/healthz")->status, 200);
}

TEST(GatewayWeb, OffLoopbackEveryRequestButThePageNeedsTheToken)
{
    // Listening on every address; the test reaches it on loopback only.
    ConsoleSite site(
        {.listenHost = "0.0.0.0", .httpExtra = "token_file = \"/dev/null/unread\"\n", .token = "s3cret-Token"});
    httplib::Client &http = site.http;
    const httplib::Headers good{{"Authorization", "Bearer s3cret-Token"}};
    // As long as the right token and different only in its last character, so comparing the length
    // or the beginning wouldn't be enough to refuse it.
    const httplib::Headers wrong{{"Authorization", "Bearer s3cret-Tokem"}};
    ASSERT_TRUE(site.connected(good));
    const std::string info = R"({"id":"1","command":"info"})";

    // The page itself is open to everyone, while the data behind it, the metrics and the commands
    // are not. A missing token, a wrong one and another scheme of authorization all give 401.
    expectStatuses({
        {"the page", [&] { return http.Get("/"); }, 200},
        {"readers without a token", [&] { return http.Get("/api/readers"); }, 401},
        {"readers with another token", [&] { return http.Get("/api/readers", wrong); }, 401},
        {"readers with the token", [&] { return http.Get("/api/readers", good); }, 200},
        {"metrics without a token", [&] { return http.Get("/metrics"); }, 401},
        {"a command without a token", [&] { return command(http, "dock", info); }, 401},
        {"a command with another token", [&] { return command(http, "dock", info, wrong); }, 401},
        {"a command as Basic",
         [&] {
             return command(http, "dock", info, {{"Authorization", "Basic czNjcmV0"}});
         },
         401},
        {"a command with the token", [&] { return command(http, "dock", info, good); }, 200},
    });
}

TEST(GatewayWeb, HealthzIs503WhileTheBrokerLinkIsBlocked)
{
    Watchdog::Silences silences;
    // Shortened so that the blocked link counts as silent after 600 ms, well within the 5 s the
    // test waits for the 503.
    silences.mainAndLink = 600ms;
    ConsoleSite site({.sim = {"--random-tags", "10"},
                      .readerExtra = "pause_ms = 20\n",
                      .watchdog = Watchdog([](const std::string &) {}, 0s, silences)});
    ASSERT_TRUE(site.connected());
    httplib::Client &http = site.http;
    PahoLikeClient *client = site.client;
    EXPECT_EQ(http.Get("/healthz")->status, 200);

    client->blockSends(); // the link's thread hangs in the client
    ASSERT_TRUE(eventually([&] { return http.Get("/healthz")->status == 503; }, 5s));
    // The body names the part that stands still, so whoever reads the answer knows where to look.
    EXPECT_NE(http.Get("/healthz")->body.find("the broker link"), std::string::npos);
    client->releaseSends();
    // The 503 isn't final: once the link moves again, /healthz must go back to 200 by itself.
    EXPECT_TRUE(eventually([&] { return http.Get("/healthz")->status == 200; }, 5s));
}

TEST(GatewayWeb, EventsComeAtMostTenASecondWithTheMinuteOfRatesOnceASecond)
{
    ConsoleSite site({.sim = {"--random-tags", "50"}}); // as fast as it reads
    ASSERT_TRUE(site.connected());

    const std::vector<QJsonObject> events = eventsFor(site.http, 3s);
    ASSERT_GE(events.size(), 10u);
    // Ten a second for 3 s are 30 events, and one more comes at the start. The lower bound of 10
    // leaves room for a slow machine.
    EXPECT_LE(events.size(), 31u) << "ten a second at most";
    std::size_t withHistory = 0;
    for (const QJsonObject &event : events)
        withHistory += event.value("readers").toArray().first().toObject().contains("history");
    // The first event of a stream must carry the history, so that a page just opened needn't wait
    // for it. Once a second over 3 s makes about four of them, and the bound of 5 below leaves one
    // to spare.
    EXPECT_TRUE(events.front().value("readers").toArray().first().toObject().contains("history"));
    EXPECT_LE(withHistory, 5u);
    const QJsonObject last = events.back();
    EXPECT_FALSE(last.value("tags").toArray().isEmpty());
    EXPECT_GT(last.value("readers").toArray().first().toObject().value("tags_total").toInteger(), 0);
}

TEST(GatewayWeb, EventStreamsBeyondTheBoundAreRefusedAndTheOthersGoOn)
{
    ConsoleSite site;
    ASSERT_TRUE(site.connected());
    const int port = site.port;
    std::atomic<bool> end{false};
    std::atomic<int> streaming{0};
    std::vector<std::thread> streams;
    // Each stream gets a thread and a client of its own, since Get() returns only when its stream
    // is over.
    for (std::size_t n = 0; n < WebConsole::kMaxStreams; ++n)
        streams.emplace_back([&] {
            httplib::Client http("127.0.0.1", port);
            bool counted = false;
            http.Get("/api/events", [&](const char *, std::size_t) {
                // Counted at the first data and not when the request is sent, so the wait below
                // ends only when every stream is being served. Otherwise the extra request could
                // arrive before all places were taken and be accepted.
                if (!counted)
                    ++streaming;
                counted = true;
                return !end;
            });
        });
    ASSERT_TRUE(eventually([&] { return streaming == static_cast<int>(WebConsole::kMaxStreams); }));
    httplib::Client &http = site.http;
    const httplib::Result refused = http.Get("/api/events");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(http.Get("/api/readers")->status, 200) << "other requests are still served";
    EXPECT_NE(http.Get("/metrics")->body.find("korvan_http_refused_total{reason=\"streams\"} 1"), std::string::npos);
    // Must come before the joins: a stream ends only when its callback sees this flag at its next
    // piece of data.
    end = true;
    for (std::thread &stream : streams)
        stream.join();
}

TEST(GatewayWeb, HttpsWithTheCertificateOfTheFile)
{
    // Declared before the site, so the directory with the key and the certificate outlives the
    // gateway that uses them. Both files are made before the site starts, and -nodes leaves the
    // key without a passphrase, which nobody could type in here.
    ScratchDir keys;
    ChildProcess openssl({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                          "/CN=localhost", "-keyout", keys.file("key.pem"), "-out", keys.file("cert.pem")});
    ASSERT_EQ(openssl.wait(30000), 0) << openssl.output();
    ConsoleSite site(
        {.httpExtra = "cert_file = \"" + keys.file("cert.pem") + "\"\nkey_file = \"" + keys.file("key.pem") + "\"\n"});
    // Only the virtual reader is checked: connected() asks over site.http, which speaks plain HTTP
    // and would get no state from this console.
    ASSERT_TRUE(site.sim.ready());
    httplib::Client https("https://127.0.0.1:" + std::to_string(site.port));
    https.enable_server_certificate_verification(false);
    const httplib::Result readers = https.Get("/api/readers");
    ASSERT_TRUE(readers) << httplib::to_string(readers.error());
    EXPECT_EQ(readers->status, 200);
    const httplib::Result refused = site.http.Get("/api/readers");
    // How plain HTTP fails is left open: the connection may break off without an answer, or an
    // answer may come, as long as it isn't a 200.
    EXPECT_TRUE(!refused || refused->status != 200) << "no plain HTTP on an HTTPS console";
}
