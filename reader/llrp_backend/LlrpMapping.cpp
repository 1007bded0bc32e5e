/*
 * Converts between LLRP's values and those of the library's calls: power levels, versions,
 * serials, antenna masks, lock codes, access results, frequencies and tag identities. The
 * functions keep no state and do not touch the connection, so they need no order of calls. The
 * frequency part is the most involved: a table is reported as grid points when every frequency
 * lies on the grid, and otherwise as a region code. The region numbers 0 to 2 index the band table
 * and are also returned by the country lookup, so both must keep the same numbering.
 */
#include "reader/llrp_backend/LlrpMapping.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "wire/WireProtocol.h"

namespace korvan::reader::llrp {

using wire::Status;

// Picks the highest level that does not exceed the request, so the reader never gets more power
// than asked for. With levels of 1000, 2000 and 3000, a request for 25 dBm (2500) gives the index
// of 2000. The table need not be sorted; nullopt means it is empty or starts above the request.
std::optional<std::uint16_t> powerIndexFor(std::span<const PowerLevel> table, int dbm)
{
    const int wanted = dbm * 100;
    const PowerLevel *best = nullptr;
    for (const PowerLevel &level : table)
        if (level.centiDbm <= wanted && (best == nullptr || level.centiDbm > best->centiDbm))
            best = &level;
    if (best == nullptr)
        return std::nullopt;
    return best->index;
}

std::optional<std::uint8_t> dbmOfIndex(std::span<const PowerLevel> table, std::uint16_t index)
{
    for (const PowerLevel &level : table) {
        if (level.index != index)
            continue;
        if (level.centiDbm <= 0)
            return std::uint8_t{0};
        // Rounds to the nearest dBm: 2450 gives 25 and 2449 gives 24. The cap keeps the value
        // within one byte.
        return static_cast<std::uint8_t>(std::min((level.centiDbm + 50) / 100, 255));
    }
    return std::nullopt;
}

// Takes the first two runs of digits, whatever separates them: "v5.12.3" gives 5 and 12. A number
// that is not found stays 0.
VersionPair versionFromText(std::string_view text)
{
    std::array<int, 2> numbers{0, 0};
    std::size_t found = 0;
    for (std::size_t i = 0; i < text.size() && found < numbers.size();) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        int value = 0;
        // Capping at each digit, not at the end, keeps a long run of digits from overflowing the
        // int; 300 becomes 255.
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
            value = std::min(value * 10 + (text[i] - '0'), 255);
        numbers[found++] = value;
    }
    return {static_cast<std::uint8_t>(numbers[0]), static_cast<std::uint8_t>(numbers[1])};
}

// Keeps the last six bytes, aligned right: an eight-byte ID loses its first two bytes, and a
// four-byte one gets two zeros in front.
std::vector<std::uint8_t> serialFromReaderId(std::span<const std::uint8_t> readerId)
{
    constexpr std::size_t kSerialBytes = 6;
    std::vector<std::uint8_t> serial(kSerialBytes, 0);
    const std::size_t take = std::min(readerId.size(), kSerialBytes);
    std::copy(readerId.end() - static_cast<std::ptrdiff_t>(take), readerId.end(),
              serial.end() - static_cast<std::ptrdiff_t>(take));
    return serial;
}

// Bit 0 is antenna 1, so mask 5 gives antennas 1 and 3. Bits above the eighth are ignored, and a
// mask without usable bits gives an empty list.
std::vector<std::uint32_t> antennaIdsOfMask(int mask)
{
    std::vector<std::uint32_t> ids;
    for (std::uint32_t port = 1; port <= 8; ++port)
        if (mask & (1 << (port - 1)))
            ids.push_back(port);
    return ids;
}

std::optional<LockPayload> lockPayloadFor(int area, int level)
{
    // Our areas run user, TID, EPC, access, kill; LLRP's data fields the other way round.
    static constexpr std::uint8_t kDataFieldOfArea[] = {4, 3, 2, 1, 0};
    // Our levels: unlock, unlock for ever, secured, lock for ever.
    static constexpr std::uint8_t kPrivilegeOfLevel[] = {3, 2, 0, 1};
    // Both values index the tables below, so the range check must come first. Area 0 with level 3,
    // for example, gives privilege 1 on data field 4.
    if (area < 0 || area > 4 || level < 0 || level > 3)
        return std::nullopt;
    return LockPayload{kPrivilegeOfLevel[level], kDataFieldOfArea[area]};
}

namespace {

int status(Status value) { return static_cast<int>(value); }

} // namespace

// The same result number means different things in each OpSpec result type, so the type has to be
// looked at first; just 0 is success for all of them.
int resultOfOpSpec(std::uint16_t resultType, std::uint8_t result)
{
    if (result == 0)
        return 0;
    // A tag that was singulated but does not answer the access is what Gen2
    // tags do on a wrong password, so "no response" reads as that.
    switch (resultType) {
    case 349: // C1G2ReadOpSpecResult: 1 tag error, 2 no response, 3 reader error
        return result == 1   ? status(Status::MemoryOverrun)
               : result == 2 ? status(Status::WrongPassword)
                             : status(Status::CommandFailed);
    case 350: // C1G2WriteOpSpecResult: 1 overrun, 2 locked, 3 power, 4 tag error, 5 no response, 6 reader error
        return result == 1   ? status(Status::MemoryOverrun)
               : result == 2 ? status(Status::MemoryLocked)
               : result == 5 ? status(Status::WrongPassword)
                             : status(Status::CommandFailed);
    case 351: // C1G2KillOpSpecResult: 1 zero kill password, 2 power, 3 tag error, 4 no response, 5 reader error
        return result == 1   ? status(Status::KillFailed)
               : result == 4 ? status(Status::WrongPassword)
                             : status(Status::CommandFailed);
    case 352: // C1G2LockOpSpecResult: 1 power, 2 tag error (a permanent lock), 3 no response, 4 reader error
        return result == 2   ? status(Status::MemoryLocked)
               : result == 3 ? status(Status::WrongPassword)
                             : status(Status::CommandFailed);
    default:
        return status(Status::CommandFailed);
    }
}

namespace {

constexpr std::uint32_t kGridStartKhz = 900000;
constexpr std::uint32_t kGridStepKhz = 250;

struct Band {
    std::uint32_t lowKhz, highKhz;
};
// By region code; China lies inside North America's band, so it is checked first.
constexpr Band kRegionBands[] = {{920000, 925000}, {902000, 928000}, {865000, 868000}};
// Bands of other regions inside ours: a table within one of them is not taken for ours unless the reader says so
// (Japan 916.7-920.9 MHz, Korea 917-920.8 MHz).
constexpr Band kForeignBands[] = {{916700, 920900}, {917000, 920800}};

// An empty table would count as inside any band, so both callers turn empty tables away
// beforehand.
bool within(std::span<const std::uint32_t> khz, Band band)
{
    return std::all_of(khz.begin(), khz.end(), [&](std::uint32_t f) { return f >= band.lowKhz && f <= band.highKhz; });
}

// ISO 3166 numeric codes of the countries of our regions.
constexpr std::uint16_t kChina[] = {156};
constexpr std::uint16_t kNorthAmerica[] = {124, 484, 840};
constexpr std::uint16_t kEurope[] = {40,  56,  100, 191, 196, 203, 208, 233, 246, 250, 276, 300, 348, 352, 372, 380,
                                     428, 438, 440, 442, 470, 528, 578, 616, 620, 642, 703, 705, 724, 752, 756, 826};

// CommunicationsStandard: 1 US FCC part 15, 2 ETSI EN 302 208, 3 ETSI EN 300 220; the others are foreign.
constexpr std::uint8_t kStandardUnspecified = 0, kFcc = 1, kEtsi302 = 2, kEtsi300 = 3;

} // namespace

// A frequency has a point only if it lies exactly on the 250 kHz grid: 902750 is point 11, while
// 902800 has none. The lower bound is tested first because the unsigned subtraction would wrap
// below it.
std::optional<int> pointOfKhz(std::uint32_t khz)
{
    if (khz < kGridStartKhz || (khz - kGridStartKhz) % kGridStepKhz != 0)
        return std::nullopt;
    const std::uint32_t point = (khz - kGridStartKhz) / kGridStepKhz;
    if (point >= wire::kMaxFreqPoints)
        return std::nullopt;
    return static_cast<int>(point);
}

std::uint32_t khzOfPoint(int point) { return kGridStartKhz + kGridStepKhz * static_cast<std::uint32_t>(point); }

bool tableInRegion(std::span<const std::uint32_t> khz, int region)
{
    if (region < 0 || region > 2 || khz.empty())
        return false;
    return within(khz, kRegionBands[region]);
}

// A country code decides alone; the communications standard is consulted just when the code is 0.
// An unlisted country is foreign, which is kept apart from a reader that says nothing.
int regionOfRegulation(std::uint16_t countryCode, std::uint8_t communicationsStandard)
{
    if (countryCode != 0) {
        const auto in = [&](std::span<const std::uint16_t> codes) {
            return std::find(codes.begin(), codes.end(), countryCode) != codes.end();
        };
        return in(kChina) ? 0 : in(kNorthAmerica) ? 1 : in(kEurope) ? 2 : kForeignRegion;
    }
    switch (communicationsStandard) {
    case kStandardUnspecified:
        return kRegionNotSaid;
    case kFcc:
        return 1;
    case kEtsi302:
    case kEtsi300:
        return 2;
    default:
        return kForeignRegion;
    }
}

// The report has two forms: a positive count with that many grid points, or a count of 0 with the
// region code as the single entry. Readers of it must check the count before using the entries.
std::optional<FrequencyReport> reportFrequencies(std::span<const std::uint32_t> khz, int namedRegion)
{
    if (khz.empty())
        return std::nullopt;
    FrequencyReport report;
    for (std::uint32_t f : khz) {
        const auto point = pointOfKhz(f);
        // One frequency off the grid, or one more than the limit, drops the whole list, since a
        // partial list would misstate what the reader uses. The region is tried next.
        if (!point || report.points.size() == wire::kMaxFreqPoints) {
            report.points.clear();
            break;
        }
        report.points.push_back(*point);
    }
    if (!report.points.empty()) {
        report.count = static_cast<int>(report.points.size());
        return report;
    }
    // A region the reader names settles the matter: the table either fits that band or nothing is
    // reported, and no guess from the bands follows.
    if (namedRegion != kRegionNotSaid) {
        if (tableInRegion(khz, namedRegion))
            return FrequencyReport{0, {namedRegion}};
        return std::nullopt;
    }
    // A table from 917100 to 920700 kHz would fit North America's band, but it also lies within a
    // foreign one, so no region is guessed.
    if (std::any_of(std::begin(kForeignBands), std::end(kForeignBands), [&](Band band) { return within(khz, band); }))
        return std::nullopt;
    // The lowest matching code wins: a table from 920625 to 924375 kHz fits both 0 and 1 and is
    // reported as 0.
    for (int region = 0; region < 3; ++region)
        if (tableInRegion(khz, region))
            return FrequencyReport{0, {region}};
    return std::nullopt;
}

// Compares as sets, so order and repeats do not matter: points 13, 11, 11 match a table of 902750
// and 903250 kHz. An empty request matches nothing, not even an empty table.
bool pointsMatchTable(std::span<const int> points, std::span<const std::uint32_t> khz)
{
    std::vector<std::uint32_t> asked;
    for (int point : points)
        asked.push_back(khzOfPoint(point));
    std::vector<std::uint32_t> table(khz.begin(), khz.end());
    std::sort(asked.begin(), asked.end());
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    std::sort(table.begin(), table.end());
    table.erase(std::unique(table.begin(), table.end()), table.end());
    return !asked.empty() && asked == table;
}

// The result has a fixed length: a longer EPC is cut at the end and a shorter one is filled with
// zeros. EPCs that differ just in the cut part therefore share an identity.
std::vector<std::uint8_t> identityOf(std::span<const std::uint8_t> epc)
{
    std::vector<std::uint8_t> identity(wire::kIdentityBytes, 0);
    std::copy_n(epc.begin(), std::min(epc.size(), identity.size()), identity.begin());
    return identity;
}

} // namespace korvan::reader::llrp
