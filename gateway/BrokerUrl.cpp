/*
 * Checks an MQTT broker URL and rewrites it for the client library, both through the same split at
 * the last colon. BrokerServerUri checks nothing itself, so it expects a URL for which
 * BrokerUrlProblem returned empty.
 */
#include "gateway/BrokerUrl.h"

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
} // namespace

std::string BrokerUrlProblem(std::string_view url)
{
    if (!url.starts_with("mqtt://") && !url.starts_with("mqtts://"))
        return "must be mqtt://HOST[:PORT] or mqtts://HOST[:PORT]";
    const HostPort hostPort = splitHostPort(url.substr(url.find("://") + 3));
    // Refuses a path, query or user part next to the host. When a port is given, text behind it
    // lands in the port and meets the number check below.
    if (hostPort.host.empty() || hostPort.host.find_first_of("/?#@") != std::string::npos)
        return "needs a host name or address and nothing after the port";
    if (!hostPort.port.empty() && !ParseInteger(hostPort.port, 1, 65535))
        return "the port must be a number from 1 to 65535";
    return {};
}

bool BrokerUsesTls(std::string_view url) { return url.starts_with("mqtts://"); }

std::string BrokerServerUri(std::string_view url)
{
    const bool tls = BrokerUsesTls(url);
    const HostPort hostPort = splitHostPort(url.substr(url.find("://") + 3));
    // An mqtts URL for host plant without a port yields ssl, plant and 8883; a colon with nothing
    // behind it gets the default too.
    return (tls ? "ssl://" : "tcp://") + hostPort.host + ':' +
           (hostPort.port.empty() ? (tls ? "8883" : "1883") : hostPort.port);
}
