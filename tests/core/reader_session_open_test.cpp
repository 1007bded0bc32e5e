// ReaderSession::open and close, the one way every front end connects: the address goes to RFID_Open as
// written, the handle lands in the slot of its kind, and the session's connection state and
// responsiveness start afresh; close undoes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ReaderSession.h"
#include "support/FakeReaderLibrary.h"

namespace {

// A library that opens every address with the next handle and closes what it opened, recording both.
struct OpeningLibrary {
    // The entries capture this, so the object must stay where it was built: a copy would leave
    // them recording into the original.
    explicit OpeningLibrary(ReaderSession &session) : fake(session)
    {
        fake.entries().RFID_Open = [this](const char *address, int *handle) {
            opened.push_back(address);
            *handle = nextHandle++;
            // The handle has been written even when openResult is a failure, so a failing open
            // also shows that the session does not keep such a handle.
            return openResult;
        };
        fake.entries().RFID_Close = [this](int handle) {
            closed.push_back(handle);
            return closeResult;
        };
        // The fixed time-out gives the tests a call that makes the reader count as silent.
        fake.entries().Config_GetLocatorVersion = [](int, int, unsigned char *, unsigned char *, int) {
            return RFID_ERR_TIMEOUT;
        };
    }
    FakeReaderLibrary fake;
    std::vector<std::string> opened;
    std::vector<int> closed;
    // Not 0, which marks an empty slot; the first open gets 7 and the second 8, so tests can tell
    // which connection was closed.
    int nextHandle = 7;
    int openResult = RFID_OK;
    int closeResult = RFID_OK;
};

// Goes through session.library() and not the fake directly, so that the session sees the time-out.
// The two version bytes are not filled in.
void timeOut(ReaderSession &session)
{
    unsigned char major = 0, minor = 0;
    session.library().Config_GetLocatorVersion(0, 1, &major, &minor, kReaderAddress);
}

} // namespace

TEST(ReaderSessionOpen, TheHandleGoesToTheSlotOfItsKindAndCloseUndoesIt)
{
    const struct {
        const char *address;
        bool serial;
    } cases[] = {
        {"korvan://10.0.0.5", false},
        {"llrp://[::1]:5084", false},
        {"tcp://reader.local:4001", false},
        {"serial:///dev/ttyUSB0?baud=9600", true},
    };
    // A new session and library per address, so each case expects handle 7 again.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        ReaderSession session;
        OpeningLibrary library(session);
        timeOut(session); // the last connection's reader stopped answering
        // Makes sure the silence took hold; without it the responding() check after the open could
        // pass with nothing having been reset.
        ASSERT_FALSE(session.responsiveness().responding());
        session.connection().resetPending = 1; // a reset asked for on the last connection

        ASSERT_EQ(session.open(c.address), RFID_OK);
        EXPECT_EQ(library.opened, std::vector<std::string>{c.address});
        // A reference, so the checks after close() read the new state through it as well.
        const ReaderConnection &connection = session.connection();
        EXPECT_EQ(connection.connected, 1);
        EXPECT_EQ(connection.resetPending, 0);
        EXPECT_TRUE(session.responsiveness().responding());
        EXPECT_EQ(connection.handles.serial, c.serial ? 7 : 0);
        EXPECT_EQ(connection.handles.socket, c.serial ? 0 : 7);
        // The handle is kept in two places, handles and the separate serialHandle and
        // socketHandle, and both must agree.
        EXPECT_EQ(connection.serialHandle, connection.handles.serial);
        EXPECT_EQ(connection.socketHandle, connection.handles.socket);

        // Silent once more, so that the later responding() check proves that close itself starts
        // responsiveness afresh.
        timeOut(session);
        ASSERT_EQ(session.close(), RFID_OK);
        EXPECT_EQ(library.closed, std::vector<int>{7});
        EXPECT_EQ(connection.connected, 0);
        // The slots hold 0 or 7 here, so a sum of 0 means both are empty.
        EXPECT_EQ(connection.handles.serial + connection.handles.socket, 0);
        EXPECT_EQ(connection.serialHandle + connection.socketHandle, 0);
        EXPECT_TRUE(session.responsiveness().responding());
        EXPECT_EQ(session.close(), RFID_ERR_HANDLE) << "nothing open any more";
        EXPECT_EQ(library.closed.size(), 1u);
    }
}

TEST(ReaderSessionOpen, OpensThatFailLeaveTheSessionUnconnected)
{
    ReaderSession session;
    OpeningLibrary library(session);
    // The colon promises a port that does not follow, so the address is refused before RFID_Open.
    EXPECT_EQ(session.open("korvan://10.0.0.5:"), RFID_ERR_ARGUMENT);
    EXPECT_TRUE(library.opened.empty()) << "no address: the library is not asked";

    library.openResult = RFID_ERR_NO_LISTENER;
    EXPECT_EQ(session.open("korvan://10.0.0.5"), RFID_ERR_NO_LISTENER);
    EXPECT_EQ(session.connection().connected, 0);
    EXPECT_EQ(session.handles().socket, 0);
    // After a failed open there is nothing to close, so close answers RFID_ERR_HANDLE itself and
    // RFID_Close is not reached.
    EXPECT_EQ(session.close(), RFID_ERR_HANDLE);
    EXPECT_TRUE(library.closed.empty());
}

TEST(ReaderSessionOpen, AnOpenClosesTheConnectionBeforeIt)
{
    ReaderSession session;
    OpeningLibrary library(session);
    ASSERT_EQ(session.open("serial:///dev/ttyUSB0"), RFID_OK);
    ASSERT_EQ(session.open("llrp://10.0.0.7"), RFID_OK);
    // The serial connection had handle 7. The second open closes it and clears its slot, although
    // its own handle 8 goes to the socket slot.
    EXPECT_EQ(library.closed, std::vector<int>{7});
    EXPECT_EQ(session.handles().serial, 0);
    EXPECT_EQ(session.handles().socket, 8);
}

TEST(ReaderSessionOpen, ACloseTheLibraryRefusesKeepsTheConnection)
{
    const struct {
        int closeResult;
        bool kept;
    } cases[] = {
        {1, true},                // refused for a reason of its own
        {RFID_ERR_HANDLE, false}, // the library holds no such connection: nothing to keep
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.closeResult);
        ReaderSession session;
        OpeningLibrary library(session);
        ASSERT_EQ(session.open("korvan://10.0.0.5"), RFID_OK);
        // Set only after the open, so the refusal can meet nothing but the close() below.
        library.closeResult = c.closeResult;
        EXPECT_EQ(session.close(), c.closeResult);
        EXPECT_EQ(session.connection().connected, c.kept ? 1 : 0);
        EXPECT_EQ(session.handles().socket, c.kept ? 7 : 0);
    }
}
