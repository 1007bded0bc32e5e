// Prints: round trips per second of a one-byte query, inventory records per
// second through inventory + fetch with 2000 tags, and bytes on the wire per
// inventory record of a 96-bit EPC (measured by a counting relay between the
// library and the virtual reader), all over loopback TCP. Then the same over
// LLRP: records per second and bytes per 96-bit record against the reader
// played by llrpjs streaming RO_ACCESS_REPORTs. The inventory figures of our
// own protocol and of LLRP come from one virtual reader in alternating turns.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "reader/RFID_StandardProtocol.h"
#include "support/LlrpReaderScript.h"
#include "support/SimProcess.h"
#include "tests/reader/LoopbackListener.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRunTime = std::chrono::seconds(3);
constexpr int kAny = RFID_ANY_READER;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Runs after the connect and before the first call (an LLRP reader on a port
// other than 5084 is recognised by its greeting having arrived by then).
using Settle = std::function<void()>;

int connectTo(int port, const Settle &settle = {})
{
    int handle = 0;
    if (Socket_ConnectSocket(&handle, "127.0.0.1", port) != 0) {
        std::fprintf(stderr, "cannot connect to port %d\n", port);
        std::exit(1);
    }
    if (settle)
        settle();
    return handle;
}

// Forwards one client connection to the reader and counts the bytes each way.
class CountingRelay {
public:
    explicit CountingRelay(int readerPort) : readerPort_(readerPort)
    {
        listener_ = listenOnLoopback(port_);
        thread_ = std::thread([this] { relay(); });
    }
    ~CountingRelay()
    {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    long bytes() const { return toReader_ + fromReader_; }

private:
    void relay()
    {
        pollfd accepting{listener_, POLLIN, 0};
        while (!stop_ && ::poll(&accepting, 1, 20) <= 0) {
        }
        if (stop_)
            return;
        const int client = ::accept(listener_, nullptr, nullptr);
        const int reader = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(readerPort_));
        ::connect(reader, reinterpret_cast<sockaddr *>(&address), sizeof address);
        char buffer[65536];
        while (!stop_) {
            pollfd ends[2] = {{client, POLLIN, 0}, {reader, POLLIN, 0}};
            if (::poll(ends, 2, 20) <= 0)
                continue;
            for (int side = 0; side < 2; ++side) {
                if (!(ends[side].revents & (POLLIN | POLLHUP)))
                    continue;
                const ssize_t got = ::read(ends[side].fd, buffer, sizeof buffer);
                if (got <= 0) {
                    stop_ = true;
                    break;
                }
                (side == 0 ? toReader_ : fromReader_) += got;
                ::send(ends[1 - side].fd, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL);
            }
        }
        ::close(client);
        ::close(reader);
    }

    int readerPort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<long> toReader_{0}, fromReader_{0};
    std::thread thread_;
};

struct CycleResult {
    bool ok = false;
    long records = 0;
    bool allNinetySixBit = true; // every record an inventory record of a 12-byte EPC
    long fetchBytes = 0;         // on the wire during the fetches, when measured through a relay
    long allBytes = 0;           // the same with the clear and inventory commands
};

// One inventory cycle as the tag page runs it: clear, inventory, fetch all.
CycleResult inventoryCycle(int handle, std::vector<unsigned char> &buffer, const CountingRelay *relay = nullptr)
{
    const auto wireBytes = [relay] { return relay ? relay->bytes() : 0L; };
    CycleResult result;
    const long start = wireBytes();
    int total = 0;
    BufferM_ClearBuffer(0, handle, kAny);
    if (GEN2_MultiTagInventory(0, handle, &total, kAny) != 0)
        return result;
    const long fetchStart = wireBytes();
    while (result.records < total) {
        int count = 0;
        if (BufferM_GetTagData(0, handle, &count, buffer.data(), kAny) != 0 || count == 0)
            return result;
        for (int i = 0; i < count; ++i) {
            std::int32_t length = 0;
            std::memcpy(&length, buffer.data() + static_cast<std::size_t>(i) * RFID_TAG_RECORD_SIZE, sizeof length);
            result.allNinetySixBit = result.allNinetySixBit && length == 13;
        }
        result.records += count;
    }
    result.fetchBytes = wireBytes() - fetchStart;
    result.allBytes = wireBytes() - start;
    result.ok = true;
    return result;
}

void benchRoundTrips(int port)
{
    const int handle = connectTo(port);
    unsigned char mode = 0;
    long trips = 0;
    const auto start = Clock::now();
    while (Clock::now() - start < kRunTime) {
        if (Config_GetSingleFastTagMode(0, handle, &mode, kAny) != 0) {
            std::fprintf(stderr, "query failed\n");
            break;
        }
        ++trips;
    }
    std::printf("one-byte query (Config_GetSingleFastTagMode): %.0f round trips/s\n", trips / secondsSince(start));
    Socket_CloseSocket(handle);
}

// Inventory cycles on one connection: how many, and the records they read.
struct Tally {
    long records = 0, cycles = 0;
    double seconds = 0;

    double perSecond() const { return seconds > 0 ? records / seconds : 0; }
    void print(const char *what, const char *goal) const
    {
        std::printf("%s: %.0f records/s (%ld cycles, %.1f records per cycle; %s)\n", what, perSecond(), cycles,
                    cycles ? static_cast<double>(records) / cycles : 0.0, goal);
    }
};

// Runs inventory cycles for `duration`; false when one failed.
bool runCycles(int handle, Clock::duration duration, Tally &tally)
{
    std::vector<unsigned char> buffer(RFID_MAX_RECORDS_PER_FETCH * RFID_TAG_RECORD_SIZE);
    const auto start = Clock::now();
    bool ok = true;
    while (ok && Clock::now() - start < duration) {
        const CycleResult cycle = inventoryCycle(handle, buffer);
        ok = cycle.ok;
        if (!ok)
            std::fprintf(stderr, "inventory cycle failed\n");
        tally.records += cycle.records;
        tally.cycles += cycle.ok;
    }
    tally.seconds += secondsSince(start);
    return ok;
}

void benchInventory(int port, const char *what, const char *goal, const Settle &settle = {})
{
    const int handle = connectTo(port, settle);
    Tally tally;
    runCycles(handle, kRunTime, tally);
    tally.print(what, goal);
    Socket_CloseSocket(handle);
}

void benchWireBytes(int readerPort)
{
    CountingRelay relay(readerPort);
    const int handle = connectTo(relay.port());
    std::vector<unsigned char> buffer(RFID_MAX_RECORDS_PER_FETCH * RFID_TAG_RECORD_SIZE);
    long records = 0, fetchBytes = 0, allBytes = 0;
    bool ninetySixBit = true;
    for (int i = 0; i < 20; ++i) {
        const CycleResult cycle = inventoryCycle(handle, buffer, &relay);
        if (!cycle.ok)
            break;
        records += cycle.records;
        fetchBytes += cycle.fetchBytes;
        allBytes += cycle.allBytes;
        ninetySixBit = ninetySixBit && cycle.allNinetySixBit;
    }
    Socket_CloseSocket(handle);
    if (records == 0) {
        std::fprintf(stderr, "no records read through the relay\n");
        return;
    }
    const double perRecord = static_cast<double>(fetchBytes) / records;
    const double perRecordAll = static_cast<double>(allBytes) / records;
    std::printf("wire bytes per inventory record%s: %.2f with fetch framing = %.2f x the 12-byte EPC (target <= "
                "1.5); %.2f counting the clear and inventory commands too\n",
                ninetySixBit ? " (96-bit EPCs)" : " (NOT all 96-bit EPCs)", perRecord, perRecord / 12.0, perRecordAll);
    // 8N1: ten bits on the line per byte.
    std::printf("a 115200-baud line carries %.0f inventory records/s\n", 115200.0 / 10.0 / perRecordAll);
}

// Over LLRP the records travel in the reports of the inventory call; the fetch stays in the library.
void benchLlrpWireBytes(int readerPort, const Settle &settle)
{
    CountingRelay relay(readerPort);
    const int handle = connectTo(relay.port(), settle);
    std::vector<unsigned char> buffer(RFID_MAX_RECORDS_PER_FETCH * RFID_TAG_RECORD_SIZE);
    long records = 0, allBytes = 0;
    bool ninetySixBit = true;
    for (int i = 0; i < 20; ++i) {
        const CycleResult cycle = inventoryCycle(handle, buffer, &relay);
        if (!cycle.ok)
            break;
        records += cycle.records;
        allBytes += cycle.allBytes;
        ninetySixBit = ninetySixBit && cycle.allNinetySixBit;
    }
    Socket_CloseSocket(handle);
    if (records == 0) {
        std::fprintf(stderr, "no LLRP records read through the relay\n");
        return;
    }
    const double perRecord = static_cast<double>(allBytes) / records;
    std::printf("LLRP wire bytes per inventory record%s: %.2f = %.2f x the 12-byte EPC, every message of the run "
                "both ways\n",
                ninetySixBit ? " (96-bit EPCs)" : " (NOT all 96-bit EPCs)", perRecord, perRecord / 12.0);
}

void benchLlrpStream()
{
    LlrpReaderScript reader(R"({"stream": {"records": 2000, "perReport": 100}})");
    if (!reader.available()) {
        std::printf("LLRP benchmarks skipped: %s\n", reader.whyNot().c_str());
        return;
    }
    // The script says "greeted N" once its greeting is on the way; give a relay time to pass it on.
    int connections = 0;
    const Settle greeted = [&reader, &connections] {
        reader.waitForGreeting(++connections);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    benchInventory(reader.port(), "LLRP inventory + fetch, llrpjs reader streaming 2000 tags per run", "goal >= 50000",
                   greeted);
    benchLlrpWireBytes(reader.port(), greeted);
}

// The port after "listening llrp HOST:" in the virtual reader's output, or 0.
int llrpPortOf(const std::string &output)
{
    const std::size_t line = output.find("listening llrp ");
    const std::size_t colon = line == std::string::npos ? line : output.find(':', line);
    return colon == std::string::npos ? 0 : std::atoi(output.c_str() + colon + 1);
}

// Our own protocol and LLRP against one virtual reader with the same 2000 tags,
// in alternating turns, so that both meet the same load on the machine.
void benchOwnProtocolAndLlrp(const SimProcess &sim)
{
    const int llrpPort = llrpPortOf(sim.output());
    const int own = connectTo(sim.tcpPort());
    // Not port 5084: the library recognises LLRP by the reader's greeting.
    const int llrp = llrpPort != 0 ? connectTo(llrpPort) : 0;
    constexpr int kTurns = 6;
    constexpr auto kTurn = std::chrono::milliseconds(kRunTime) / kTurns;
    Tally ownTally, llrpTally;
    bool ok = true;
    for (int turn = 0; ok && turn < kTurns; ++turn)
        ok = runCycles(own, kTurn, ownTally) && (llrp == 0 || runCycles(llrp, kTurn, llrpTally));
    ownTally.print("inventory + fetch, 2000 tags", "target >= 100000");
    Socket_CloseSocket(own);
    if (llrp == 0) {
        std::printf("LLRP against the virtual reader skipped: it serves no LLRP endpoint (--llrp)\n");
        return;
    }
    llrpTally.print("LLRP inventory + fetch, virtual reader, 2000 tags (turns alternating with the line above)",
                    "goal >= 50% of our own protocol");
    std::printf("LLRP / own protocol against the virtual reader: %.0f%%\n",
                ownTally.perSecond() > 0 ? 100.0 * llrpTally.perSecond() / ownTally.perSecond() : 0);
    Socket_CloseSocket(llrp);
}

} // namespace

int main()
{
    ::setenv("KORVAN_SIM", KORVAN_DEFAULT_SIM, 0);
    {
        SimProcess sim;
        if (!sim.ready()) {
            std::fprintf(stderr, "virtual reader did not start: %s\n", sim.output().c_str());
            return 1;
        }
        benchRoundTrips(sim.tcpPort());
    }
    SimProcess sim({"--random-tags", "2000", "--seed", "1", "--llrp", "127.0.0.1:0"});
    if (!sim.ready()) {
        std::fprintf(stderr, "virtual reader did not start: %s\n", sim.output().c_str());
        return 1;
    }
    benchOwnProtocolAndLlrp(sim);
    benchWireBytes(sim.tcpPort());
    benchLlrpStream();
    return 0;
}
