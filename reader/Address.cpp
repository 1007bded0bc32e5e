/*
 * Parses the text of a reader address and writes an address back as text. parseReaderAddress()
 * splits off the scheme and passes the rest to hostAndPort() for network readers or to
 * deviceAndQuery() for serial ones. Both start from the defaults, overwrite what the text gives
 * and return a complete address or none. Failures end in refuse(), so the caller's problem string
 * changes only when parsing fails. Only the form is checked: no name is looked up and no device
 * opened.
 */
#include "reader/Address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace korvan::reader {
namespace {

constexpr std::string_view kSeparator = "://";
constexpr std::string_view kSchemes = "korvan://, llrp://, tcp:// or serial://";

// The cast is needed because isdigit is undefined for negative values, which a plain char can
// hold.
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A decimal number of 1..maxDigits digits, nothing else (no sign, no spaces).
std::optional<int> decimal(std::string_view text, std::size_t maxDigits)
{
    // The callers allow 5 or 6 digits, which fit an int, so the conversion below cannot overflow
    // and its result needs no check. Leading zeros are accepted: "0080" gives 80.
    if (text.empty() || text.size() > maxDigits || !std::all_of(text.begin(), text.end(), isDigit))
        return std::nullopt;
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

bool isDottedIpv4(std::string_view host)
{
    in_addr ignored{};
    // inet_pton wants a terminated string, hence the copy, and all four parts, so "10.1" is
    // refused.
    return ::inet_pton(AF_INET, std::string(host).c_str(), &ignored) == 1;
}

// An IPv6 address, optionally with the zone of a link-local one (fe80::1%eth0).
bool isIpv6(std::string_view text)
{
    // The zone is checked by hand and cut off, since inet_pton takes the bare address. A '%' with
    // nothing behind it is refused; without '%' the whole text is passed on.
    const std::size_t percent = text.find('%');
    if (percent != std::string_view::npos) {
        const std::string_view zone = text.substr(percent + 1);
        if (zone.empty() || !std::all_of(zone.begin(), zone.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
            }))
            return false;
    }
    in6_addr ignored{};
    return ::inet_pton(AF_INET6, std::string(text.substr(0, percent)).c_str(), &ignored) == 1;
}

// Dot-separated labels of letters, digits, '-' and '_' (not at a label's ends for '-'), one final dot allowed.
bool isHostName(std::string_view name)
{
    // Only one dot is removed: "host." passes, "." becomes empty, and "host.." still ends in an
    // empty label, which the loop refuses.
    if (name.ends_with('.'))
        name.remove_suffix(1);
    // 253 characters for a name and 63 for a label are the DNS limits.
    if (name.empty() || name.size() > 253)
        return false;
    for (;;) {
        const std::size_t dot = name.find('.');
        const std::string_view label = name.substr(0, dot);
        // The test for an empty label comes first, as front() and back() need at least one
        // character.
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-' ||
            !std::all_of(label.begin(), label.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }))
            return false;
        if (dot == std::string_view::npos)
            return true;
        name.remove_prefix(dot + 1);
    }
}

// nullopt_t converts to any optional, so callers can set the reason and return in one statement. A
// null problem means the caller does not want the reason.
std::nullopt_t refuse(std::string *problem, std::string why)
{
    if (problem != nullptr)
        *problem = std::move(why);
    return std::nullopt;
}

// HOST[:PORT], with an IPv6 host in brackets. Names are only checked here; the open looks them up.
std::optional<ReaderAddress> hostAndPort(std::string_view rest, AddressScheme scheme, int defaultPort,
                                         std::string *problem)
{
    ReaderAddress address{.scheme = scheme, .port = defaultPort};
    std::string_view host;
    std::string_view after; // ":PORT" or nothing
    // Brackets are needed because an IPv6 address has colons of its own. They admit nothing else,
    // so a host name in brackets is refused.
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos)
            return refuse(problem, "the IPv6 address lacks its ']'");
        host = rest.substr(1, close - 1);
        after = rest.substr(close + 1);
        if (!isIpv6(host))
            return refuse(problem, "\"" + std::string(host) + "\" is not an IPv6 address");
        if (!after.empty() && !after.starts_with(':'))
            return refuse(problem, "only :PORT may follow the address");
    } else {
        const std::size_t colon = rest.find(':');
        host = rest.substr(0, colon);
        after = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
        // after begins with the first ':', so the search from position 1 finds a second one; an
        // empty after gives npos.
        if (after.find(':', 1) != std::string_view::npos) {
            // Only selects the message, as the text is refused either way. The second test drops
            // the last part in case it was meant as a port: 1:2:3:4:5:6:7:8:4001 has nine groups
            // and is an address only without it.
            const bool ipv6 = isIpv6(rest) || isIpv6(rest.substr(0, rest.rfind(':')));
            return refuse(problem, ipv6 ? "an IPv6 address goes in brackets, e.g. [fe80::1]:4001"
                                        : "more than one ':' after the host");
        }
        if (host.empty())
            return refuse(problem, "no host");
        // Digits and dots alone are meant as an IPv4 address, never looked up as a name.
        const bool numeric = std::all_of(host.begin(), host.end(), [](char c) { return isDigit(c) || c == '.'; });
        if (numeric && !isDottedIpv4(host))
            return refuse(problem, "\"" + std::string(host) + "\" is not an IPv4 address");
        if (!numeric && !isHostName(host))
            return refuse(problem, "\"" + std::string(host) + "\" is not a host name");
    }
    address.host = std::string(host);
    if (after.empty())
        return address;
    // Gives "host:" its own message; an absent colon has already returned with the default port.
    if (after.size() == 1)
        return refuse(problem, "no port after ':'");
    const auto port = decimal(after.substr(1), 5);
    // Five digits reach 99999, so the range still has to be tested: 65536 passes decimal() and
    // fails here.
    if (!port || *port < 1 || *port > 65535)
        return refuse(problem, "the port must be a number from 1 to 65535");
    address.port = *port;
    return address;
}

std::string offeredBauds()
{
    std::string list;
    // Puts nothing before the first rate, " or " before the last and commas before the others, as
    // in "a, b or c".
    for (const int baud : kSerialBauds)
        list += (list.empty() ? "" : baud == kSerialBauds.back() ? " or " : ", ") + std::to_string(baud);
    return list;
}

// /PATH[?baud=RATE]: an absolute path taken as written, up to the query.
std::optional<ReaderAddress> deviceAndQuery(std::string_view rest, std::string *problem)
{
    ReaderAddress address{.scheme = AddressScheme::Serial, .baud = kDefaultSerialBaud};
    const std::size_t question = rest.find('?');
    address.device = std::string(rest.substr(0, question));
    // Two characters are the minimum, so "/" alone is refused. The size is tested first because
    // front() needs a non-empty string.
    if (address.device.size() < 2 || address.device.front() != '/')
        return refuse(problem, "serial:// needs an absolute device path, e.g. serial:///dev/ttyUSB0");
    if (question == std::string_view::npos)
        return address;
    bool baudGiven = false;
    std::string_view query = rest.substr(question + 1);
    for (;;) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t equals = pair.find('=');
        // A trailing '?' or '&' leaves an empty pair, which is refused here. A plain "baud"
        // without '=' passes and fails at the rate instead.
        if (pair.substr(0, equals) != "baud")
            return refuse(problem, "the only option is baud=RATE");
        // A repeat is refused even when both rates are equal.
        if (baudGiven)
            return refuse(problem, "baud is given twice");
        const auto baud = equals == std::string_view::npos ? std::nullopt : decimal(pair.substr(equals + 1), 6);
        if (!baud || !isOfferedBaud(*baud))
            return refuse(problem, "the baud rate must be " + offeredBauds());
        address.baud = *baud;
        baudGiven = true;
        if (amp == std::string_view::npos)
            return address;
        query.remove_prefix(amp + 1);
    }
}

} // namespace

// Takes the host as ReaderAddress stores it, so an IPv6 address stands without brackets, unlike in
// the address text.
bool isHostText(std::string_view host)
{
    const bool numeric =
        !host.empty() && std::all_of(host.begin(), host.end(), [](char c) { return isDigit(c) || c == '.'; });
    return numeric ? isDottedIpv4(host) : isHostName(host) || isIpv6(host);
}

bool isOfferedBaud(int baudRate)
{
    return std::find(kSerialBauds.begin(), kSerialBauds.end(), baudRate) != kSerialBauds.end();
}

std::optional<ReaderAddress> parseReaderAddress(std::string_view text, std::string *problem)
{
    // Checked first, which also bounds the input quoted in the later messages.
    if (text.size() > kMaxAddressLength)
        return refuse(problem, "longer than " + std::to_string(kMaxAddressLength) + " characters");
    const std::size_t separator = text.find(kSeparator);
    if (separator == std::string_view::npos)
        return refuse(problem, "not a reader address: it starts with " + std::string(kSchemes));
    const std::string_view scheme = text.substr(0, separator);
    const std::string_view rest = text.substr(separator + kSeparator.size());
    // Schemes are compared exactly, so "LLRP" in capitals is unknown.
    if (scheme == "korvan")
        return hostAndPort(rest, AddressScheme::Korvan, kDefaultKorvanPort, problem);
    if (scheme == "llrp")
        return hostAndPort(rest, AddressScheme::Llrp, kDefaultLlrpPort, problem);
    if (scheme == "tcp")
        return hostAndPort(rest, AddressScheme::Tcp, kDefaultKorvanPort, problem);
    if (scheme == "serial")
        return deviceAndQuery(rest, problem);
    return refuse(problem, "unknown scheme \"" + std::string(scheme) + "://\": " + std::string(kSchemes));
}

// Writes the port or baud rate even when it is the default, so parsing the text again does not
// depend on the defaults.
std::string readerAddressText(const ReaderAddress &address)
{
    if (address.scheme == AddressScheme::Serial)
        return "serial://" + address.device + "?baud=" + std::to_string(address.baud);
    const char *scheme = address.scheme == AddressScheme::Korvan ? "korvan://"
                         : address.scheme == AddressScheme::Llrp ? "llrp://"
                                                                 : "tcp://";
    // Among the accepted hosts only an IPv6 address contains a colon. Host fe80::1 with port 4001
    // becomes [fe80::1]:4001; without brackets the port could not be told from the address.
    const bool ipv6 = address.host.find(':') != std::string::npos;
    return scheme + (ipv6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

} // namespace korvan::reader
