/*
 * Runs inventory rounds against one reader and prints the reads, either as they arrive or as one
 * summary per distinct tag at the end. The options are parsed in full before the connection is
 * opened, and the settings they name are written before the first round. Each round hands its
 * reads to a callback that updates the summaries and the read count and, without --unique, prints
 * a line. Between rounds the loop looks at a flag set by the SIGINT handler and at the round or
 * time limit. Failures leave as exceptions, which also restore the signal handler and clear the
 * progress line on their way out.
 */
#include "cli/InventoryCommand.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <thread>

#include "cli/Arguments.h"
#include "cli/Failure.h"
#include "cli/ReaderLink.h"
#include "cli/TagOutput.h"
#include "core/InventoryRun.h"
#include "core/InventorySettingsText.h"
#include "core/ReaderSettings.h"

const char *const kInventoryHelp = R"(usage: korvan-cli inventory READER [--seconds S | --rounds N] [--interval MS]
                            [--format csv|jsonl|table] [--unique] [--decode]
                            [--session N] [--target A|B|AB] [--population N]
                            [--mode INDEX] [--select BANK:BITPTR:HEXMASK[:ACTION]]...

Runs inventory rounds (an inventory, then fetches until the reader's tag
buffer is empty) and prints every read as it comes: EPC (hex), antenna,
RSSI (dBm), time (UTC).
  --rounds N      stop after N rounds (1 to 1000000; 1 when neither is given)
  --seconds S     stop after S seconds (1 to 86400), after the round running then
  --interval MS   pause between rounds, 0 to 60000 ms (default 0)
  --format F      csv (with a header line, the default), jsonl (one JSON
                  object a line, as korvan-gateway writes a tag: epc,
                  antenna, rssi, count, first_seen, last_seen, and pc,
                  channel and identity when known) or table
  --unique        print nothing per read; at the end one line per distinct
                  EPC with its count, first and last sighting
  --decode        add what each EPC is: csv column identity (its GS1 pure
                  identity URI, or Digital Link URI for the "+" schemes;
                  empty when not GS1), table column IDENTITY; jsonl always
                  has it, as identity (left out when not GS1)

Gen2 inventory settings, set on the reader before the first round (the
settings not named stay as they were; readers that have none, such as
those of our own protocol, fail with status 1):
  --session N     session 0 to 3 whose inventoried flags the tags keep
  --target T      A (tags in state A), B, or AB (both in turn, dual target)
  --population N  the expected number of tags, 0 (the reader's own) to 65535
  --mode INDEX    the reader's RF mode (korvan-cli modes lists them)
  --select F      a Select filter: BANK (epc, tid or user), the first bit
                  compared, hex digits to compare, and the Gen2 action 0-7
                  (0 when left out: only the matching tags answer); given
                  twice, two filters in that order; replaces earlier filters

Ctrl-C ends the run after the current round (and still prints --unique).
On a terminal, a progress line on standard error shows the elapsed time,
the distinct tags and the reads per second.

READER is --reader ADDRESS (korvan://, llrp://, tcp:// or serial://), --tcp HOST[:PORT]
(port 4001 by default) or --serial DEVICE [--baud N].
)";

namespace {
// Shared by the signal handler and the round loop. The handler does nothing but set it, since
// printing or allocating is not allowed inside a signal handler.
std::atomic<bool> interrupted{false};

void onInterrupt(int) { interrupted = true; }

// Ctrl-C ends the run cleanly instead of killing the program mid-fetch.
struct InterruptCatcher {
    // The disposition found at construction, put back by the destructor so that Ctrl-C acts as
    // before once the run is over.
    struct sigaction previous {};
    InterruptCatcher()
    {
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous);
    }
    ~InterruptCatcher() { sigaction(SIGINT, &previous, nullptr); }
};

// Reads of one round: the inventory, then fetches until the buffer is drained. Any failure ends the command:
// a script gets one status and the result's text.
void runRound(InventoryRun &run, ReaderSession &session, const InventoryCycle::ReadHandler &onRead)
{
    // The lambda supplies what a new cycle needs: the inventory to run on this session and the
    // handler for its reads. The handler refuses a record with an empty EPC by throwing, so such a
    // record never reaches the summaries or the output.
    const InventoryRun::Step step = run.cycle([&] {
        return InventoryRun::NewCycle{InventoryCycle::Inventory(session),
                                      [&](const TagRead &read) {
                                          if (read.epc.empty())
                                              throw ReaderError("the reader sent a tag record without EPC and antenna");
                                          onRead(read);
                                      },
                                      {}};
    });
    // The step tells which phase its result belongs to, so the message names either the inventory
    // itself or the fetching that follows it.
    Require(step.result, step.commandFailed ? "inventory" : "fetching tag records");
}

// The Gen2 settings the options name; the others keep what the reader holds.
struct SettingsChange {
    // An empty optional means the option was not given, which differs from a given 0: session 0
    // and population 0 are real values to be written.
    std::optional<int> session, target, population, rfMode;
    std::optional<std::vector<RFID_SelectFilter>> filters;

    bool any() const { return session || target || population || rfMode || filters; }
};

std::optional<int> optionalInteger(const Arguments &arguments, const std::string &name, int min, int max)
{
    if (!arguments.has(name))
        return std::nullopt;
    // The last argument is the default for a missing option; it is not used here because absence
    // has already returned.
    return static_cast<int>(arguments.integer(name, min, max, 0));
}

SettingsChange settingsChangeFrom(const Arguments &arguments)
{
    SettingsChange change;
    change.session = optionalInteger(arguments, "session", 0, 3);
    change.population = optionalInteger(arguments, "population", 0, 65535);
    change.rfMode = optionalInteger(arguments, "mode", 0, 65535);
    // The assignment inside the condition runs only when --target was given, and a text that
    // ParseTarget does not accept leaves the target empty and leads to the error.
    if (const auto text = arguments.value("target"); text && !(change.target = ParseTarget(*text)))
        throw UsageError("--target is A, B or AB, not \"" + *text + "\"");
    const std::vector<std::string> selects = arguments.values("select");
    if (selects.size() > RFID_MAX_SELECT_FILTERS)
        throw UsageError("--select may be given at most twice");
    for (const std::string &text : selects) {
        const auto filter = ParseSelectFilter(text);
        if (!filter)
            throw UsageError("--select is BANK:BITPTR:HEXMASK[:ACTION] (bank epc, tid or user; action 0 to 7), not \"" +
                             text + "\"");
        // The list comes into being with the first --select. Without one it stays empty as an
        // optional, and the filters held by the reader are not touched.
        if (!change.filters)
            change.filters.emplace();
        change.filters->push_back(*filter);
    }
    return change;
}

// Nothing is sent when no setting is named, so readers without such settings still inventory.
void applySettingsChange(const SettingsChange &change, ReaderSession &session)
{
    if (!change.any())
        return;
    // The settings are gathered as text under their setting names and handed over in a single
    // write.
    SettingValues values;
    if (change.session)
        values[kGen2Session] = std::to_string(*change.session);
    if (change.target)
        values[kGen2Target] = TargetName(*change.target);
    if (change.population)
        values[kGen2Population] = std::to_string(*change.population);
    if (change.rfMode)
        values[kGen2Mode] = std::to_string(*change.rfMode);
    // Every filter slot is written once any filter is given, the unused ones with the "no filter"
    // text. With a single --select, the first slot gets that filter and the second is cleared, so
    // a filter from an earlier run cannot go on narrowing the inventory.
    for (std::size_t i = 0; change.filters && i < RFID_MAX_SELECT_FILTERS; ++i) // the filters given replace all
        values[kGen2Select[i]] = i < change.filters->size() ? SelectFilterText((*change.filters)[i]) : kNoSelectFilter;
    ReaderSettings(session).write(values);
}

// A status line on standard error that is redrawn in place and wiped on destruction. It stays
// silent when standard error is not a terminal, so redirected logs receive no escape sequences.
class ProgressLine {
public:
    ProgressLine() : shown_(::isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}
    ~ProgressLine()
    {
        if (shown_)
            std::fputs("\r\033[K", stderr);
    }
    void update(std::size_t distinct, std::uint64_t reads)
    {
        if (!shown_)
            return;
        // The rate is an average since construction, not that of the last round: 120 reads after 4
        // seconds show as 30 reads/s. The steady clock keeps it unaffected by changes to the
        // system time.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        // The carriage return and the erase sequence remove the previous text first, otherwise a
        // shorter line would leave the tail of a longer one behind.
        std::fprintf(stderr, "\r\033[K%.1f s  %zu tags  %.0f reads/s", seconds, distinct,
                     seconds > 0 ? reads / seconds : 0.0);
        std::fflush(stderr);
    }

private:
    bool shown_;
    std::chrono::steady_clock::time_point start_;
};
} // namespace

int RunInventory(const std::vector<std::string> &words)
{
    // A copy, because the shared set of reader options must not gain the options of this command.
    std::set<std::string> options = ReaderOptions();
    options.insert({"seconds", "rounds", "interval", "format", "session", "target", "population", "mode", "select"});
    const Arguments arguments(words, options, {"unique", "decode"});
    if (!arguments.positional().empty())
        throw UsageError("inventory takes no argument \"" + arguments.positional()[0] + "\"");
    if (arguments.has("seconds") && arguments.has("rounds"))
        throw UsageError("give --seconds or --rounds, not both");
    const long long seconds = arguments.integer("seconds", 1, 86400, 0);
    // A rounds value of 0 means the run is limited by time. With --seconds 10 the default becomes
    // 0 and the deadline decides; with neither option it is 1, a single round. An explicit
    // --rounds is at least 1, so it cannot be mistaken for the time limit.
    const long long rounds = arguments.integer("rounds", 1, 1000000, seconds ? 0 : 1);
    const auto interval = std::chrono::milliseconds(arguments.integer("interval", 0, 60000, 0));
    const auto format = OutputFormatNamed(arguments.value("format").value_or("csv"));
    if (!format)
        throw UsageError("--format is csv, jsonl or table, not \"" + *arguments.value("format") + "\"");
    const bool unique = arguments.has("unique");
    const bool decode = arguments.has("decode");
    // Parsed before the link is opened, so that a bad value is reported without contacting the
    // reader.
    const SettingsChange change = settingsChangeFrom(arguments);
    ReaderLink link(ReaderAddressFrom(arguments));
    applySettingsChange(change, link.session());

    const InterruptCatcher catcher;
    interrupted = false;
    TagSummaries summaries;
    std::uint64_t reads = 0;
    if (!unique)
        std::cout << ReadHeader(*format, decode) << std::flush;
    {
        // This block ends before the summary is printed, so the progress line is erased first and
        // does not mix with the table on a terminal.
        ProgressLine progress;
        InventoryRun run(link.session());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (long long round = 0; !interrupted; ++round) {
            // The limits are checked between rounds only, so a round under way when the time runs
            // out is still completed.
            if (rounds ? round >= rounds : std::chrono::steady_clock::now() >= end)
                break;
            if (round > 0)
                std::this_thread::sleep_for(interval);
            // Reads are recorded even without --unique, because the progress line takes its count
            // of distinct tags from the summaries.
            runRound(run, link.session(), [&](const TagRead &read) {
                summaries.record(read);
                ++reads;
                if (!unique)
                    std::cout << ReadLine(*format, read, decode);
            });
            // Flushed once per round rather than per read, so a program reading from a pipe sees a
            // round's tags without waiting for the buffer to fill.
            std::cout.flush();
            progress.update(summaries.size(), reads);
        }
    }
    if (unique)
        std::cout << summaries.header(*format) << summaries.lines(*format) << std::flush;
    return kExitOk;
}
