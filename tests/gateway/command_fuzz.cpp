// libFuzzer target for ParseGatewayCommand, the parser of commands that come from the broker: any bytes,
// as they are and padded with spaces past 64 KiB, where the id is searched for instead of parsed. An id
// the answer carries is 1 to 128 characters, and the search finds every id that the whole parse can echo.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include <QString>

#include "gateway/GatewayCommand.h"

namespace {

constexpr std::size_t kMaxPayload = 64 * 1024;

// The id of a command or of a refusal: at most 128 characters, and never empty in a command.
std::string idOf(const std::variant<GatewayCommand, CommandRefusal> &parsed)
{
    const bool taken = std::holds_alternative<GatewayCommand>(parsed);
    const std::string id = taken ? std::get<GatewayCommand>(parsed).id : std::get<CommandRefusal>(parsed).id;
    const qsizetype length = QString::fromStdString(id).size();
    if (length > 128 || (taken && length == 0))
        std::abort();
    return id;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view payload(reinterpret_cast<const char *>(data), size);
    const std::string id = idOf(ParseGatewayCommand(payload));
    if (size > kMaxPayload)
        return 0;
    std::string padded(payload);
    padded.append(kMaxPayload + 1 - size, ' ');
    const auto tooLong = ParseGatewayCommand(padded);
    if (!std::holds_alternative<CommandRefusal>(tooLong))
        std::abort();
    if (!id.empty() && idOf(tooLong) != id)
        std::abort();
    return 0;
}
