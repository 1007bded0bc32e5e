/*
 * Judges the parts of a request that the web console decides on: route, language, bearer token,
 * Host, Content-Type and Origin; it also parses the configured listen address. The functions keep
 * no state and answer malformed input with an empty result or false, or with English for the
 * language. IsLoopbackHost() and ParseListenAddress() share splitHostPort(), portOf() and
 * literalOf(), so a change to one of these affects both the Host check and the configuration.
 */
#include "gateway/WebRequest.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "gateway/GatewayConfig.h"

namespace {
constexpr std::string_view kReadersPrefix = "/api/readers/";
constexpr std::string_view kCommandSuffix = "/command";

// These three know ASCII only and do not depend on the locale, so bytes of other characters are
// neither letters nor digits.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A language range of RFC 4647: "*" or subtags of 1 to 8 letters (digits too after the first), joined by '-'.
bool isLanguageRange(std::string_view range)
{
    if (range == "*")
        return true;
    std::size_t subtag = 0;
    bool first = true;
    // Goes one step past the end, so that the last subtag is checked like those before a '-'.
    // "zh-" fails there with a length of 0.
    for (std::size_t i = 0; i <= range.size(); ++i) {
        if (i == range.size() || range[i] == '-') {
            if (subtag == 0 || subtag > 8)
                return false;
            subtag = 0;
            first = false;
            continue;
        }
        if (!isAlpha(range[i]) && (first || !isDigit(range[i])))
            return false;
        ++subtag;
    }
    return true;
}

// A quality value "0", "0.xyz", "1" or "1.000" in thousandths; nothing when it is not one.
std::optional<int> qualityOf(std::string_view text)
{
    // Five characters are a digit, the point and three decimals, so scale is still 1 at the last
    // decimal.
    if (text.empty() || (text[0] != '0' && text[0] != '1') || text.size() > 5 || (text.size() > 1 && text[1] != '.'))
        return std::nullopt;
    int thousandths = (text[0] - '0') * 1000;
    int scale = 100;
    for (std::size_t i = 2; i < text.size(); ++i, scale /= 10) {
        if (!isDigit(text[i]))
            return std::nullopt;
        // "0.85" gives 0 + 8 * 100 + 5 * 10 = 850.
        thousandths += (text[i] - '0') * scale;
    }
    // "1.001" has the right form but adds up to 1001.
    if (thousandths > 1000)
        return std::nullopt;
    return thousandths;
}

// The weight of one element "RANGE[;q=VALUE]"; nothing when it is malformed (it is then passed over).
std::optional<int> weightOf(std::string_view element, std::string_view &range)
{
    const std::size_t semicolon = element.find(';');
    range = trimmed(element.substr(0, semicolon));
    if (!isLanguageRange(range))
        return std::nullopt;
    if (semicolon == std::string_view::npos)
        return 1000;
    // "zh-CN;q=0.8" leaves "q=0.8" here and weighs 800. A second parameter stays in the value,
    // which qualityOf() then refuses.
    std::string_view parameter = trimmed(element.substr(semicolon + 1));
    if (parameter.size() < 2 || lower(parameter[0]) != 'q' || parameter[1] != '=')
        return std::nullopt;
    return qualityOf(parameter.substr(2));
}

// A port: 1 to 5 digits, 1 to 65535.
std::optional<int> portOf(std::string_view text)
{
    // At most five digits keep the sum below at 99999 or less, far from an overflow.
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), isDigit))
        return std::nullopt;
    int port = 0;
    for (char c : text)
        port = port * 10 + (c - '0');
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

// The address of "HOST" or "[HOST]" given as digits: family and whether it is a loopback address.
struct Literal {
    int family = 0;
    bool loopback = false;
};

std::optional<Literal> literalOf(std::string_view host, bool bracketed)
{
    if (host.empty() || host.size() > 45) // INET6_ADDRSTRLEN - 1
        return std::nullopt;
    // inet_pton() needs a terminated string, which a view does not promise.
    const std::string text(host);
    if (bracketed) {
        in6_addr address{};
        if (inet_pton(AF_INET6, text.c_str(), &address) != 1)
            return std::nullopt;
        return Literal{AF_INET6, IN6_IS_ADDR_LOOPBACK(&address) != 0};
    }
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1)
        return std::nullopt;
    return Literal{AF_INET, (ntohl(address.s_addr) >> 24) == 127};
}

// Splits "HOST", "HOST:PORT", "[V6]" or "[V6]:PORT"; false for anything else.
bool splitHostPort(std::string_view text, std::string_view &host, std::string_view &port, bool &bracketed)
{
    bracketed = !text.empty() && text.front() == '[';
    if (bracketed) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos)
            return false;
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (rest.empty()) {
            port = {};
            return true;
        }
        if (rest.front() != ':')
            return false;
        port = rest.substr(1);
        return true;
    }
    const std::size_t colon = text.find(':');
    host = text.substr(0, colon);
    port = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    // A second colon without brackets is refused, since in "::1" nothing tells an address's last
    // group from a port.
    return colon == std::string_view::npos || text.find(':', colon + 1) == std::string_view::npos;
}
} // namespace

RouteMatch RouteOf(std::string_view method, std::string_view path)
{
    if (method == "POST") {
        // The length test keeps prefix and suffix from sharing a slash: "/api/readers/command"
        // passes the first two tests with 20 characters, but 13 + 8 are needed, and the
        // subtraction below would wrap around.
        if (!path.starts_with(kReadersPrefix) || !path.ends_with(kCommandSuffix) ||
            path.size() < kReadersPrefix.size() + kCommandSuffix.size())
            return {};
        const std::string_view reader =
            path.substr(kReadersPrefix.size(), path.size() - kReadersPrefix.size() - kCommandSuffix.size());
        if (!IsValidReaderId(reader))
            return {};
        return {WebRoute::Command, std::string(reader)};
    }
    if (method != "GET" && method != "HEAD")
        return {};
    static constexpr std::array<std::pair<std::string_view, WebRoute>, 9> kFixed{{
        {"/", WebRoute::Page},
        {"/console.js", WebRoute::Script},
        {"/console.css", WebRoute::Style},
        {"/api/readers", WebRoute::Readers},
        {"/api/events", WebRoute::Events},
        {"/api/setting-keys", WebRoute::SettingKeys},
        {"/metrics", WebRoute::Metrics},
        {"/healthz", WebRoute::Health},
        {"/index.html", WebRoute::Page},
    }};
    // Paths match exactly, so "/metrics/" is not found.
    for (const auto &[fixed, route] : kFixed)
        if (path == fixed)
            return {route, {}};
    if (path.substr(0, kReadersPrefix.size()) == kReadersPrefix) {
        const std::string_view reader = path.substr(kReadersPrefix.size());
        if (IsValidReaderId(reader))
            return {WebRoute::Reader, std::string(reader)};
    }
    return {};
}

ConsoleLanguage LanguageOf(std::string_view langParameter, std::string_view acceptLanguage)
{
    // Any other value, or none, leaves the choice to the header.
    if (langParameter == "zh")
        return ConsoleLanguage::Chinese;
    if (langParameter == "en")
        return ConsoleLanguage::English;
    // The best weight of each language in thousandths, and where it was first given (a tie goes to the first).
    int chinese = 0, english = 0;
    std::size_t chineseAt = 0, englishAt = 0;
    // at counts malformed elements too; only the order of the positions matters.
    for (std::size_t at = 0; !acceptLanguage.empty(); ++at) {
        const std::size_t comma = acceptLanguage.find(',');
        const std::string_view element = acceptLanguage.substr(0, comma);
        acceptLanguage = comma == std::string_view::npos ? std::string_view() : acceptLanguage.substr(comma + 1);
        std::string_view range;
        const std::optional<int> weight = weightOf(element, range);
        if (!weight)
            continue;
        const std::string_view primary = range.substr(0, range.find('-'));
        // Strictly greater keeps the first position among equal weights, and a weight of 0, which
        // refuses a language, never counts.
        if (equalsIgnoringCase(primary, "zh") && *weight > chinese) {
            chinese = *weight;
            chineseAt = at;
        } else if (equalsIgnoringCase(primary, "en") && *weight > english) {
            english = *weight;
            englishAt = at;
        }
    }
    // "en;q=0.8, zh-CN" gives 800 against 1000, so Chinese; "zh,en" ties at 1000 and goes to
    // Chinese, at position 0. With neither language named both are 0 and English is taken.
    return chinese > english || (chinese > 0 && chinese == english && chineseAt < englishAt) ? ConsoleLanguage::Chinese
                                                                                             : ConsoleLanguage::English;
}

std::optional<std::string_view> BearerToken(std::string_view authorization)
{
    constexpr std::string_view kScheme = "bearer ";
    if (authorization.size() <= kScheme.size() || !equalsIgnoringCase(authorization.substr(0, kScheme.size()), kScheme))
        return std::nullopt;
    const std::string_view token = trimmed(authorization.substr(kScheme.size()));
    if (token.empty() || token.find_first_of(" \t") != std::string_view::npos)
        return std::nullopt;
    // A view into the argument, which must outlive it.
    return token;
}

bool TokensMatch(std::string_view given, std::string_view expected)
{
    // Differences are gathered over the whole expected token without an early return, so the time
    // taken does not show where the first wrong character is. Past the end of a short given token
    // the complement stands in, which always differs.
    unsigned difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i]) ^
                      static_cast<unsigned char>(i < given.size() ? given[i] : ~expected[i]);
    return difference == 0 && !expected.empty();
}

bool IsLoopbackHost(std::string_view host)
{
    std::string_view name, port;
    bool bracketed = false;
    // "HOST:" and "HOST" both split into an empty port, so the trailing colon is refused
    // beforehand.
    if (host.empty() || host.back() == ':' || !splitHostPort(host, name, port, bracketed) ||
        (!port.empty() && !portOf(port)))
        return false;
    if (!bracketed && equalsIgnoringCase(name, "localhost"))
        return true;
    const std::optional<Literal> literal = literalOf(name, bracketed);
    return literal && literal->loopback;
}

bool IsJsonContentType(std::string_view contentType)
{
    // Parameters are cut off first, so "application/json; charset=utf-8" matches.
    return equalsIgnoringCase(trimmed(contentType.substr(0, contentType.find(';'))), "application/json");
}

bool SameOrigin(std::string_view origin, std::string_view host)
{
    // What follows "://" must equal Host as text, port included. The Origin "null" has no such
    // part and is refused.
    const std::size_t scheme = origin.find("://");
    if (scheme == std::string_view::npos || host.empty())
        return false;
    return equalsIgnoringCase(origin.substr(scheme + 3), host);
}

std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string *problem)
{
    const auto refuse = [&](const char *why) -> std::optional<ListenAddress> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    std::string_view host, port;
    bool bracketed = false;
    // The port is required here, while a Host header may leave it out.
    if (!splitHostPort(text, host, port, bracketed) || port.empty())
        return refuse("must be IPV4:PORT or [IPV6]:PORT, e.g. \"127.0.0.1:8080\"");
    const std::optional<int> number = portOf(port);
    if (!number)
        return refuse("the port must be a whole number from 1 to 65535");
    const std::optional<Literal> literal = literalOf(host, bracketed);
    if (!literal)
        return refuse(bracketed ? "the address in brackets must be an IPv6 address"
                                : "the address must be an IPv4 address in digits (IPv6 in brackets)");
    // The host is kept without brackets: "[::1]:8080" gives ::1, 8080 and loopback.
    return ListenAddress{std::string(host), *number, literal->loopback};
}
