// korvan-gateway: every reader of a site publishes to an MQTT broker (docs/gateway.md, korvan-gateway(1)).
#include <malloc.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iostream>
#include <string>

#include "gateway/Gateway.h"
#include "gateway/GatewayConfig.h"
#include "gateway/PahoClient.h"

namespace {
// The exit status names the stage that ended the process: 2 for bad arguments or configuration, 1
// for an exception while the gateway is built or runs, 0 for a good --check, --help, --version or
// a normal return from run().
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadConfig = 2;

const char *const kUsage = R"(usage: korvan-gateway [--config FILE] [--check]

Publishes the tags of every reader named in FILE (TOML, default
/etc/korvan/gateway.toml) to an MQTT broker and takes commands from it;
with [http], serves a web console, a JSON API and metrics.
  --config FILE   the configuration file
  --check         check the file and the password file, then exit
                  (0 when good, 2 with the line and the reason when not)
  --version       print the version
See korvan-gateway(1) and docs/gateway.md.
)";

// Set by the signal handler and read through the reference main() passes to Gateway::run(). The
// handler does nothing else, because little besides a lock-free atomic store is allowed at the
// arbitrary point where a signal may interrupt the program.
std::atomic<bool> stopRequested{false};

void onStopSignal(int) { stopRequested = true; }

void catchStopSignals()
{
    // The empty braces leave sa_flags at 0. SA_RESTART is therefore off, and a blocking system
    // call that a stop signal interrupts can return with EINTR instead of being resumed.
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN); // a broken socket is a result code, not the end of the gateway
}

struct Arguments {
    std::string configPath = "/etc/korvan/gateway.toml";
    bool check = false;
};

// The arguments; exits on --help, --version and bad usage.
Arguments argumentsOf(int argc, char **argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // A --config without a word after it fails this test and ends in the last branch as an
        // unknown argument, with exit code 2. When the option is repeated, the last path wins.
        if (word == "--config" && i + 1 < argc) {
            arguments.configPath = argv[++i];
        } else if (word == "--check") {
            arguments.check = true;
        } else if (word == "--help" || word == "-h") {
            std::cout << kUsage;
            std::exit(kExitOk);
        } else if (word == "--version") {
            std::cout << "korvan-gateway " << KORVAN_VERSION << '\n';
            std::exit(kExitOk);
        } else {
            std::cerr << "korvan-gateway: unknown argument \"" << word << "\"\n" << kUsage;
            std::exit(kExitBadConfig);
        }
    }
    return arguments;
}
} // namespace

int main(int argc, char **argv)
{
    // Every reader's thread would get a malloc arena of its own; the messages they make are freed by other
    // threads, and memory freed in one arena is of no use to the next. Two arenas keep an outage's memory
    // reusable (and returned, see Gateway::handBackMemory) at no cost in speed.
    mallopt(M_ARENA_MAX, 2);
    const Arguments arguments = argumentsOf(argc, argv);
    GatewayConfig config;
    std::string password;
    std::string httpToken;
    try {
        config = LoadGatewayConfig(arguments.configPath);
        if (!config.broker.passwordFile.empty())
            password = ReadPasswordFile(config.broker.passwordFile);
        if (!config.http.tokenFile.empty())
            httpToken = ReadPasswordFile(config.http.tokenFile, "token file");
        // Accepts the codes 33 to 126. A byte above 127 is refused whether char is signed
        // (negative, so below the space) or unsigned (not below 127), and "abc def" is refused for
        // its space. The emptiness is tested separately because std::all_of is true for an empty
        // range.
        const auto visible = [](char c) { return c > ' ' && c < 127; };
        if (!config.http.tokenFile.empty() &&
            (httpToken.empty() || !std::all_of(httpToken.begin(), httpToken.end(), visible)))
            throw ConfigError(0, "the token in " + config.http.tokenFile +
                                     " must be one word of visible ASCII characters");
    } catch (const ConfigError &error) {
        std::cerr << "korvan-gateway: " << arguments.configPath;
        if (error.line > 0)
            std::cerr << ':' << error.line;
        std::cerr << ": " << error.what() << '\n';
        return kExitBadConfig;
    }
    // The password and token files have been read by now, so --check covers them too, and it
    // returns before a client or a gateway is built.
    if (arguments.check) {
        std::cout << arguments.configPath << ": good, " << config.readers.size() << " reader(s)\n";
        return kExitOk;
    }
    // Installed before the client and the gateway exist, so a stop signal during their
    // construction is kept in the flag that run() is given.
    catchStopSignals();
    if (config.broker.bufferMessagesGiven)
        std::cerr << "korvan-gateway: broker.buffer_messages is no longer used: the outbox is bounded by "
                     "buffer_bytes in memory and spool_bytes on disk\n";
    try {
        // ClientOptions() needs the configuration whole, so the client is made before the next
        // statement moves config into the gateway.
        auto client = std::make_unique<PahoClient>(Gateway::ClientOptions(config, std::move(password)));
        Gateway gateway(std::move(config), std::move(client), KORVAN_VERSION, Watchdog::ForSystemd(),
                        std::move(httpToken));
        gateway.run(stopRequested);
    } catch (const SpoolError &error) {
        // This handler stands before the one for std::exception so that a spool failure is
        // reported with the setting that helps.
        std::cerr << "korvan-gateway: the spool: " << error.what()
                  << " (broker.spool_dir names another directory; \"\" keeps messages in memory only)\n";
        return kExitFailed;
    } catch (const std::exception &error) {
        std::cerr << "korvan-gateway: " << error.what() << '\n';
        return kExitFailed;
    }
    return kExitOk;
}
