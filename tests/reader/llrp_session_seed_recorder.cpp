// Records a seed of the LLRP session fuzz target: the bytes the llrpjs reader
// sends while the library's LLRP backend makes the fuzz target's calls.
//   llrp_session_seed_recorder OUT_FILE
#include <cstdio>
#include <string>

#include "reader/Transport.h"
#include "reader/llrp_backend/LlrpBackend.h"
#include "support/LlrpReaderScript.h"
#include "tests/reader/LlrpSessionCalls.h"

using namespace korvan::reader;

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_FILE\n", argv[0]);
        return 2;
    }
    // After a run that fails early, no older recording is left that could pass for a new one.
    std::remove(argv[1]);
    // One tag per report gives each of the two tags a message of its own. They differ in EPC
    // length, 12 and 16 bytes, and in the banks they hold, so the seed covers more than one shape
    // of record.
    LlrpReaderScript reader(std::string(R"({"record": ")") + argv[1] + R"(", "tagsPerReport": 1,
        "keepaliveAfterReports": 1, "tags": [
        {"epc": "E20000172210012345678901", "antenna": 2, "rssi": -48, "count": 3,
         "banks": {"0": "1111222233334444", "2": "E2801100200012345678"}},
        {"epc": "300833B2DDD9014000000000000000AB", "antenna": 1, "rssi": -61,
         "banks": {"2": "E2801100AAAABBBB"}}]})");
    if (!reader.available()) {
        std::fprintf(stderr, "%s\n", reader.whyNot().c_str());
        return 1;
    }
    int failure = 0;
    auto transport = connectTcp("127.0.0.1", reader.port(), 5000, failure);
    if (!transport || !reader.waitForGreeting())
        return 1;
    {
        // The block ends the backend before the transport it refers to. Exchanges run directly, as
        // in the fuzz target, so the recorded bytes answer the same calls in the same order.
        llrp::LlrpBackend backend(
            *transport, [] { return 5000; },
            [](const std::function<int()> &exchange, const std::function<int()> &) { return exchange(); });
        if (backend.open() != RFID_OK)
            return 1;
        runLlrpSessionCalls(backend);
    }
    return 0;
}
