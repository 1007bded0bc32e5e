#include "reader/Transport.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvan::reader {
namespace {

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

} // namespace

FdTransport::~FdTransport() { ::close(fd_); }

bool FdTransport::waitFor(short events, Clock::time_point deadline) const
{
    for (;;) {
        pollfd entry{fd_, events, 0};
        const int ready = ::poll(&entry, 1, millisecondsUntil(deadline));
        if (ready > 0)
            return true; // readiness, or an error/hang-up that the next call reports
        if (ready == 0)
            return false;
        if (errno != EINTR)
            return true;
    }
}

IoStatus FdTransport::send(std::span<const std::uint8_t> bytes, Clock::time_point deadline)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL: a peer that went away must fail the call, not kill the process.
        const ssize_t sent = isSocket_ ? ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                       : ::write(fd_, bytes.data(), bytes.size());
        if (sent > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && !wouldBlock(errno))
            return IoStatus::Broken;
        if (!waitFor(POLLOUT, deadline))
            return IoStatus::TimedOut;
    }
    return IoStatus::Ok;
}

ReceiveResult FdTransport::receive(std::span<std::uint8_t> into, Clock::time_point deadline)
{
    for (;;) {
        const ssize_t got = ::read(fd_, into.data(), into.size());
        const int error = got < 0 ? errno : 0;
        if (got > 0)
            return {IoStatus::Ok, static_cast<std::size_t>(got)};
        if (error == EINTR)
            continue;
        if (got == 0 && isSocket_)
            return {IoStatus::Broken, 0}; // the reader closed the connection
        // A serial line whose other side is gone for the moment (a pseudo-
        // terminal while the reader restarts) reads 0 or EIO and polls as
        // hung up at once; it may come back, so wait in small steps instead.
        const bool lineAbsent = !isSocket_ && (got == 0 || error == EIO);
        if (got < 0 && !wouldBlock(error) && !lineAbsent)
            return {IoStatus::Broken, 0};
        if (!waitFor(POLLIN, deadline))
            return {IoStatus::TimedOut, 0};
        if (lineAbsent) {
            if (Clock::now() >= deadline)
                return {IoStatus::TimedOut, 0};
            ::poll(nullptr, 0, std::min(10, millisecondsUntil(deadline)));
        }
    }
}

void FdTransport::discardInput()
{
    std::uint8_t scratch[4096];
    while (::read(fd_, scratch, sizeof scratch) > 0) {
    }
}

} // namespace korvan::reader
