#pragma once
// How the library's values map onto LLRP's: pure functions, no messages.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace korvan::reader::llrp {

// One entry of the reader's transmit power table: LLRP index and power in
// hundredths of a dBm.
struct PowerLevel {
    std::uint16_t index = 0;
    std::int16_t centiDbm = 0;
};

// The index of the highest level not above `dbm`; nullopt when every level is above it.
std::optional<std::uint16_t> powerIndexFor(std::span<const PowerLevel> table, int dbm);
// The level's power in whole dBm (rounded, 0 for negative powers); nullopt for an index not in the table.
std::optional<std::uint8_t> dbmOfIndex(std::span<const PowerLevel> table, std::uint16_t index);

// The first two numbers of a firmware version text ("5.12.3" gives 5 and 12;
// missing numbers are 0, numbers above 255 are 255).
struct VersionPair {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
};
VersionPair versionFromText(std::string_view text);

// The six serial-number bytes: the last six bytes of the reader ID, zero-padded in front when shorter.
std::vector<std::uint8_t> serialFromReaderId(std::span<const std::uint8_t> readerId);

// Antenna IDs 1..8 of the bits 0..7 of a mask, in order.
std::vector<std::uint32_t> antennaIdsOfMask(int mask);

// C1G2LockPayload of a lock call: area 0 user, 1 TID, 2 EPC, 3 access password,
// 4 kill password; level 0 unlock, 1 unlock for ever, 2 password-locked, 3 locked for ever.
struct LockPayload {
    std::uint8_t privilege = 0; // Read_Write 0, Perma_Lock 1, Perma_Unlock 2, Unlock 3
    std::uint8_t dataField = 0; // Kill_Password 0, Access_Password 1, EPC 2, TID 3, User 4
};
std::optional<LockPayload> lockPayloadFor(int area, int level);

// The library result of a C1G2 OpSpec result (parameter type 349..352 and its
// Result field): 0, or the reader status our own protocol would answer.
int resultOfOpSpec(std::uint16_t resultType, std::uint8_t result);

// Frequency points of our page: index i is 900 MHz + 0.25 MHz * i, 0..123.
std::optional<int> pointOfKhz(std::uint32_t khz);
std::uint32_t khzOfPoint(int point);

// Regions of our page: 0 China (920-925 MHz), 1 North America (902-928 MHz), 2 Europe (865-868 MHz).
bool tableInRegion(std::span<const std::uint32_t> khz, int region);

// What the reader's regulatory capabilities say about its region: one of ours
// (0..2), a region we do not know, or nothing (CountryCode 0 and an
// unspecified communications standard).
inline constexpr int kForeignRegion = -1, kRegionNotSaid = -2;
int regionOfRegulation(std::uint16_t countryCode, std::uint8_t communicationsStandard);

// How a frequency table is reported to the page: every frequency on the point
// grid gives the point list; otherwise the region the reader names, when its
// band holds the whole table, or, when the reader names none, the first region
// whose band holds it and no foreign band does, gives count 0 and the region
// code; otherwise nothing.
struct FrequencyReport {
    int count = 0;
    std::vector<int> points; // the region code alone when count is 0
};
std::optional<FrequencyReport> reportFrequencies(std::span<const std::uint32_t> khz, int namedRegion = kRegionNotSaid);

// Whether a point list names exactly the frequencies of a table (in any order).
bool pointsMatchTable(std::span<const int> points, std::span<const std::uint32_t> khz);

// The 12 identity bytes of a read or write record: the EPC's first 12 bytes, zero-padded.
std::vector<std::uint8_t> identityOf(std::span<const std::uint8_t> epc);

} // namespace korvan::reader::llrp
