#include "reader/Address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "reader/Connection.h"
#include "reader/Transport.h"

namespace korvan::reader {
namespace {

constexpr std::string_view kSeparator = "://";

// A decimal number of 1..maxDigits digits, nothing else (no sign, no spaces).
std::optional<int> decimal(std::string_view text, std::size_t maxDigits)
{
    if (text.empty() || text.size() > maxDigits ||
        !std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

bool isDottedIpv4(const std::string &host)
{
    in_addr ignored{};
    return ::inet_pton(AF_INET, host.c_str(), &ignored) == 1;
}

// HOST[:PORT]; the host is dotted IPv4 text, since a name lookup could not be bounded in time.
std::optional<ReaderAddress> hostAndPort(std::string_view rest, AddressScheme scheme, int defaultPort)
{
    ReaderAddress address{.scheme = scheme};
    const std::size_t colon = rest.find(':');
    address.host = std::string(rest.substr(0, colon));
    address.port = defaultPort;
    if (colon != std::string_view::npos) {
        const auto port = decimal(rest.substr(colon + 1), 5);
        if (!port || *port < 1 || *port > 65535)
            return std::nullopt;
        address.port = *port;
    }
    if (!isDottedIpv4(address.host))
        return std::nullopt;
    return address;
}

// /PATH[?baud=RATE]: an absolute path taken as written, up to the query.
std::optional<ReaderAddress> deviceAndQuery(std::string_view rest)
{
    ReaderAddress address{.scheme = AddressScheme::Serial, .baud = kDefaultSerialBaud};
    const std::size_t question = rest.find('?');
    address.device = std::string(rest.substr(0, question));
    if (address.device.size() < 2 || address.device.front() != '/')
        return std::nullopt;
    if (question == std::string_view::npos)
        return address;
    bool baudGiven = false;
    std::string_view query = rest.substr(question + 1);
    for (;;) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) != "baud" || equals == std::string_view::npos || baudGiven)
            return std::nullopt;
        const auto baud = decimal(pair.substr(equals + 1), 6);
        if (!baud || !isOfferedBaud(*baud))
            return std::nullopt;
        address.baud = *baud;
        baudGiven = true;
        if (amp == std::string_view::npos)
            return address;
        query.remove_prefix(amp + 1);
    }
}

} // namespace

std::optional<ReaderAddress> parseReaderAddress(std::string_view text)
{
    if (text.size() > kMaxAddressLength)
        return std::nullopt;
    const std::size_t separator = text.find(kSeparator);
    if (separator == std::string_view::npos)
        return std::nullopt;
    const std::string_view scheme = text.substr(0, separator);
    const std::string_view rest = text.substr(separator + kSeparator.size());
    if (scheme == "korvan")
        return hostAndPort(rest, AddressScheme::Korvan, kDefaultKorvanPort);
    if (scheme == "llrp")
        return hostAndPort(rest, AddressScheme::Llrp, kLlrpPort);
    if (scheme == "serial")
        return deviceAndQuery(rest);
    return std::nullopt;
}

} // namespace korvan::reader
