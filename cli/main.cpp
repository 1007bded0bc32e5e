// korvan-cli: drives a reader from scripts through the reader library.
// Exit status 0 success, 1 the reader failed or did not answer, 2 bad usage.
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "cli/ConfigCommand.h"
#include "cli/DiscoverCommand.h"
#include "cli/EpcCommands.h"
#include "cli/Failure.h"
#include "cli/InfoCommand.h"
#include "cli/InventoryCommand.h"
#include "cli/ModesCommand.h"
#include "cli/TagCommands.h"

namespace {
// One row of the dispatch table: run receives the words after the subcommand's name and returns
// the exit status, while help is printed by main without calling run.
struct Subcommand {
    const char *name;
    const char *summary;
    const char *help;
    std::function<int(const std::vector<std::string> &)> run;
};

const std::vector<Subcommand> &subcommands()
{
    // Built on the first call and shared by the usage text and the dispatch in main, so a
    // subcommand added here appears in both. The order of the rows is the order in the usage text.
    static const std::vector<Subcommand> table{
        {"discover", "find readers on the network by UDP broadcast", kDiscoverHelp, RunDiscover},
        {"info", "firmware, serial number, antennas, RF power, frequency", kInfoHelp, RunInfo},
        {"inventory", "read the tags in the field, as csv, jsonl or a table", kInventoryHelp, RunInventory},
        {"modes", "list the reader's RF modes (LLRP readers)", kModesHelp, RunModes},
        {"read", "read words of one tag's memory bank", kReadHelp, RunTagRead},
        {"write", "write words into one tag's memory bank", kWriteHelp, RunTagWrite},
        {"lock", "lock or unlock an area of one tag", kLockHelp, RunTagLock},
        {"kill", "kill one tag for good (needs --yes)", kKillHelp, RunTagKill},
        {"write-epc", "write a GS1 EPC, given as its tag URI, into one tag", kWriteEpcHelp, RunWriteEpc},
        {"config", "get, set, export or import the reader settings", kConfigHelp, RunConfig},
        {"epc", "decode or encode GS1 EPCs (no reader needed)", kEpcHelp, RunEpc},
        {"tid", "name the chip of a TID bank (no reader needed)", kTidHelp, RunTid},
    };
    return table;
}

void printUsage(std::ostream &out)
{
    out << "usage: korvan-cli SUBCOMMAND [OPTIONS]\n\n";
    // Pads names to 12 columns: "write-epc" has 9 letters and gets 3 spaces. A name may not exceed
    // 12 letters, since the unsigned subtraction would wrap to a huge count.
    for (const Subcommand &command : subcommands())
        out << "  " << command.name << std::string(12 - std::strlen(command.name), ' ') << command.summary << '\n';
    out << "\nA reader is named by --reader ADDRESS (korvan://HOST[:PORT], llrp://HOST[:PORT],\n"
           "tcp://HOST[:PORT] or serial://PATH[?baud=RATE]), by --tcp HOST[:PORT] (port 4001 by\n"
           "default) or by --serial DEVICE [--baud N] (115200 by default). HOST is a name, dotted\n"
           "IPv4 or an IPv6 address in brackets.\n"
           "korvan-cli SUBCOMMAND --help tells more; man korvan-cli tells all.\n"
           "Exit status: 0 success, 1 the reader failed or did not answer, 2 bad usage.\n";
}

// Messages go to the error stream, so output piped into another program holds results only.
int failed(const Subcommand &command, const std::exception &error, ExitStatus status)
{
    std::cerr << "korvan-cli " << command.name << ": " << error.what() << '\n';
    return status;
}

bool asksForHelp(const std::vector<std::string> &words)
{
    for (const std::string &word : words) {
        // A bare "--" ends the search, so a --help after it is left to the subcommand as an
        // ordinary word.
        if (word == "--")
            return false;
        if (word == "--help" || word == "-h")
            return true;
    }
    return false;
}
} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> words(argv + 1, argv + argc);
    // Calling without words is bad usage, so the text goes to the error stream with a failing
    // status; the same text asked for by --help goes to standard output with success.
    if (words.empty()) {
        printUsage(std::cerr);
        return kExitUsage;
    }
    if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        printUsage(std::cout);
        return kExitOk;
    }
    if (words[0] == "--version") {
        std::cout << "korvan-cli " KORVAN_VERSION "\n";
        return kExitOk;
    }
    // The names are compared exactly, without abbreviations, and the first match returns from main
    // on each path through the try block.
    for (const Subcommand &command : subcommands()) {
        if (words[0] != command.name)
            continue;
        const std::vector<std::string> rest(words.begin() + 1, words.end());
        try {
            // Help is looked for before run, so "write --help" works without the options that
            // write would otherwise demand.
            if (asksForHelp(rest)) {
                if (std::strcmp(command.name, "config") == 0)
                    return RunConfig({"--help"}); // prints its key table with its help
                std::cout << command.help;
                return kExitOk;
            }
            // Subcommands report trouble by throwing: UsageError ends in the bad usage status,
            // ReaderError and ReaderFailure both in the reader failure status. A new subcommand
            // should use these types to get its name put before the message.
            return command.run(rest);
        } catch (const UsageError &error) {
            return failed(command, error, kExitUsage);
        } catch (const ReaderError &error) {
            return failed(command, error, kExitReaderFailed);
        } catch (const ReaderFailure &failure) {
            return failed(command, failure, kExitReaderFailed);
        }
    }
    // Reached only when no row of the table matched.
    std::cerr << "korvan-cli: unknown subcommand \"" << words[0] << "\" (korvan-cli --help lists them)\n";
    return kExitUsage;
}
