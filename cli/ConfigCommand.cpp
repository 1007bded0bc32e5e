/*
 * Carries out the config subcommand: the first word picks the action, Arguments parses the rest,
 * and ReaderSettings moves the values over a ReaderLink. Input is checked in full before a
 * ReaderLink is made, so bad keys, pairs or files end in a UsageError with the reader untouched.
 * Values travel as SettingValues, built from the command line or a JSON file for writing, and
 * printed or saved after reading.
 */
#include "cli/ConfigCommand.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <iostream>

#include "cli/Arguments.h"
#include "cli/Failure.h"
#include "cli/ReaderLink.h"
#include "core/ReaderSettings.h"
#include "core/SettingsFile.h"

// Ends at "Keys and values:" because RunConfig prints the table from SettingGroups() right after
// it; only the prose here has to be kept in step by hand. The extern declaration in the header
// gives this constant external linkage.
const char *const kConfigHelp = R"(usage: korvan-cli config get    READER [KEY...]
       korvan-cli config set    READER KEY=VALUE...
       korvan-cli config export READER FILE.json
       korvan-cli config import READER [--include-network] FILE.json

The reader settings of the System Config page under stable key names.
  get     prints KEY=VALUE lines (every key the reader has when none is
          named: antenna ports 5-8 and the gen2 keys only where it has them)
  set     checks every KEY=VALUE first, then writes them in the order below;
          keys sent together to the reader (the antennas, the powers of
          ports 1-4, the network addresses, the interfaces, LED and buzzer,
          the gen2 keys) keep the values of those not named
  export  saves every setting the reader has to a JSON object
          {"KEY": "VALUE", ...} and names the ones it lacks on standard
          error; the trigger interval, Wiegand format, relay hold time and
          filter time are saved only with the mode, output or filter they
          belong to
  import  checks the whole file and reports every bad key or value before
          anything is sent, then writes it like set; network.ip, network.mask
          and network.gateway are left as they are on the reader unless
          --include-network is given

READER is --reader ADDRESS (korvan://, llrp://, tcp:// or serial://), --tcp HOST[:PORT]
(port 4001 by default) or --serial DEVICE [--baud N].

Keys and values:
)";

namespace {
void printHelpKeys(std::ostream &out)
{
    // Pads names to 28 characters, so a 10-character name gets 18 spaces. Longer names get a
    // single space, since the unsigned subtraction would wrap around.
    for (const SettingGroup &group : SettingGroups())
        for (const SettingKey &key : group.keys)
            out << "  " << key.name << std::string(key.name.size() < 28 ? 28 - key.name.size() : 1, ' ') << key.accepted
                << '\n';
}

// Stops with every problem on its own line, then the summary line.
void refuse(const std::vector<std::string> &problems, const std::string &where)
{
    for (const std::string &problem : problems)
        std::cerr << "korvan-cli: " << where << problem << '\n';
    // Always throws, and callers rely on it not returning. The message is true only while it is
    // called before anything is written to the reader.
    throw UsageError(std::to_string(problems.size()) + (problems.size() == 1 ? " problem" : " problems") +
                     ", nothing sent to the reader");
}

void printValues(const SettingValues &values, const std::vector<std::string> &keys)
{
    // Walking the groups rather than the requested keys gives a fixed output order and prints a
    // key named twice only once. An empty key list means no filter, and a key without a value is
    // skipped.
    for (const SettingGroup &group : SettingGroups())
        for (const SettingKey &key : group.keys)
            if (values.count(key.name) && (keys.empty() || std::find(keys.begin(), keys.end(), key.name) != keys.end()))
                std::cout << key.name << '=' << values.at(key.name) << '\n';
}

SettingValues assignmentsOf(const std::vector<std::string> &pairs)
{
    SettingValues assignments;
    std::vector<std::string> problems;
    for (const std::string &pair : pairs) {
        // Splits at the first '=', so "a=b=c" sets a to "b=c", and "a=" passes an empty value on
        // to the checks.
        const std::size_t equals = pair.find('=');
        if (equals == std::string::npos || equals == 0)
            problems.push_back("\"" + pair + "\" is not KEY=VALUE");
        else
            assignments[pair.substr(0, equals)] = pair.substr(equals + 1);
    }
    // Runs even after malformed pairs, so one attempt reports both kinds of problem.
    for (const std::string &problem : CheckAssignments(assignments))
        problems.push_back(problem);
    // Both must be empty: input made up only of malformed pairs also leaves no assignments, but
    // has problems to list.
    if (problems.empty() && assignments.empty())
        throw UsageError("config set needs KEY=VALUE pairs");
    if (!problems.empty())
        refuse(problems, "");
    return assignments;
}

SettingValues assignmentsInFile(const std::string &path, bool includeNetwork)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw UsageError("cannot read " + path + ": " + file.errorString().toStdString());
    // Reads at most 1,048,576 bytes; anything beyond that doesn't reach the parser.
    const SettingsFileContent content = ParseSettingsFile(file.read(1 << 20));
    if (!content.problems.empty())
        refuse(content.problems, path + ": ");
    if (!content.unreadable.empty())
        throw UsageError(path + ": " + content.unreadable);
    // The network keys are dropped only after the checks above, so a problem reported for one
    // refuses the file even without --include-network.
    return includeNetwork ? content.values : WithoutNetworkAddress(content.values);
}

void exportTo(ReaderSession &session, const std::string &path)
{
    // Reading comes before the file is opened, so an exception here leaves an existing file alone.
    // Settings the reader lacks are only reported; the export goes on.
    const SettingsReading reading = ReaderSettings(session).readAvailable();
    if (!reading.lacking.empty()) {
        std::cerr << "korvan-cli: not exported, the reader does not have them:";
        for (const std::string &key : reading.lacking)
            std::cerr << ' ' << key;
        std::cerr << '\n';
    }
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
    // keeps the old contents. The || chain reaches commit() only after a successful open and
    // write.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(SettingsFileText(ExportedValues(reading.values))) < 0 ||
        !file.commit())
        throw ReaderError("cannot write " + path + ": " + file.errorString().toStdString());
}
} // namespace

int RunConfig(const std::vector<std::string> &words)
{
    if (words.empty())
        throw UsageError("config needs an action: get, set, export or import");
    if (words[0] == "--help" || words[0] == "-h") {
        std::cout << kConfigHelp;
        printHelpKeys(std::cout);
        return kExitOk;
    }
    const std::string action = words[0];
    // Only import knows the include-network flag; the other actions don't add it to the accepted
    // names.
    const Arguments arguments({words.begin() + 1, words.end()}, ReaderOptions(),
                              action == "import" ? std::set<std::string>{"include-network"} : std::set<std::string>{});
    const std::vector<std::string> &rest = arguments.positional();
    const auto needOne = [&](const char *what) {
        if (rest.size() != 1)
            throw UsageError("config " + action + " takes one " + what);
    };
    if (action == "get") {
        const ReaderAddress address = ReaderAddressFrom(arguments);
        // An unknown key is refused here, before the link is made.
        for (const std::string &key : rest)
            if (!IsSettingKey(key))
                throw UsageError("unknown key \"" + key + "\" (korvan-cli config --help lists them)");
        ReaderLink link(address);
        printValues(ReaderSettings(link.session()).read(rest), rest);
    } else if (action == "set") {
        const SettingValues assignments = assignmentsOf(rest);
        ReaderLink link(ReaderAddressFrom(arguments));
        ReaderSettings(link.session()).write(assignments);
    } else if (action == "export") {
        needOne("FILE.json");
        ReaderLink link(ReaderAddressFrom(arguments));
        exportTo(link.session(), rest[0]);
    } else if (action == "import") {
        needOne("FILE.json");
        // The address is worked out before the file is read, so a UsageError about the address
        // comes ahead of any problem in the file.
        const ReaderAddress address = ReaderAddressFrom(arguments);
        const SettingValues assignments = assignmentsInFile(rest[0], arguments.has("include-network"));
        ReaderLink link(address);
        ReaderSettings(link.session()).write(assignments);
    } else {
        throw UsageError("unknown config action \"" + action + "\": get, set, export or import");
    }
    // Failures leave as exceptions, so a normal return means the action ran to its end.
    return kExitOk;
}
