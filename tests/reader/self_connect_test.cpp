// A TCP open over loopback that meets its own socket is no connection. With nothing listening on a port
// of the local ephemeral range, the kernel can pick that same port as the connect's source, and the
// connect then completes with itself (simultaneous open). In a network namespace of its own whose
// ephemeral range is that one port, it happens on every try.
// Needs root for the namespace; skips without.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "reader/RFID_StandardProtocol.h"

namespace {

constexpr int kPort = 40000;

// Moves the calling thread into a new network namespace with loopback up and the ephemeral range
// kPort..kPort; empty when done, else why not.
std::string enterNamespaceWithOnePortRange()
{
    if (::unshare(CLONE_NEWNET) != 0)
        return std::string("cannot make a network namespace: ") + std::strerror(errno);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &loopback) == 0 &&
                    (loopback.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &loopback) == 0);
    if (fd >= 0)
        ::close(fd);
    if (!up)
        return std::string("cannot bring loopback up: ") + std::strerror(errno);
    // Sysctls under net/ are the namespace's own, as the calling thread sees them.
    std::ofstream range("/proc/sys/net/ipv4/ip_local_port_range");
    range << kPort << ' ' << kPort << std::flush;
    if (!range)
        return "cannot set ip_local_port_range to one port";
    return {};
}

// The loopback address of the family (127.0.0.1 or ::1) at kPort.
sockaddr_storage loopbackAt(int family, socklen_t &size)
{
    sockaddr_storage address{};
    if (family == AF_INET6) {
        auto &ipv6 = reinterpret_cast<sockaddr_in6 &>(address);
        ipv6.sin6_family = AF_INET6;
        ipv6.sin6_port = htons(kPort);
        ipv6.sin6_addr = in6addr_loopback;
        size = sizeof ipv6;
    } else {
        auto &ipv4 = reinterpret_cast<sockaddr_in &>(address);
        ipv4.sin_family = AF_INET;
        ipv4.sin_port = htons(kPort);
        ipv4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size = sizeof ipv4;
    }
    return address;
}

// Whether a plain connect to the family's loopback address at kPort ends connected to itself: the fault
// the library must see. Its own address and its peer's are then the very same bytes.
bool plainConnectMeetsItself(int family)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t size = 0;
    const sockaddr_storage address = loopbackAt(family, size);
    sockaddr_storage own{}, peer{};
    socklen_t ownSize = sizeof own, peerSize = sizeof peer;
    const bool itself = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), size) == 0 &&
                        ::getsockname(fd, reinterpret_cast<sockaddr *>(&own), &ownSize) == 0 &&
                        ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerSize) == 0 &&
                        ownSize == peerSize && std::memcmp(&own, &peer, ownSize) == 0;
    // Reset, not closed: a TIME_WAIT would keep the port from the connects that follow.
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
    return itself;
}

} // namespace

TEST(ReaderSelfConnect, AnOpenThatMeetsItsOwnSocketFindsNoListener)
{
    std::string skipped;
    // The namespace is the thread's alone, and goes with it.
    std::thread([&skipped] {
        skipped = enterNamespaceWithOnePortRange();
        if (!skipped.empty())
            return;
        ASSERT_TRUE(plainConnectMeetsItself(AF_INET)) << "the kernel did not connect the socket to itself";
        // The range is the IPv4 sysctl's, and IPv6 connects take their ports from it as well.
        const bool ipv6 = plainConnectMeetsItself(AF_INET6);
        if (!ipv6)
            std::cout << "no IPv6 connect met itself here: the [::1] addresses are not tried\n";

        std::vector<int> opened;
        const std::string port = std::to_string(kPort);
        for (const std::string &address : {"korvan://127.0.0.1:" + port, "llrp://127.0.0.1:" + port,
                                           "korvan://[::1]:" + port, "llrp://[::1]:" + port, "tcp://[::1]:" + port}) {
            if (!ipv6 && address.find("[::1]") != std::string::npos)
                continue;
            int handle = 0;
            EXPECT_EQ(RFID_Open(address.c_str(), &handle), RFID_ERR_NO_LISTENER) << address;
            EXPECT_EQ(handle, 0) << address;
            if (handle != 0)
                opened.push_back(handle);
        }
        // Nothing holds the port (not even a TIME_WAIT): the reader can listen on it.
        for (const int family : {AF_INET, AF_INET6}) {
            if (family == AF_INET6 && !ipv6)
                continue;
            const int listener = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
            socklen_t size = 0;
            const sockaddr_storage address = loopbackAt(family, size);
            EXPECT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&address), size), 0)
                << family << ": " << std::strerror(errno);
            ::close(listener);
        }
        for (const int handle : opened)
            Socket_CloseSocket(handle);
    }).join();
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}
