#pragma once
// A listening TCP socket on a free loopback port, for the scripted reader of
// the tests and the counting relay of the benchmark.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

// Returns the listening socket and sets `port`; -1 on failure.
inline int listenOnLoopback(int &port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
        ::listen(listener, 4) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return -1;
    port = ntohs(address.sin_port);
    return listener;
}
