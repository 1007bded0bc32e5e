// Prints, with N distinct tags in the virtual reader over loopback TCP (2000
// unless --tags says): inventory records per second through the EPC GEN2
// page's cycle (tag table and list, offscreen) beside those through the
// reader library alone, in alternating turns of a second (S seconds each),
// without and with the Statistics tab shown; the longest event-loop gap of a
// run at the 10 ms interval with every column, the rate label and the charts
// live (its first cycle fills the table, up to its 2000 rows); then the peak
// resident size at 1 minute and at the end of a run at the 10 ms interval.
// With more tags than the table holds, the rest stay unknown sightings of a
// full table. The first tags of the field carry 128-bit EPCs, the others
// 96-bit ones, as in a field of mixed labels: the table then holds identities
// of two lengths. With --identity the others are GS1 SGTIN-96 EPCs, not
// random ones that no GS1 scheme matches: every new row then decodes and
// fills the Identity column, the cost of that column.
//
//   gen2_bench [--tags N] [--seconds S] [--run-minutes M] [--identity]     (defaults 2000, 5 and 10)
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include "core/ReaderSession.h"
#include "epc/Encode.h"
#include "gen2/CEPCGEN2.h"
#include "stats/CStatistics.h"
#include "support/ProgramLink.h"
#include "support/SimProcess.h"

namespace {
constexpr int kLongerEpcTags = 16;

struct Options {
    int tags = TagTable::kCapacity;
    double seconds = 5;
    double runMinutes = 10;
    bool identity = false;
};

Options parse(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const bool valued = i + 1 < argc;
        if (std::strcmp(argv[i], "--identity") == 0)
            options.identity = true;
        else if (valued && std::strcmp(argv[i], "--tags") == 0)
            options.tags = std::atoi(argv[++i]);
        else if (valued && std::strcmp(argv[i], "--seconds") == 0)
            options.seconds = std::atof(argv[++i]);
        else if (valued && std::strcmp(argv[i], "--run-minutes") == 0)
            options.runMinutes = std::atof(argv[++i]);
    }
    return options;
}

// A tag file of kLongerEpcTags tags with 128-bit EPCs and gs1Tags with SGTIN-96 ones, for the virtual
// reader's --tags.
std::string writeTagFile(const QTemporaryDir &dir, int gs1Tags)
{
    const std::string path = dir.filePath(QStringLiteral("longer-epcs.csv")).toStdString();
    std::ofstream file(path);
    file << "epc,tid,user,access_password,kill_password,antennas\n";
    char epc[40];
    for (int n = 0; n < kLongerEpcTags; ++n) {
        std::snprintf(epc, sizeof epc, "E28011700000000000000000%08X", n);
        file << epc << ",,,,,\n";
    }
    for (int serial = 0; serial < gs1Tags; ++serial)
        file << korvan::epc::encodeTagUri("urn:epc:tag:sgtin-96:3.0614141.812345." + std::to_string(serial)).hex
             << ",,,,,\n";
    return path;
}

// Peak and current resident size in KiB, from /proc/self/status.
long statusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// CPU time of this thread in ms: on a busy machine the wall clock also counts the time other
// processes had the CPU, so the gaps are printed both ways.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// Every record the page took in, of known tags and of tags a full table leaves out.
class SightingCount {
public:
    explicit SightingCount(CEPCGEN2 &page)
    {
        QObject::connect(&page, &CEPCGEN2::tagSighted, &page, [this] { ++records_; });
    }
    long records() const { return records_; }

private:
    long records_ = 0;
};

// Records taken in over whole cycles and the time they took.
struct Turns {
    long records = 0;
    qint64 ms = 0;
    double perSecond() const { return ms > 0 ? records * 1000.0 / ms : 0; }
};

// Inventory and fetches through the library's calls alone, the entries reused and not decoded, whole
// cycles for about turnMs.
void libraryTurn(ReaderSession &session, Turns &turns, qint64 turnMs)
{
    const ReaderHandles h = session.handles();
    std::array<RFID_TagRead, RFID_MAX_RECORDS_PER_FETCH> reads{};
    reads[0].size = sizeof(RFID_TagRead);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < turnMs) {
        session.library().BufferM_ClearBuffer(h.serial, h.socket, kReaderAddress);
        int total = 0;
        if (session.library().GEN2_MultiTagInventory(h.serial, h.socket, &total, kReaderAddress) != RFID_OK)
            continue;
        for (int fetched = 0, count = 1; fetched < total && count > 0; fetched += count) {
            count = 0;
            if (session.library().BufferM_GetTagReads(h.serial, h.socket, reads.data(), static_cast<int>(reads.size()),
                                                      &count, kReaderAddress) != RFID_OK)
                break;
            turns.records += count;
        }
    }
    turns.ms += clock.elapsed();
}

// The page's inventory tick back to back, with the window served between ticks, for about turnMs;
// the last cycle is taken in to its end, so that the library's next turn finds the reader free.
void pageTurn(CEPCGEN2 &page, const SightingCount &sightings, Turns &turns, qint64 turnMs)
{
    const long before = sightings.records();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < turnMs || page.timers().isActive(kFetchTimer)) {
        page.onTimer(1);
        QApplication::processEvents();
    }
    turns.ms += clock.elapsed();
    turns.records += sightings.records() - before;
}

// The first cycle after a clear, which adds the rows, slice by slice.
void firstCycle(CEPCGEN2 &page)
{
    page.OnStart();
    page.OnStop();
    QElapsedTimer first, slice;
    first.start();
    const double firstCpu = threadCpuMs();
    int slices = 0;
    qint64 longestSlice = 0;
    for (int timer = 1; slices == 0 || page.timers().isActive(kFetchTimer); timer = kFetchTimer) {
        slice.start();
        page.onTimer(timer);
        longestSlice = std::max(longestSlice, slice.elapsed());
        ++slices;
    }
    std::printf("page: first cycle, %d new rows: %lld ms (%.1f ms CPU) in %d slices, the longest %lld ms\n",
                page.tagTable().size(), first.elapsed(), threadCpuMs() - firstCpu, slices, longestSlice);
}

// The page's rate beside the library's, in alternating turns of a second, so that a change of
// load on a shared machine falls on both.
void compareRates(ReaderSession &session, CEPCGEN2 &page, const SightingCount &sightings, double seconds,
                  const char *what)
{
    Turns library, pageTurns;
    while (library.ms + pageTurns.ms < seconds * 2000) {
        libraryTurn(session, library, 1000);
        pageTurn(page, sightings, pageTurns, 1000);
    }
    std::printf("%s: %.0f records/s, the library alone %.0f records/s in the turns between: %.0f%%\n", what,
                pageTurns.perSecond(), library.perSecond(), 100 * pageTurns.perSecond() / library.perSecond());
}

// The Statistics tab fed by the page as the main window wires it, shown beside the page.
struct ShownStatistics {
    CStatistics statistics{0};
    explicit ShownStatistics(CEPCGEN2 &page)
    {
        QObject::connect(&page, &CEPCGEN2::tagSighted, &statistics, &CStatistics::onTagSighted);
        QObject::connect(&page, &CEPCGEN2::tableCleared, &statistics, &CStatistics::clear);
        statistics.resize(776, 600);
        statistics.show();
    }
};

// A thread that sleeps a millisecond at a time and notes how late it wakes up:
// a shared or virtual machine now and then holds the whole process up, which
// no event loop can help, and this tells such stalls from the page's own.
class StallWatch {
public:
    StallWatch() : thread_([this] { watch(); }) {}
    ~StallWatch() { stop(); }
    double longestMs()
    {
        stop();
        return longestUs_ / 1000.0;
    }

private:
    void watch()
    {
        using namespace std::chrono;
        auto last = steady_clock::now();
        while (!stopped_) {
            std::this_thread::sleep_for(milliseconds(1));
            const auto now = steady_clock::now();
            longestUs_ =
                std::max<long long>(longestUs_, duration_cast<microseconds>(now - last - milliseconds(1)).count());
            last = now;
        }
    }
    void stop()
    {
        stopped_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    std::atomic<bool> stopped_{false};
    long long longestUs_ = 0; // read after the thread has ended
    std::thread thread_;
};

// A run at the 10 ms interval from Start, timers and all, while a 1 ms timer
// measures how long the event loop was kept from serving the window.
void longestGap(QApplication &app, CEPCGEN2 &page, const SightingCount &sightings, double seconds)
{
    Control<QComboBox>(&page, CEPCGEN2::kInterval)->setCurrentIndex(0); // 10 ms
    QElapsedTimer sinceLastTurn;
    qint64 longest = 0, firstSecondLongest = 0, over50 = 0;
    double lastTurnCpu = 0, longestCpu = 0;
    QElapsedTimer clock;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 gap = sinceLastTurn.restart();
        const double cpu = threadCpuMs();
        longestCpu = std::max(longestCpu, cpu - lastTurnCpu);
        lastTurnCpu = cpu;
        longest = std::max(longest, gap);
        if (clock.elapsed() < 1000)
            firstSecondLongest = std::max(firstSecondLongest, gap);
        over50 += gap > 50;
    });
    const long before = sightings.records();
    StallWatch stalls;
    page.OnStart();
    clock.start();
    sinceLastTurn.start();
    lastTurnCpu = threadCpuMs();
    probe.start();
    QTimer::singleShot(static_cast<int>(seconds * 1000), &app, [&] { app.quit(); });
    app.exec();
    page.OnStop();
    std::printf("run at 10 ms with the Statistics tab shown: longest event-loop gap %lld ms (first second %lld ms,"
                " %lld gaps over 50 ms), longest CPU time between two turns %.1f ms, %d rows, %ld records\n",
                longest, firstSecondLongest, over50, longestCpu, page.tagTable().size(), sightings.records() - before);
    std::printf("meanwhile a thread sleeping 1 ms at a time woke up at most %.1f ms late (the machine's own stalls)\n",
                stalls.longestMs());
}

void timedRun(QApplication &app, CEPCGEN2 &page, const SightingCount &sightings, double minutes)
{
    Control<QComboBox>(&page, CEPCGEN2::kInterval)->setCurrentIndex(0); // 10 ms
    const long before = sightings.records();
    page.OnStart();
    QElapsedTimer clock;
    clock.start();
    const auto report = [&] {
        std::printf("run at 10 ms: %.2f min, %ld records (%.0f/s), peak resident %ld KiB, resident %ld KiB\n",
                    clock.elapsed() / 60000.0, sightings.records() - before,
                    (sightings.records() - before) * 1000.0 / clock.elapsed(), statusKiB("VmHWM:"),
                    statusKiB("VmRSS:"));
        std::fflush(stdout);
    };
    if (minutes > 1)
        QTimer::singleShot(60000, &app, report);
    QTimer::singleShot(static_cast<int>(minutes * 60000), &app, [&] {
        report();
        page.OnStop();
        app.quit();
    });
    app.exec();
}
} // namespace

int main(int argc, char **argv)
{
    const Options options = parse(argc, argv);
    if (!std::getenv("KORVAN_SIM"))
        setenv("KORVAN_SIM", KORVAN_DEFAULT_SIM, 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    const QTemporaryDir dir;
    const int otherTags = std::max(options.tags - kLongerEpcTags, 0);
    SimProcess sim({"--tags", writeTagFile(dir, options.identity ? otherTags : 0), "--random-tags",
                    std::to_string(options.identity ? 0 : otherTags)});
    ReaderSession session;
    ProgramLink link(session, sim);
    if (!sim.ready() || !link.openWithin()) {
        std::fprintf(stderr, "virtual reader not reachable: %s\n", sim.output().c_str());
        return 1;
    }

    std::printf("tags in the field: %d (%d of them with 128-bit EPCs, the others %s)\n",
                std::max(options.tags, kLongerEpcTags), kLongerEpcTags,
                options.identity ? "SGTIN-96: the Identity column filled" : "not GS1: the Identity column empty");
    CEPCGEN2 page(session);
    page.show();
    const SightingCount sightings(page);
    firstCycle(page);
    compareRates(session, page, sightings, options.seconds, "page cycle");
    {
        ShownStatistics shown(page);
        firstCycle(page);
        compareRates(session, page, sightings, options.seconds, "page cycle with the Statistics tab shown");
        longestGap(app, page, sightings, options.seconds);
    }
    std::printf("resident before the run: %ld KiB\n", statusKiB("VmRSS:"));
    timedRun(app, page, sightings, options.runMinutes);
    return 0;
}
