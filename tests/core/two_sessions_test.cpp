// Two readers served from one process: each session keeps its own log, its
// own not-answering state and its own "does not support" notice.
#include <gtest/gtest.h>

#include "core/ReaderSession.h"
#include "support/ProgramLink.h"
#include "support/SimProcess.h"

namespace {
// Sends one real request over whichever link the session's handles name. The version bytes are
// dropped, since the tests need only the result code and its effect on the session.
int queryVersion(ReaderSession &session)
{
    unsigned char major = 0, minor = 0;
    const ReaderHandles h = session.handles();
    return session.library().Config_GetLocatorVersion(h.serial, h.socket, &major, &minor, kReaderAddress);
}
} // namespace

TEST(TwoSessions, EachKeepsItsOwnLogStateAndNotice)
{
    SimProcess answering;
    SimProcess slow({"--delay-ms", "2500"}); // later than the reply time-out
    ASSERT_TRUE(answering.ready()) << answering.output();
    ASSERT_TRUE(slow.ready()) << slow.output();

    // The constructor argument selects the language of the log: 0 gives the Chinese notice checked
    // below, 1 the English one.
    ReaderSession chinese(0);
    ReaderSession english(1);
    ProgramLink link(chinese, answering);
    ASSERT_TRUE(link.openWithin());
    int handle = 0;
    ASSERT_EQ(english.library().Socket_ConnectSocket(&handle, "127.0.0.1", slow.tcpPort()), RFID_OK);
    // This socket was opened directly through the library and not by a ProgramLink, so the
    // session's connection fields are filled in by hand. The serial handle stays 0 because only
    // the socket is used.
    english.connection().socketHandle = handle;
    english.connection().handles = {0, handle};
    english.connection().connected = 1;

    // The slow reader is asked first, so the success that follows shows that its time-out did not
    // carry over to the other session.
    EXPECT_EQ(queryVersion(english), RFID_ERR_TIMEOUT);
    EXPECT_EQ(queryVersion(chinese), RFID_OK);
    EXPECT_FALSE(english.responsiveness().responding());
    EXPECT_TRUE(chinese.responsiveness().responding());
    EXPECT_EQ(english.log().lines(), QStringList{"Reader not responding!"});
    EXPECT_TRUE(chinese.log().lines().isEmpty());

    EXPECT_FALSE(english.succeeded(RFID_ERR_UNSUPPORTED));
    // Placed between the two English calls, so a notice flag shared by both sessions would show up
    // as a missing line in one of the logs.
    EXPECT_FALSE(chinese.succeeded(RFID_ERR_UNSUPPORTED));
    EXPECT_FALSE(english.succeeded(RFID_ERR_UNSUPPORTED)); // told once per connection
    EXPECT_EQ(english.log().lines(),
              (QStringList{"Reader not responding!", "This reader does not support this setting"}));
    EXPECT_EQ(chinese.log().lines(), QStringList{"此读写器不支持该设置"});

    // The test opened this handle itself, so it also closes it.
    EXPECT_EQ(english.library().Socket_CloseSocket(handle), RFID_OK);
}
