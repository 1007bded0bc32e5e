/*
 * Checks the addresses of readers and brokers as text and rewrites a checked broker URL for the
 * MQTT library. The two Problem functions return a sentence for the user, or an empty string when
 * the address is accepted. They cut off the scheme, split the rest into host and port and share
 * the port check; serial addresses take their own path.
 */
#include "gateway/ReaderAddress.h"

#include <arpa/inet.h>

#include "core/DecimalText.h"

namespace {
struct HostPort {
    std::string host;
    std::string port; // empty when left out
};

HostPort splitHostPort(std::string_view rest)
{
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos)
        return {std::string(rest), {}};
    return {std::string(rest.substr(0, colon)), std::string(rest.substr(colon + 1))};
}

// An empty port passes because the default applies; 0 and 65536 do not.
std::string portProblem(const std::string &port)
{
    if (!port.empty() && !ParseInteger(port, 1, 65535))
        return "the port must be a number from 1 to 65535";
    return {};
}

std::string serialProblem(std::string_view rest)
{
    const std::size_t query = rest.find('?');
    const std::string_view path = rest.substr(0, query);
    if (path.size() < 2 || path.front() != '/')
        return "serial:// needs an absolute device path, e.g. serial:///dev/ttyUSB0";
    if (query == std::string_view::npos)
        return {};
    const std::string_view option = rest.substr(query + 1);
    if (!option.starts_with("baud=") || !ParseInteger(std::string(option.substr(5)), 300, 115200))
        return "the only option is baud=RATE, 300 to 115200";
    return {};
}
} // namespace

// Empty when there is no "://". The result points into address and must not outlive it.
std::string_view ReaderAddressScheme(std::string_view address)
{
    const std::size_t end = address.find("://");
    return end == std::string_view::npos ? std::string_view() : address.substr(0, end);
}

std::string ReaderAddressProblem(std::string_view address)
{
    const std::string_view scheme = ReaderAddressScheme(address);
    // The 3 skips "://". Without a scheme nothing is cut, and the scheme test below refuses the
    // address.
    const std::string_view rest = address.substr(scheme.empty() ? 0 : scheme.size() + 3);
    if (scheme == "serial")
        return serialProblem(rest);
    if (scheme != "korvan" && scheme != "llrp")
        return "must start with korvan://, llrp:// or serial://";
    const HostPort hostPort = splitHostPort(rest);
    in_addr ignored{};
    if (inet_pton(AF_INET, hostPort.host.c_str(), &ignored) != 1)
        return "the host must be a dotted IPv4 address (names are not looked up)";
    return portProblem(hostPort.port);
}

std::string BrokerUrlProblem(std::string_view url)
{
    if (!url.starts_with("mqtt://") && !url.starts_with("mqtts://"))
        return "must be mqtt://HOST[:PORT] or mqtts://HOST[:PORT]";
    const HostPort hostPort = splitHostPort(url.substr(url.find("://") + 3));
    if (hostPort.host.empty() || hostPort.host.find_first_of("/?#@") != std::string::npos)
        return "needs a host name or address and nothing after the port";
    return portProblem(hostPort.port);
}

bool BrokerUsesTls(std::string_view url) { return url.starts_with("mqtts://"); }

std::string BrokerServerUri(std::string_view url)
{
    const bool tls = BrokerUsesTls(url);
    const HostPort hostPort = splitHostPort(url.substr(url.find("://") + 3));
    return (tls ? "ssl://" : "tcp://") + hostPort.host + ':' +
           (hostPort.port.empty() ? (tls ? "8883" : "1883") : hostPort.port);
}
