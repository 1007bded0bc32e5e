// korvan-reader-sim: a virtual UHF RFID reader that speaks the reader protocol
// over TCP and a pseudo-terminal, for tests and for running Korvan without hardware.
#include <cstdio>
#include <string>
#include <vector>

#include "sim/Options.h"
#include "sim/Server.h"

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    sim::ParsedOptions parsed = sim::parseOptions(args);
    if (parsed.help) {
        std::fputs(parsed.message.c_str(), stdout);
        return 0;
    }
    if (!parsed.options) {
        std::fprintf(stderr, "korvan-reader-sim: %s (see --help)\n", parsed.message.c_str());
        return 2;
    }
    sim::Server server(*parsed.options);
    if (auto error = server.start()) {
        std::fprintf(stderr, "korvan-reader-sim: %s\n", error->c_str());
        return 1;
    }
    server.run();
    return 0;
}
