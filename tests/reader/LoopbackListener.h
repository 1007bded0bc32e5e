#pragma once
// A listening TCP socket on a free loopback port, for the scripted reader of
// the tests and the counting relay of the benchmark.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

// Returns the listening socket on 127.0.0.1 (AF_INET) or ::1 (AF_INET6) and sets `port`; -1 on failure.
inline int listenOnLoopback(int &port, int family = AF_INET)
{
    const int listener = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address{};
    socklen_t size = 0;
    if (family == AF_INET6) {
        auto &ipv6 = reinterpret_cast<sockaddr_in6 &>(address);
        ipv6.sin6_family = AF_INET6;
        ipv6.sin6_addr = in6addr_loopback;
        size = sizeof ipv6;
    } else {
        auto &ipv4 = reinterpret_cast<sockaddr_in &>(address);
        ipv4.sin_family = AF_INET;
        ipv4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size = sizeof ipv4;
    }
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
        ::listen(listener, 4) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return -1;
    port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6 &>(address).sin6_port
                                    : reinterpret_cast<sockaddr_in &>(address).sin_port);
    return listener;
}
