#include "shell/SerialPorts.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == EACCES || errno == EBUSY;
    serial_struct info{};
    const bool present = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return present;
}

// A link that another user planted in a shared directory such as /tmp could pose as a reader.
bool ownedByUsOrRoot(const fs::path &link)
{
    struct stat info {};
    return ::lstat(link.c_str(), &info) == 0 && (info.st_uid == ::geteuid() || info.st_uid == 0);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A run of digits starting at position, and the same run without its leading zeros.
std::pair<std::string_view, std::string_view> digitRun(std::string_view text, std::size_t position)
{
    std::size_t end = position;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    const std::string_view run = text.substr(position, end - position);
    std::size_t firstNonZero = 0;
    while (firstNonZero < run.size() && run[firstNonZero] == '0')
        ++firstNonZero;
    return {run, run.substr(firstNonZero)};
}
} // namespace

bool NaturalLess(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (!isDigit(a[i]) || !isDigit(b[j])) {
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i, ++j;
            continue;
        }
        // Digit runs of any length compare by value, as text: without leading zeros, the shorter
        // run is the smaller number, and runs of one length compare character by character.
        const auto [digitsA, valueA] = digitRun(a, i);
        const auto [digitsB, valueB] = digitRun(b, j);
        i += digitsA.size(), j += digitsB.size();
        if (valueA.size() != valueB.size())
            return valueA.size() < valueB.size();
        if (valueA != valueB)
            return valueA < valueB;
        if (digitsA.size() != digitsB.size()) // equal numbers: fewer leading zeros first
            return digitsA.size() < digitsB.size();
    }
    return a.size() - i < b.size() - j;
}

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
            if (!entry.is_symlink(linkError) || !ownedByUsOrRoot(entry.path()))
                continue;
            const fs::path target = fs::read_symlink(entry.path(), linkError);
            if (!linkError && target.string().rfind("/dev/pts/", 0) == 0 && fs::exists(target, linkError))
                ports.push_back(entry.path().string());
        }
    }
    std::sort(ports.begin(), ports.end(), [](const std::string &a, const std::string &b) { return NaturalLess(a, b); });
    return ports;
}
