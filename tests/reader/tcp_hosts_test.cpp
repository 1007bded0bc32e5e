// RFID_Open and Socket_ConnectSocket reach a reader over IPv6 and by host name, and say when a name
// has no address. Loopback only: ::1, 127.0.0.1 and "localhost" from the hosts file; the failed lookup
// runs in a network namespace of its own, where nothing leaves the machine (needs root; skips without).
#include <gtest/gtest.h>

#include <sched.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "ScriptedReader.h"
#include "reader/RFID_StandardProtocol.h"

using namespace korvan::wire;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Answers the version query with 5.12, as a reader of our own protocol does.
ScriptedReader::Responder versionAnswer()
{
    return [](const FrameView &request) {
        return static_cast<Command>(request.header.command) == Command::GetLocatorVersion
                   ? ScriptedReader::reply(request, {0, 5, 12})
                   : Bytes{};
    };
}

} // namespace

TEST(TcpHosts, AnAddressByIpv6OrNameReachesTheReader)
{
    RFID_SetTimeouts(0, 5000); // generous: replies under ASan on a loaded machine
    ScriptedReader ipv6(versionAnswer(), AF_INET6);
    ScriptedReader ipv4(versionAnswer(), AF_INET);
    const std::string v6 = std::to_string(ipv6.port()), v4 = std::to_string(ipv4.port());
    for (const std::string &address :
         {"korvan://[::1]:" + v6, "tcp://[::1]:" + v6, "korvan://localhost:" + v4, "tcp://localhost:" + v4}) {
        SCOPED_TRACE(address);
        int handle = 0;
        ASSERT_EQ(RFID_Open(address.c_str(), &handle), RFID_OK);
        unsigned char major = 0, minor = 0;
        EXPECT_EQ(Config_GetLocatorVersion(0, handle, &major, &minor, RFID_ANY_READER), RFID_OK);
        EXPECT_EQ(major * 100 + minor, 512);
        EXPECT_EQ(RFID_Close(handle), RFID_OK);
    }
    int handle = 0;
    ASSERT_EQ(Socket_ConnectSocket(&handle, "::1", ipv6.port()), RFID_OK) << "an IPv6 address without brackets";
    EXPECT_EQ(Socket_CloseSocket(handle), RFID_OK);
    RFID_SetTimeouts(0, 0);
}

TEST(TcpHosts, OpensThatCannotConnectSayWhy)
{
    int freePort = 0;
    const int listener = listenOnLoopback(freePort, AF_INET6);
    ASSERT_GE(listener, 0);
    ::close(listener); // nothing listens there now
    int handle = 0;
    EXPECT_EQ(RFID_Open(("korvan://[::1]:" + std::to_string(freePort)).c_str(), &handle), RFID_ERR_NO_LISTENER);
    EXPECT_NE(Socket_ConnectSocket(&handle, "not a host", 4001), RFID_OK) << "refused without a lookup";
    EXPECT_EQ(handle, 0);

    std::string skipped;
    // A name that has no address, looked up where nothing can leave: the namespace is this thread's alone
    // (and the lookup's thread, which it starts).
    std::thread([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            skipped = std::string("cannot make a network namespace: ") + std::strerror(errno);
            return;
        }
        int opened = 0;
        EXPECT_EQ(RFID_Open("korvan://no-such-reader.invalid:4001", &opened), RFID_ERR_NO_HOST);
        EXPECT_EQ(opened, 0);
        EXPECT_STREQ(RFID_ResultText(RFID_ERR_NO_HOST), "host not found");
    }).join();
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}
