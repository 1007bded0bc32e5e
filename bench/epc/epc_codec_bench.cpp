// Prints how many EPCs per second the codec decodes from hex (to the scheme,
// fields and pure-identity URI), how many it decodes to fields alone and how
// many tag URIs it encodes, over a mix of 1000 EPCs of the schemes seen most
// (SGTIN-96 mostly, SSCC-96, SGTIN-198, GIAI-96, GRAI-96); then epc-tds's
// decodes per second over the same EPCs (node, bench/epc/epctds_bench.js)
// and the ratio; and SGTIN+ EPCs decoded to their element string and fields.
// Both count processor time, not wall time.
//
//   epc_codec_bench [--seconds S]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "epc/Characters.h"
#include "epc/Decode.h"
#include "epc/Encode.h"

using namespace korvan::epc;

namespace {

std::vector<std::string> tagUris()
{
    std::mt19937_64 random(20261215);
    const auto digits = [&](int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += static_cast<char>('0' + random() % 10);
        return text;
    };
    std::vector<std::string> uris;
    for (int i = 0; i < 1000; ++i) {
        const int prefix = 6 + static_cast<int>(random() % 7);
        const std::string filter = std::to_string(random() % 8) + ".";
        const std::string company = digits(prefix) + ".";
        switch (i % 10) {
        case 0:
            uris.push_back("urn:epc:tag:sscc-96:" + filter + company + digits(17 - prefix));
            break;
        case 1:
            uris.push_back("urn:epc:tag:sgtin-198:" + filter + company + digits(13 - prefix) + ".A" + digits(9));
            break;
        case 2:
            uris.push_back("urn:epc:tag:giai-96:" + filter + company + std::to_string(1 + random() % 1000000));
            break;
        case 3:
            uris.push_back("urn:epc:tag:grai-96:" + filter + digits(7) + "." + digits(5) + "." +
                           std::to_string(random() % 100000));
            break;
        default:
            uris.push_back("urn:epc:tag:sgtin-96:" + filter + company + digits(13 - prefix) + "." +
                           std::to_string(random() % 274877906943ULL));
        }
    }
    return uris;
}

// SGTIN+ EPCs: a GTIN and a serial of 1 to 20 digits or GS1 characters, a third with a lot number after the data
// toggle.
std::vector<std::string> sgtinPlusHexes()
{
    std::mt19937_64 random(20261216);
    const auto text = [&](std::string_view alphabet, std::size_t length) {
        std::string out;
        for (std::size_t i = 0; i < length; ++i)
            out += alphabet[random() % alphabet.size()];
        return out;
    };
    std::vector<std::string> hexes;
    for (int i = 0; i < 1000; ++i) {
        std::string gtin = text("0123456789", 13);
        gtin += gs1CheckDigit(gtin);
        const std::string serial =
            text(i % 2 ? "0123456789" : "ABCDEFGHJKLMNPQRSTUVWXYZabcdefgh0123456789-_.", 1 + random() % 20);
        const std::string lot = i % 3 == 0 ? "(10)" + text("ABCDEF0123456789", 1 + random() % 10) : "";
        const Encoded encoded =
            encodeElementString("sgtin+", "(01)" + gtin + "(21)" + serial + lot, static_cast<int>(random() % 8), 0);
        if (!encoded.ok()) {
            std::fprintf(stderr, "sgtin+: %s\n", encoded.error.c_str());
            std::exit(1);
        }
        hexes.push_back(encoded.hex);
    }
    return hexes;
}

// Seconds of processor time this process has had: on a shared machine the
// figures count the work done, not the waits for a core.
double processorSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

template <class Work> double perSecond(double seconds, std::size_t batch, Work work)
{
    long count = 0;
    const double start = processorSeconds();
    while (processorSeconds() - start < seconds) {
        work();
        count += static_cast<long>(batch);
    }
    return static_cast<double>(count) / (processorSeconds() - start);
}

// Decodes per second of every hex, each to what `use` counts of it.
template <class Use>
double decodesPerSecond(double seconds, const std::vector<std::string> &hexes, std::size_t &sink, Use use)
{
    return perSecond(seconds, hexes.size(), [&] {
        for (const std::string &hex : hexes)
            sink += use(*decodeEpcHex(hex));
    });
}

std::size_t fieldCount(const Identity &identity) { return identity.fieldCount(); }

// epc-tds's figure over the same EPCs, or 0 when node or epc-tds is missing.
double epcTdsPerSecond(const std::vector<std::string> &hexes, double seconds)
{
    const std::string file = "/tmp/korvan-epc-bench-" + std::to_string(::getpid()) + ".txt";
    {
        std::ofstream out(file);
        for (const std::string &hex : hexes)
            out << hex << '\n';
    }
    const std::string command = "cd '" KORVAN_SOURCE_DIR "' && node bench/epc/epctds_bench.js '" + file + "' " +
                                std::to_string(seconds) + " 2>&1";
    double figure = 0;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe))
            if (std::sscanf(line, "decodes_per_second %lf", &figure) != 1)
                std::fputs(line, stderr);
        ::pclose(pipe);
    }
    std::remove(file.c_str());
    return figure;
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc == 3 && std::strcmp(argv[1], "--seconds") == 0 ? std::atof(argv[2]) : 2;
    const std::vector<std::string> uris = tagUris();
    std::vector<std::string> hexes;
    for (const std::string &uri : uris) {
        const Encoded encoded = encodeTagUri(uri);
        if (!encoded.ok()) {
            std::fprintf(stderr, "%s: %s\n", uri.c_str(), encoded.error.c_str());
            return 1;
        }
        hexes.push_back(encoded.hex);
    }

    std::size_t sink = 0;
    const double toUri = decodesPerSecond(seconds, hexes, sink,
                                          [](const Identity &identity) { return pureIdentityUri(identity).size(); });
    const double toFields = decodesPerSecond(seconds, hexes, sink, fieldCount);
    const double encodes = perSecond(seconds, uris.size(), [&] {
        for (const std::string &uri : uris)
            sink += encodeTagUri(uri).hex.size();
    });
    std::printf("EPC codec, 1000 EPCs (SGTIN-96 60%%, SSCC-96, SGTIN-198, GIAI-96, GRAI-96 10%% each):\n");
    std::printf("  decode hex to pure-identity URI: %12.0f EPCs/s\n", toUri);
    std::printf("  decode hex to fields:            %12.0f EPCs/s\n", toFields);
    std::printf("  encode tag URI to hex:           %12.0f EPCs/s\n", encodes);
    const double peer = epcTdsPerSecond(hexes, seconds);
    if (peer > 0)
        std::printf("  epc-tds 1.4.1, hex to URI:       %12.0f EPCs/s  (Korvan %.1fx)\n", peer, toUri / peer);
    else
        std::printf("  epc-tds: not run (node or node_modules/epc-tds missing)\n");

    const std::vector<std::string> plusHexes = sgtinPlusHexes();
    const double plusToElements = decodesPerSecond(
        seconds, plusHexes, sink, [](const Identity &identity) { return elementString(identity).size(); });
    const double plusToFields = decodesPerSecond(seconds, plusHexes, sink, fieldCount);
    std::printf("SGTIN+, 1000 EPCs (serials of 1 to 20 digits or characters, a third with a lot number):\n");
    std::printf("  decode hex to element string:    %12.0f EPCs/s\n", plusToElements);
    std::printf("  decode hex to fields:            %12.0f EPCs/s\n", plusToFields);
    std::printf("  (epc-tds 1.4.1 has no \"+\" schemes)\n");
    return sink == 0;
}
