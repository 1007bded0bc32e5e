/*
 * Turns command-line arguments into an Options value by looking each name up in a table of
 * setters. A setter checks the text and stores it in the Options field it was bound to, with
 * numbers going through one range-checked integer parser. parseOptions works on a local Options
 * and hands it over only after the last argument was accepted, so a field half changed by a
 * failing setter never reaches the caller.
 */
#include "sim/Options.h"

#include "sim/Field.h"
#include "sim/Hex.h"

#include <charconv>
#include <functional>
#include <map>

namespace sim {
namespace {

// The whole text must be the number: from_chars skips no spaces and takes no plus sign, and ptr
// has to reach the end, so "", "+5" and "12x" all fail. out changes only on success.
bool parseInt(const std::string &text, long long min, long long max, long long &out)
{
    long long value = 0;
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < min || value > max)
        return false;
    out = value;
    return true;
}

// The range is checked before the cast, so min and max must themselves fit T, as 0 to 255 do for a
// uint8_t; otherwise the cast would silently change the value.
template <typename T> bool parseIntInto(const std::string &text, long long min, long long max, T &out)
{
    long long value = 0;
    if (!parseInt(text, min, max, value))
        return false;
    out = static_cast<T>(value);
    return true;
}

// Reads two hex digits per byte, high digit first: "1B" gives 1 * 16 + 11 = 27. A bad digit fails
// the call but leaves the bytes before it already written.
bool parseSerial(const std::string &text, std::array<uint8_t, 6> &out)
{
    if (text.size() != 12)
        return false;
    for (size_t i = 0; i < 6; ++i) {
        int high = hexDigit(text[2 * i]), low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        out[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

bool parseFirmware(const std::string &text, Options &o)
{
    size_t dot = text.find('.');
    if (dot == std::string::npos)
        return false;
    // The split is at the first dot, so "2.13" gives major 2 and minor 13, while "2.1.3" fails
    // because "1.3" is no integer.
    return parseIntInto(text.substr(0, dot), 0, 255, o.firmwareMajor) &&
           parseIntInto(text.substr(dot + 1), 0, 255, o.firmwareMinor);
}

using Setter = std::function<bool(const std::string &, Options &)>;

// Captures pointers to members rather than to an object, so the one setter in the table works on
// whichever Options it is later given.
Setter hostPort(std::string Options::*host, int Options::*port)
{
    return [=](const std::string &text, Options &o) {
        size_t colon = text.rfind(':');
        if (colon == std::string::npos || colon == 0)
            return false;
        if (!parseIntInto(text.substr(colon + 1), 0, 65535, o.*port))
            return false;
        o.*host = text.substr(0, colon);
        return true;
    };
}

bool parseChance(const std::string &text, double &out)
{
    // stod throws when the text holds no number or one out of range for a double; both become a
    // plain false here.
    try {
        size_t used = 0;
        double value = std::stod(text, &used);
        // used catches trailing text such as "0.5x". The range test is negated as a whole so that
        // NaN, which stod accepts and which fails every comparison, is refused too.
        if (used != text.size() || !(value >= 0.0 && value <= 1.0))
            return false;
        out = value;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

Setter text(std::string Options::*field)
{
    return [field](const std::string &v, Options &o) {
        o.*field = v;
        return !v.empty();
    };
}

template <typename T> Setter integer(T Options::*field, long long min, long long max)
{
    return [=](const std::string &v, Options &o) { return parseIntInto(v, min, max, o.*field); };
}

const std::map<std::string, Setter> &setters()
{
    // Built on the first call and shared by later ones. The bounds given here are what the parser
    // enforces, so a changed range must be changed in the usage text as well.
    static const std::map<std::string, Setter> table = {
        {"--tcp", hostPort(&Options::tcpHost, &Options::tcpPort)},
        {"--llrp", hostPort(&Options::llrpHost, &Options::llrpPort)},
        {"--pty", text(&Options::ptyPath)},
        {"--discovery-port", integer(&Options::discoveryPort, 0, 65535)},
        {"--discovery-reply-port", integer(&Options::discoveryReplyPort, 1, 65535)},
        {"--serial-number", [](const std::string &v, Options &o) { return parseSerial(v, o.serialNumber); }},
        {"--firmware", parseFirmware},
        {"--tags", text(&Options::tagFile)},
        {"--random-tags", integer(&Options::randomTags, 0, 1000000)},
        {"--seed", integer(&Options::seed, 0, INT64_MAX)},
        {"--repeat-chance", [](const std::string &v, Options &o) { return parseChance(v, o.repeatChance); }},
        {"--reboot-ms", integer(&Options::rebootMs, 0, 60000)},
        {"--s1-persistence-ms", integer(&Options::s1PersistenceMs, 500, 5000)},
        {"--antennas", integer(&Options::antennas, 1, static_cast<long long>(RadioSettings::kMaxPorts))},
        {"--drop-after", integer(&Options::dropAfterFrames, 0, INT32_MAX)},
        {"--delay-ms", integer(&Options::delayMs, 0, 60000)},
        {"--corrupt-every", integer(&Options::corruptEvery, 0, INT32_MAX)},
        {"--fail-command",
         [](const std::string &v, Options &o) {
             // Appends instead of overwriting, so repeated uses add up, unlike the other options.
             o.failCommands.push_back(v);
             return !v.empty();
         }},
    };
    return table;
}

} // namespace

std::string usageText()
{
    return "usage: korvan-reader-sim [options]\n"
           "  --tcp HOST:PORT            serve the reader protocol on TCP (default 127.0.0.1:4001; port 0 = any free)\n"
           "  --llrp HOST:PORT           also serve LLRP on TCP (off by default; port 0 = any free)\n"
           "  --pty PATH                 also serve on a pseudo-terminal, linked at PATH\n"
           "  --discovery-port N         answer \"HELLO\" datagrams on UDP port N (default 12345; 0 = off)\n"
           "  --discovery-reply-port N   send discovery replies to this port of the sender (default 12346)\n"
           "  --serial-number HEX12      reader serial number (default 0A1B2C3D4E5F)\n"
           "  --firmware MAJOR.MINOR     firmware version (default 2.13)\n"
           "  --tags FILE                tags in the field, from a CSV tag file\n"
           "  --random-tags N            add N generated tags (see --seed)\n"
           "  --seed S                   seed of generated tags, path losses and repeats (default 1)\n"
           "  --repeat-chance P          chance 0..1 of a repeated read per tag and round (default 0.1)\n"
           "  --reboot-ms MS             length of the simulated reboot after a reset (default 500)\n"
           "  --s1-persistence-ms MS     how long a tag stays inventoried in session 1, 500..5000 (default 2000)\n"
           "  --antennas N               antenna ports LLRP reports, 1..8 (default 4)\n"
           "  --drop-after N             drop the connection after N frames received\n"
           "  --delay-ms D               delay every reply by D milliseconds\n"
           "  --corrupt-every K          corrupt the CRC of every Kth reply\n"
           "  --fail-command NAME        that library call or LLRP message always fails (repeatable)\n"
           "  --help                     show this text\n";
}

ParsedOptions parseOptions(const std::vector<std::string> &args)
{
    ParsedOptions result;
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &name = args[i];
        // Tested before the table because help takes no value. It ends parsing at once, but an
        // error in an earlier argument has already returned.
        if (name == "--help" || name == "-h") {
            result.help = true;
            result.message = usageText();
            return result;
        }
        auto setter = setters().find(name);
        if (setter == setters().end()) {
            result.message = "unknown option " + name;
            return result;
        }
        if (i + 1 >= args.size()) {
            result.message = "option " + name + " needs a value";
            return result;
        }
        // The next argument is taken as the value whatever it looks like: in "--tcp --llrp" the
        // text "--llrp" goes to the host and port setter, which fails for lack of a colon.
        const std::string &value = args[++i];
        if (!setter->second(value, options)) {
            result.message = "bad value for " + name + ": " + value;
            return result;
        }
    }
    // The only place where options gets a value, so an empty one tells the caller to print message
    // and stop.
    result.options = options;
    return result;
}

} // namespace sim
