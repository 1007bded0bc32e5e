#pragma once
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sim {

// A tag that every antenna port reaches (as far as the reader has ports).
inline constexpr uint8_t kEveryPort = 0xFF;

// One tag as the tag file or the generator describes it.
struct TagSpec {
    std::vector<uint16_t> epc;
    std::vector<uint16_t> tid;
    std::vector<uint16_t> user;
    uint32_t accessPassword = 0;
    uint32_t killPassword = 0;
    uint8_t antennas = kEveryPort;    // bit 0 = port 1 ... bit 7 = port 8
    std::optional<double> pathLossDb; // empty: drawn from the seed
};

struct TagFileError {
    int line = 0; // 1-based line of the file; 0 when the file itself cannot be read
    std::string message;
};

using TagFileResult = std::variant<std::vector<TagSpec>, TagFileError>;

// CSV with the header epc,tid,user,access_password,kill_password,antennas and an
// optional seventh column path_loss (dB). Blank lines are skipped.
TagFileResult parseTagFile(std::istream &in);
TagFileResult loadTagFile(const std::string &path);

// count tags with 96-bit EPCs, 96-bit TIDs and 32 words of user memory, the same for the same seed.
std::vector<TagSpec> randomTags(int count, uint64_t seed);

} // namespace sim
