#pragma once
#include <optional>
#include <string>

#include "sim/UniqueFd.h"

namespace sim {

// A raw-mode pseudo-terminal whose slave is reachable through a symlink, so a
// serial-port client can open it by a stable name.
class Pty {
public:
    Pty() = default;
    ~Pty();
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    // Returns an error text, or nothing on success.
    std::optional<std::string> open(const std::string &linkPath);
    int masterFd() const { return master_.get(); }

private:
    UniqueFd master_;
    // Held open so the master never sees a hang-up while no client has the port open.
    UniqueFd slaveKeepAlive_;
    std::string linkPath_;
    std::string slavePath_;
};

} // namespace sim
