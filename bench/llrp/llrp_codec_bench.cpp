// Prints how many tag records per second the LLRP codec encodes into and
// decodes out of RO_ACCESS_REPORTs (framing included), and the bytes on the
// wire per 96-bit record, for reports of 100 tags with antenna, peak RSSI,
// first-seen time and seen count.
//
//   llrp_codec_bench [--seconds S]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "llrp/Codec.h"
#include "llrp/StreamFramer.h"

using namespace korvan::llrp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kTagsPerReport = 100;

// Every call builds the same tags and only the message id differs, so the size of one encoded
// report stands for all of them.
Element report(std::uint32_t id)
{
    Element message = Element::message("RO_ACCESS_REPORT", id);
    for (int tag = 0; tag < kTagsPerReport; ++tag) {
        // The last two bytes take the tag index, high byte first, so that no two tags of a report
        // share an EPC: tag 99 ends in 00 63.
        std::uint8_t epc[12] = {0x30, 0x08, 0x33, 0xB2, 0xDD, 0xD9, 0x01, 0x40, 0, 0, 0, 0};
        epc[10] = static_cast<std::uint8_t>(tag >> 8);
        epc[11] = static_cast<std::uint8_t>(tag);
        Element &data = message.add(Element::parameter("TagReportData"));
        data.add(Element::parameter("EPC_96").setBytes("EPC", epc));
        // The values vary within small ranges that fit their fields: tag 99 gets antenna 4, RSSI
        // -49 and seen count 5.
        data.add(Element::parameter("AntennaID").set("AntennaID", 1 + tag % 4));
        data.add(Element::parameter("PeakRSSI").setSigned("PeakRSSI", -40 - tag % 30));
        data.add(Element::parameter("FirstSeenTimestampUTC").set("Microseconds", 1'765'000'000'000'000ull + tag));
        data.add(Element::parameter("TagSeenCount").set("TagCount", 1 + tag % 5));
    }
    return message;
}

// The work returns how many records it handled, and 0 for a failed round, which then costs time
// but adds nothing to the rate.
template <class Work> double recordsPerSecond(double seconds, Work work)
{
    long records = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (Clock::now() < end)
        records += work();
    // The clock is read again because the last round may run past the end; dividing by the seconds
    // asked for would overstate the rate.
    return static_cast<double>(records) / std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = 2;
    // Stopping one short of argc keeps argv[i + 1] a real argument; a trailing --seconds without a
    // value leaves the default.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
    }
    const Element message = report(1);
    const std::vector<std::uint8_t> bytes = encodeMessage(message);

    // The report is built anew in each round, so the cost of making the element tree counts too.
    const double encoded = recordsPerSecond(seconds, [&] {
        const Element fresh = report(2);
        return encodeMessage(fresh).empty() ? 0 : kTagsPerReport;
    });
    // A new framer per round starts with no bytes left over from the round before.
    const double decoded = recordsPerSecond(seconds, [&] {
        StreamFramer framer;
        framer.feed(bytes);
        const Decoded result = decodeMessage(framer.next().message);
        return result.ok() ? static_cast<int>(result.message.children().size()) : 0;
    });
    // This decodes the bytes directly, without the framer, so its rate differs from the one above
    // by more than the field reads.
    const double read = recordsPerSecond(seconds, [&] {
        const Decoded result = decodeMessage(bytes);
        std::uint64_t sum = 0;
        for (const Element *tag : result.message.children("TagReportData")) {
            sum += tag->child("EPCParameter")->bytes("EPC").size() +
                   tag->child("AntennaID")->field<std::uint16_t>("AntennaID") +
                   static_cast<std::uint64_t>(tag->child("PeakRSSI")->field<std::int8_t>("PeakRSSI")) +
                   tag->child("FirstSeenTimestampUTC")->field<std::uint64_t>("Microseconds") +
                   tag->child("TagSeenCount")->field<std::uint16_t>("TagCount");
        }
        // Using the sum keeps the compiler from dropping the reads; the timestamps alone make it
        // nonzero.
        return sum != 0 ? kTagsPerReport : 0;
    });
    std::printf(
        "LLRP codec, RO_ACCESS_REPORT of %d tags (EPC_96, AntennaID, PeakRSSI, FirstSeenTimestampUTC, TagSeenCount)\n",
        kTagsPerReport);
    std::printf("build and encode: %.0f records/s\n", encoded);
    std::printf("frame and decode: %.0f records/s\n", decoded);
    std::printf("decode and read every field by name: %.0f records/s\n", read);
    // The message header is taken off first, so the figure covers the tag records alone.
    std::printf("bytes on the wire per 96-bit record: %.1f\n",
                static_cast<double>(bytes.size() - kHeaderSize) / kTagsPerReport);
    return 0;
}
