#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "reader/RFID_StandardProtocol.h"
#include "reader/Transport.h"

namespace korvan::reader {

std::unique_ptr<Transport> connectTcp(const char *ipAddress, int port, int connectTimeoutMs, int &failure)
{
    failure = RFID_ERR_CONNECTION;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Dotted IPv4 text only: a name lookup could block beyond the connect bound.
    if (ipAddress == nullptr || port < 1 || port > 65535 || ::inet_pton(AF_INET, ipAddress, &address.sin_addr) != 1)
        return nullptr;
    address.sin_port = htons(static_cast<std::uint16_t>(port));

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    auto transport = std::make_unique<FdTransport>(fd, true);

    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (errno == ECONNREFUSED)
            failure = RFID_ERR_NO_LISTENER;
        if (errno != EINPROGRESS)
            return nullptr;
        const auto deadline = Clock::now() + std::chrono::milliseconds(connectTimeoutMs);
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd entry{fd, POLLOUT, 0};
            const int ready = ::poll(&entry, 1, left > 0 ? static_cast<int>(left) : 0);
            if (ready > 0)
                break;
            if (ready == 0) {
                failure = RFID_ERR_TIMEOUT;
                return nullptr;
            }
            if (errno != EINTR)
                return nullptr;
        }
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            if (error == ECONNREFUSED)
                failure = RFID_ERR_NO_LISTENER;
            return nullptr;
        }
    }
    // With nothing listening on a port of the local ephemeral range, a connect over loopback can be given
    // that same port as its own and meet itself (simultaneous open). Kept, it would hold the port that the
    // reader is to listen on, and every request would come back as its own reply. It is reset rather than
    // closed, so that no TIME_WAIT holds the port either.
    sockaddr_in own{}, peer{};
    socklen_t ownSize = sizeof own, peerSize = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&own), &ownSize) == 0 &&
        ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerSize) == 0 && own.sin_port == peer.sin_port &&
        own.sin_addr.s_addr == peer.sin_addr.s_addr) {
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        failure = RFID_ERR_NO_LISTENER;
        return nullptr;
    }
    // Requests are small and each waits for its reply: send them at once.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return transport;
}

} // namespace korvan::reader
