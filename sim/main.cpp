// korvan-reader-sim: a virtual UHF RFID reader that speaks the reader protocol
// over TCP and a pseudo-terminal, for tests and for running Korvan without hardware.
#include <cstdio>
#include <string>
#include <vector>

#include "sim/CommandHandler.h"
#include "sim/LlrpHandler.h"
#include "sim/Options.h"
#include "sim/Reader.h"
#include "sim/Server.h"
#include "sim/TagFile.h"

namespace {

// The tags of the tag file followed by the generated ones; false after reporting a bad file.
bool collectTags(const sim::Options &options, std::vector<sim::TagSpec> &tags)
{
    if (!options.tagFile.empty()) {
        sim::TagFileResult loaded = sim::loadTagFile(options.tagFile);
        if (auto *error = std::get_if<sim::TagFileError>(&loaded)) {
            std::fprintf(stderr, "korvan-reader-sim: %s:%d: %s\n", options.tagFile.c_str(), error->line,
                         error->message.c_str());
            return false;
        }
        tags = std::get<std::vector<sim::TagSpec>>(std::move(loaded));
    }
    std::vector<sim::TagSpec> generated = sim::randomTags(options.randomTags, options.seed);
    tags.insert(tags.end(), generated.begin(), generated.end());
    return true;
}

} // namespace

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
    const sim::Options &options = *parsed.options;
    for (const std::string &name : options.failCommands) {
        if (!sim::CommandHandler::isCommandName(name) && !sim::LlrpHandler::isMessageName(name)) {
            std::fprintf(stderr, "korvan-reader-sim: --fail-command: no command or LLRP message serves %s\n",
                         name.c_str());
            return 2;
        }
    }
    std::vector<sim::TagSpec> tags;
    if (!collectTags(options, tags))
        return 1;

    sim::Reader reader(options, sim::Field(tags, options.seed));
    sim::Server server(options, reader);
    if (auto error = server.start()) {
        std::fprintf(stderr, "korvan-reader-sim: %s\n", error->c_str());
        return 1;
    }
    server.run();
    return 0;
}
