// libFuzzer target for what the web console reads of a request itself (gateway/WebRequest.h) and for the
// body of a command, as it reaches the same parser as the broker's commands. The input is cut at NUL bytes
// into: method, path, lang, Accept-Language, Authorization, Host, Origin, Content-Type, listen, body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "gateway/GatewayCommand.h"
#include "gateway/GatewayConfig.h"
#include "gateway/WebRequest.h"

namespace {
void require(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view rest(reinterpret_cast<const char *>(data), size);
    std::vector<std::string_view> parts;
    while (parts.size() < 9) {
        const std::size_t cut = rest.find('\0');
        parts.push_back(rest.substr(0, cut));
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    parts.push_back(rest);

    const RouteMatch route = RouteOf(parts[0], parts[1]);
    if (route.route == WebRoute::Reader || route.route == WebRoute::Command)
        require(IsValidReaderId(route.reader) && parts[1].find(route.reader) != std::string_view::npos);
    else
        require(route.reader.empty());
    LanguageOf(parts[2], parts[3]);
    if (const auto token = BearerToken(parts[4])) {
        require(!token->empty() && token->find(' ') == std::string_view::npos);
        require(TokensMatch(*token, *token));
    }
    require(TokensMatch(parts[4], parts[5]) == (!parts[5].empty() && parts[4] == parts[5]));
    IsLoopbackHost(parts[5]);
    SameOrigin(parts[6], parts[5]);
    IsJsonContentType(parts[7]);
    if (const auto listen = ParseListenAddress(parts[8])) {
        require(!listen->host.empty() && listen->port >= 1 && listen->port <= 65535);
        const bool six = listen->host.find(':') != std::string::npos;
        const std::string again = (six ? "[" + listen->host + "]" : listen->host) + ":" + std::to_string(listen->port);
        const auto reparsed = ParseListenAddress(again);
        require(reparsed && reparsed->host == listen->host && reparsed->loopback == listen->loopback);
    }
    ParseGatewayCommand(parts[9]);
    return 0;
}
