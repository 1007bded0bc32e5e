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

// Whether a plain connect to 127.0.0.1:kPort ends connected to itself: the fault the library must see.
bool plainConnectMeetsItself()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in own{}, peer{};
    socklen_t ownSize = sizeof own, peerSize = sizeof peer;
    const bool itself = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
                        ::getsockname(fd, reinterpret_cast<sockaddr *>(&own), &ownSize) == 0 &&
                        ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerSize) == 0 &&
                        own.sin_port == peer.sin_port && own.sin_addr.s_addr == peer.sin_addr.s_addr;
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
        ASSERT_TRUE(plainConnectMeetsItself()) << "the kernel did not connect the socket to itself";

        std::vector<int> opened;
        for (const char *scheme : {"korvan", "llrp"}) {
            const std::string address = std::string(scheme) + "://127.0.0.1:" + std::to_string(kPort);
            int handle = 0;
            EXPECT_EQ(RFID_Open(address.c_str(), &handle), RFID_ERR_NO_LISTENER) << address;
            EXPECT_EQ(handle, 0) << address;
            if (handle != 0)
                opened.push_back(handle);
        }
        // Nothing holds the port (not even a TIME_WAIT): the reader can listen on it.
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(kPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0)
            << std::strerror(errno);
        ::close(listener);
        for (const int handle : opened)
            Socket_CloseSocket(handle);
    }).join();
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}
