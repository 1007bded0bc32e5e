/*
 * Opens a pseudo-terminal in raw mode and publishes its slave under a symlink, which the
 * destructor takes down again.
 */
#include "sim/Pty.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace sim {
namespace {

// Reads errno, so it must run before another call can change it.
std::string errorText(const std::string &what) { return what + ": " + std::strerror(errno); }

bool linkPointsAt(const std::string &linkPath, const std::string &target)
{
    // readlink adds no terminating zero, so the string is built from the returned length.
    char buffer[PATH_MAX];
    ssize_t length = ::readlink(linkPath.c_str(), buffer, sizeof buffer - 1);
    return length >= 0 && std::string(buffer, static_cast<size_t>(length)) == target;
}

} // namespace

Pty::~Pty()
{
    // Only our own link is removed: another process may have replaced it meanwhile.
    if (!linkPath_.empty() && linkPointsAt(linkPath_, slavePath_))
        ::unlink(linkPath_.c_str());
}

std::optional<std::string> Pty::open(const std::string &linkPath)
{
    master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!master_.valid())
        return errorText("posix_openpt");
    // The slave cannot be opened until it has been unlocked.
    if (::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0)
        return errorText("pseudo-terminal set-up");
    char name[PATH_MAX];
    if (::ptsname_r(master_.get(), name, sizeof name) != 0)
        return errorText("ptsname");
    slavePath_ = name;
    slaveKeepAlive_.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slaveKeepAlive_.valid())
        return errorText("open " + slavePath_);
    // Without raw mode the terminal would echo input and translate or interpret control bytes,
    // which damages binary frames.
    termios raw{};
    if (::tcgetattr(slaveKeepAlive_.get(), &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(slaveKeepAlive_.get(), TCSANOW, &raw);
    }

    struct stat existing {};
    // lstat looks at the link itself, so a link whose target is gone is found too.
    if (::lstat(linkPath.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode))
            return linkPath + " exists and is not a symlink";
        ::unlink(linkPath.c_str()); // a stale link from an earlier run
    }
    if (::symlink(name, linkPath.c_str()) != 0)
        return errorText("symlink " + linkPath);
    // Set only once the link exists, so after a failed open the destructor removes nothing.
    linkPath_ = linkPath;
    return std::nullopt;
}

} // namespace sim
