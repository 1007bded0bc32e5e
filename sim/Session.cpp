#include "sim/Session.h"

namespace sim {

Session::Session(const Options &options) : options_(options) {}

std::vector<Outgoing> Session::receive(const uint8_t *, size_t)
{
    return {};
}

} // namespace sim
