#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/ReaderSettings.h"

// What korvan-gateway is told by its TOML file (/etc/korvan/gateway.toml):
// one broker, any number of readers. The broker's password is never in the
// file, only the path of a file holding it.
struct BrokerConfig {
    std::string url = "mqtt://127.0.0.1:1883"; // mqtt://HOST[:PORT] or mqtts://HOST[:PORT]
    std::string caFile;                        // mqtts: the CA certificates to trust; empty: the system's
    std::string clientId = "korvan-gw-1";
    std::string username;
    std::string passwordFile;
    std::string topicPrefix = "korvan";
    int qos = 1;
    std::uint64_t bufferBytes = 64ull << 20;              // the outbox in memory
    std::string spoolDir = "/var/lib/korvan-gateway";     // the outbox on disk; empty: memory only
    std::uint64_t spoolBytes = 1ull << 30;                // at most on disk; then the oldest are dropped
    bool bufferMessagesGiven = false;                     // the old key, taken and ignored (told at start)
    int healthS = 10;
    bool homeAssistant = false;
};

// [http]: the web console, JSON API and metrics (docs/gateway.md); off while listen is empty.
struct HttpConfig {
    std::string listen;    // "127.0.0.1:8080", "[::1]:8080", "0.0.0.0:8080" (a ListenAddress)
    std::string tokenFile; // first line: the bearer token; needed when listen is not a loopback address
    std::string certFile;  // HTTPS with both, PEM
    std::string keyFile;
};

enum class ReportMode { Every, Unique, Presence };

struct ReaderConfig {
    std::string id;            // a topic level: [A-Za-z0-9_-]{1,64}
    std::string address;       // RFID_Open's forms: korvan://, llrp://, serial://
    std::vector<int> antennas; // ports 1 to 8 to enable, the others disabled; empty: leave the reader's choice
    std::optional<int> powerDbm;
    SettingValues gen2; // its gen2 table as korvan-cli's gen2.* keys, checked
    ReportMode report = ReportMode::Every;
    int uniqueWindowS = 10;
    int departureS = 5;
    int batchMax = 200;
    int batchLingerMs = 100;
    int pauseMs = 0; // rest between inventory rounds
};

struct GatewayConfig {
    BrokerConfig broker;
    HttpConfig http;
    std::vector<ReaderConfig> readers;
    // Reconnection back-off bounds in milliseconds (the [backoff] table exists for tests and odd sites).
    int backoffMinMs = 1000;
    int backoffMaxMs = 30000;
};

// Why a file was refused: the line (1 on, 0 when the problem has no place) and the reason.
struct ConfigError : std::runtime_error {
    ConfigError(int line, const std::string &reason) : std::runtime_error(reason), line(line) {}
    int line;
};

// Parses and checks a whole file's text; the first problem is a ConfigError.
GatewayConfig ParseGatewayConfig(std::string_view text);

// Reads and parses the file at path; a file that cannot be read is a ConfigError at line 0.
GatewayConfig LoadGatewayConfig(const std::string &path);

// The password from its file: the first line, without its line end; a ConfigError when unreadable.
// The web console's token file is read the same way (what: "token file").
std::string ReadPasswordFile(const std::string &path, const std::string &what = "password file");

// The reader settings the file asks for, written at every connection: the antennas (those listed on, the others
// off), power_dbm for ports 1 to 4 and for the listed ports above them, and the gen2 keys.
SettingValues ReaderSettingsOf(const ReaderConfig &config);

bool IsValidReaderId(std::string_view id);
std::string_view ReportModeName(ReportMode mode);
