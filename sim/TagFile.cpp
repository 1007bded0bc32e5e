/*
 * Turns a CSV of tag descriptions, or a count and a seed, into TagSpec values. The file path runs
 * from loadTagFile through parseTagFile, which fixes the column count from the header and sends
 * each non-blank line through splitFields and parseRow. The field helpers return an empty optional
 * for malformed text, and parseRow turns that into a message which parseTagFile pairs with the
 * line number. The first bad row ends the parse, so a caller gets either the whole list or one
 * error. The generator shares nothing with the parser but the result type.
 */
#include "sim/TagFile.h"

#include <fstream>
#include <random>
#include <sstream>

#include "sim/Gen2Tag.h"
#include "sim/Hex.h"

namespace sim {
namespace {

constexpr size_t kMaxTidWords = 64;
constexpr size_t kMaxUserWords = 4096;
constexpr double kMaxPathLossDb = 100.0;

// Strips the carriage return too, so files with CRLF line ends parse like those with LF.
std::string trim(const std::string &text)
{
    const char *blanks = " \t\r";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::vector<std::string> splitFields(const std::string &line, char separator)
{
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, separator))
        fields.push_back(trim(field));
    // getline yields no field after a final separator, so "a,b," would give two fields; the empty
    // third one is added here to keep the column count right.
    if (!line.empty() && line.back() == separator)
        fields.emplace_back();
    return fields;
}

// Empty text gives an empty list, not a failure, so a caller that needs at least one word must
// check for that itself.
std::optional<std::vector<uint16_t>> hexWords(const std::string &text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<uint16_t> words;
    for (size_t i = 0; i < text.size(); i += 4) {
        uint16_t word = 0;
        for (size_t j = 0; j < 4; ++j) {
            int digit = hexDigit(text[i + j]);
            if (digit < 0)
                return std::nullopt;
            // Digits come highest first: "E280" builds 0xE, 0xE2, 0xE28, 0xE280.
            word = static_cast<uint16_t>(word * 16 + digit);
        }
        words.push_back(word);
    }
    return words;
}

std::optional<uint32_t> password(const std::string &text)
{
    // An empty field means password zero, which differs from the empty optional that reports bad
    // text.
    if (text.empty())
        return 0;
    auto words = text.size() == 8 ? hexWords(text) : std::nullopt;
    if (!words)
        return std::nullopt;
    // The first word is the high half: "12345678" gives 0x12345678. It is widened before the shift
    // so that no bits are lost.
    return (uint32_t{(*words)[0]} << 16) | (*words)[1];
}

std::optional<uint8_t> antennaMask(const std::string &text)
{
    if (text.empty())
        return kEveryPort;
    uint8_t mask = 0;
    for (const std::string &port : splitFields(text, '|')) {
        if (port.size() != 1 || port[0] < '1' || port[0] > '8')
            return std::nullopt;
        // Port n sets bit n - 1, so "1|3" gives 0x01 | 0x04 = 0x05. Naming a port twice changes
        // nothing.
        mask |= static_cast<uint8_t>(1 << (port[0] - '1'));
    }
    return mask;
}

std::optional<double> pathLoss(const std::string &text)
{
    try {
        size_t used = 0;
        double value = std::stod(text, &used);
        // stod stops at the first character it can't use, so comparing the used length rejects
        // "12dB". The range test also turns away NaN and infinity, which stod accepts.
        if (used == text.size() && value >= 0.0 && value <= kMaxPathLossDb)
            return value;
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

// Checks one data row; returns the error message or fills spec.
std::optional<std::string> parseRow(const std::vector<std::string> &fields, size_t columns, TagSpec &spec)
{
    // Must come first: the fixed indexes below rely on the row having all its columns.
    if (fields.size() != columns)
        return "expected " + std::to_string(columns) + " fields, found " + std::to_string(fields.size());
    auto epc = hexWords(fields[0]);
    if (!epc || epc->empty() || epc->size() > Gen2Tag::kMaxEpcWords)
        return "epc must be 4 to 124 hex digits, a whole number of 16-bit words: \"" + fields[0] + "\"";
    auto tid = hexWords(fields[1]);
    if (!tid || tid->size() > kMaxTidWords)
        return "tid must be hex digits, a whole number of 16-bit words (at most 64): \"" + fields[1] + "\"";
    auto user = hexWords(fields[2]);
    if (!user || user->size() > kMaxUserWords)
        return "user must be hex digits, a whole number of 16-bit words (at most 4096): \"" + fields[2] + "\"";
    auto access = password(fields[3]);
    if (!access)
        return "access_password must be 8 hex digits or empty: \"" + fields[3] + "\"";
    auto kill = password(fields[4]);
    if (!kill)
        return "kill_password must be 8 hex digits or empty: \"" + fields[4] + "\"";
    auto antennas = antennaMask(fields[5]);
    if (!antennas)
        return "antennas must be ports 1 to 8 joined by | (for instance 1|3), or empty: \"" + fields[5] + "\"";
    // Every field is assigned, with the path loss left empty until the optional seventh column
    // supplies one.
    spec = {*epc, *tid, *user, *access, *kill, *antennas, std::nullopt};
    if (columns == 7 && !fields[6].empty()) {
        spec.pathLossDb = pathLoss(fields[6]);
        if (!spec.pathLossDb)
            return "path_loss must be a number of dB from 0 to 100, or empty: \"" + fields[6] + "\"";
    }
    return std::nullopt;
}

} // namespace

TagFileResult parseTagFile(std::istream &in)
{
    static const std::string header = "epc,tid,user,access_password,kill_password,antennas";
    std::string line;
    if (!std::getline(in, line) || (trim(line) != header && trim(line) != header + ",path_loss"))
        return TagFileError{1, "the first line must be the header " + header + " (optionally followed by ,path_loss)"};
    const size_t columns = trim(line) == header ? 6 : 7;

    std::vector<TagSpec> tags;
    for (int number = 2; std::getline(in, line); ++number) {
        if (trim(line).empty())
            continue;
        TagSpec spec;
        if (auto error = parseRow(splitFields(line, ','), columns, spec))
            return TagFileError{number, *error};
        tags.push_back(std::move(spec));
    }
    return tags;
}

TagFileResult loadTagFile(const std::string &path)
{
    std::ifstream file(path);
    if (!file)
        return TagFileError{0, "cannot open the tag file"};
    return parseTagFile(file);
}

std::vector<TagSpec> randomTags(int count, uint64_t seed)
{
    std::mt19937_64 random(seed);
    // Captures the generator by reference, so each call continues one sequence and successive tags
    // differ.
    auto words = [&random](size_t n) {
        std::vector<uint16_t> out(n);
        for (uint16_t &word : out)
            word = static_cast<uint16_t>(random());
        return out;
    };
    std::vector<TagSpec> tags;
    for (int i = 0; i < count; ++i) {
        TagSpec spec;
        spec.epc = words(6);
        // A Gen2 TID: class E2, then a made-up maker and model, then a serial.
        spec.tid = words(6);
        // Overwrites two words already drawn, so each tag still uses 6 + 6 + 32 = 44 draws.
        // Changing the number or order of draws changes every tag made from a given seed.
        spec.tid[0] = 0xE280;
        spec.tid[1] = 0x1105;
        spec.user = words(32);
        tags.push_back(std::move(spec));
    }
    return tags;
}

} // namespace sim
