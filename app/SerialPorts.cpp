/*
 * Lists serial ports in two passes, device nodes first and then links to pseudo-terminals, and
 * sorts the joined result. Device names must match a pattern in full, and ttyS nodes must also
 * pass a probe of the driver. A directory that cannot be opened adds nothing, since the error goes
 * into ec and the loop has no entries.
 */
#include "app/SerialPorts.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

namespace {
// ttyS0..ttyS31 always exist as device nodes; only those with a UART behind them count.
// A port that cannot be opened (in use, no access) is listed: it exists.
bool isPresentUart(const std::string &path)
{
    // O_NONBLOCK keeps open from waiting for a carrier signal, and O_NOCTTY keeps the port from
    // becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == EACCES || errno == EBUSY;
    serial_struct info{};
    const bool present = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return present;
}

// Orders ttyUSB2 before ttyUSB10.
bool naturalLess(const std::string &a, const std::string &b)
{
    auto split = [](const std::string &s) {
        std::size_t digits = s.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(s[digits - 1])))
            --digits;
        // "ttyUSB10" splits into "ttyUSB" and 10; a name without trailing digits gets -1 and so
        // sorts before the same name with 0.
        const long number = digits < s.size() ? std::stol(s.substr(digits)) : -1;
        return std::pair{s.substr(0, digits), number};
    };
    return split(a) < split(b);
}
} // namespace

std::vector<std::string> EnumerateSerialPorts(const SerialPortSearch &search)
{
    static const std::regex adapter("tty(USB|ACM|AMA|XRUSB)[0-9]+|rfcomm[0-9]+");
    static const std::regex uart("ttyS[0-9]+");
    std::vector<std::string> ports;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(search.deviceDirectory, ec)) {
        const std::string name = entry.path().filename().string();
        if (std::regex_match(name, adapter) || (std::regex_match(name, uart) && isPresentUart(entry.path().string())))
            ports.push_back(entry.path().string());
    }
    for (const std::string &directory : search.linkDirectories) {
        for (const auto &entry : fs::directory_iterator(directory, ec)) {
            std::error_code linkError;
            if (!entry.is_symlink(linkError))
                continue;
            const fs::path target = fs::read_symlink(entry.path(), linkError);
            // Tests the link's own text, so a link to another link is skipped; exists drops links
            // whose pseudo-terminal has gone.
            if (!linkError && target.string().rfind("/dev/pts/", 0) == 0 && fs::exists(target, linkError))
                ports.push_back(entry.path().string());
        }
    }
    std::sort(ports.begin(), ports.end(), naturalLess);
    return ports;
}
