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
    // Requests are small and each waits for its reply: send them at once.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return transport;
}

} // namespace korvan::reader
