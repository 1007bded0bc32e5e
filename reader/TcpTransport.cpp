#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "reader/Address.h"
#include "reader/RFID_StandardProtocol.h"
#include "reader/Transport.h"

namespace korvan::reader {
namespace {

struct FreeAddresses {
    void operator()(addrinfo *list) const { ::freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, FreeAddresses>;

int lookUpNow(const std::string &host, const std::string &service, int flags, AddressList &found)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | flags;
    addrinfo *list = nullptr;
    const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    found.reset(status == 0 ? list : nullptr);
    return status;
}

// The addresses of a host, by the deadline. An address text needs no lookup; a name is looked up on a
// thread of its own, since getaddrinfo cannot be bounded: a lookup still running at the deadline
// finishes there by itself and frees what it found.
AddressList addressesOf(const std::string &host, int port, Clock::time_point deadline, int &failure)
{
    const std::string service = std::to_string(port);
    AddressList found;
    const int numeric = lookUpNow(host, service, AI_NUMERICHOST, found);
    if (numeric == 0)
        return found;
    // An IPv6 text that is not taken as one (a zone that names no interface) is no name to ask about either.
    if (numeric != EAI_NONAME || host.find(':') != std::string::npos)
        return nullptr;

    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        int status = 0;
        AddressList found;
    };
    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, host, service] {
            AddressList list;
            const int status = lookUpNow(host, service, 0, list);
            const std::lock_guard lock(lookup->mutex);
            lookup->status = status;
            lookup->found = std::move(list);
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        return nullptr;
    }
    std::unique_lock lock(lookup->mutex);
    if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) {
        failure = RFID_ERR_TIMEOUT;
        return nullptr;
    }
    if (lookup->status != 0) {
        failure = lookup->status == EAI_SYSTEM || lookup->status == EAI_MEMORY ? RFID_ERR_CONNECTION : RFID_ERR_NO_HOST;
        return nullptr;
    }
    return std::move(lookup->found);
}

bool sameEndpoint(const sockaddr_storage &a, const sockaddr_storage &b)
{
    if (a.ss_family != b.ss_family)
        return false;
    if (a.ss_family == AF_INET) {
        const auto &a4 = reinterpret_cast<const sockaddr_in &>(a);
        const auto &b4 = reinterpret_cast<const sockaddr_in &>(b);
        return a4.sin_port == b4.sin_port && a4.sin_addr.s_addr == b4.sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        const auto &a6 = reinterpret_cast<const sockaddr_in6 &>(a);
        const auto &b6 = reinterpret_cast<const sockaddr_in6 &>(b);
        return a6.sin6_port == b6.sin6_port && std::memcmp(&a6.sin6_addr, &b6.sin6_addr, sizeof a6.sin6_addr) == 0;
    }
    return false;
}

// With nothing listening on a port of the local ephemeral range, a connect over loopback can be given
// that same port as its own and meet itself (simultaneous open). Kept, it would hold the port that the
// reader is to listen on, and every request would come back as its own reply.
bool connectedToItself(int fd)
{
    sockaddr_storage own{}, peer{};
    socklen_t ownSize = sizeof own, peerSize = sizeof peer;
    return ::getsockname(fd, reinterpret_cast<sockaddr *>(&own), &ownSize) == 0 &&
           ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerSize) == 0 && sameEndpoint(own, peer);
}

std::unique_ptr<Transport> connectTo(const addrinfo &target, Clock::time_point deadline, int &failure)
{
    failure = RFID_ERR_CONNECTION;
    const int fd = ::socket(target.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    auto transport = std::make_unique<FdTransport>(fd, true);

    if (::connect(fd, target.ai_addr, target.ai_addrlen) != 0) {
        if (errno == ECONNREFUSED)
            failure = RFID_ERR_NO_LISTENER;
        if (errno != EINPROGRESS)
            return nullptr;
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
    if (connectedToItself(fd)) {
        // Reset rather than closed, so that no TIME_WAIT holds the port either.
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

} // namespace

std::unique_ptr<Transport> connectTcp(const char *host, int port, int connectTimeoutMs, int &failure)
{
    failure = RFID_ERR_CONNECTION;
    // Only host texts are looked up: any other text would go out to the name servers as it is.
    if (host == nullptr || !isHostText(host) || port < 1 || port > 65535)
        return nullptr;
    const auto deadline = Clock::now() + std::chrono::milliseconds(connectTimeoutMs);
    const AddressList targets = addressesOf(host, port, deadline, failure);
    std::size_t left = 0;
    for (const addrinfo *target = targets.get(); target != nullptr; target = target->ai_next)
        ++left;
    for (const addrinfo *target = targets.get(); target != nullptr; target = target->ai_next, --left) {
        // Each address gets its share of the time left, so that one that never answers leaves time for the next.
        const auto now = Clock::now();
        auto transport = connectTo(*target, now + (deadline - now) / static_cast<int>(left), failure);
        if (transport)
            return transport;
    }
    return nullptr;
}

} // namespace korvan::reader
