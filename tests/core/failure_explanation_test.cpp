// The reason below a failure line, through a session's log: which lines get
// one, in which language, once, and the unsupported call that gets none.
#include <gtest/gtest.h>

#include "core/ReaderSession.h"
#include "core/TagTarget.h"
#include "support/FakeReaderLibrary.h"

namespace {
constexpr MessagePair kReadFailed{"标签读取失败", "Tag read failed"};
constexpr MessagePair kReadSucceeded{"标签读取成功", "Tag read success"};

// Replaces one function of the session's library and calls it through the session, so that the
// session sees the result just as it would see a real reader's.
int readWith(ReaderSession &session, int result)
{
    session.library().GEN2_SecRead = [result](auto...) { return result; };
    unsigned char password[4] = {}, data[8] = {};
    return session.library().GEN2_SecRead(0, 7, 3, password, 0, 2, data, kReaderAddress);
}

// The logged field holds what the first append of the line must leave in the log; the test adds
// the line from the second append itself.
struct ReasonCase {
    const char *name;
    int language;
    int result;
    MessagePair line;
    std::vector<std::string> logged;
};
} // namespace

TEST(FailureExplanation, AFailureLineAfterAFailedCallGetsItsReasonOnce)
{
    // The codes cover each origin a reason can name: the tag (6, 7), the reader (15, 101) or the
    // library itself. A reason is indented by four spaces and, in Chinese, also starts with a
    // label.
    const std::vector<ReasonCase> cases{
        {"tag's answer, English", 1, 6, kReadFailed, {"Tag read failed", "    the tag answered: memory overrun"}},
        {"tag's answer, Chinese", 0, 7, kReadFailed, {"标签读取失败", "    原因: 标签应答: 存储区已锁定"}},
        {"no tag, English", 1, kNoTagAnswered, kReadFailed, {"Tag read failed", "    no tag answered"}},
        {"no tag, Chinese", 0, kNoTagAnswered, kReadFailed, {"标签读取失败", "    原因: 没有标签应答"}},
        {"wrong password, English", 1, 5, kReadFailed, {"Tag read failed", "    the tag did not accept the password"}},
        {"wrong password, Chinese", 0, 5, kReadFailed, {"标签读取失败", "    原因: 标签不接受该密码"}},
        {"reader's status, English",
         1,
         15,
         kReadFailed,
         {"Tag read failed", "    the reader answered: command failed"}},
        {"LLRP status, Chinese", 0, 101, kReadFailed, {"标签读取失败", "    原因: 读写器应答: LLRP M_FieldError"}},
        {"library's own, English",
         1,
         RFID_ERR_REPLY,
         kReadFailed,
         {"Tag read failed", "    malformed reply from the reader"}},
        {"library's own, Chinese", 0, RFID_ERR_REPLY, kReadFailed, {"标签读取失败", "    原因: 读写器的应答格式错误"}},
        {"no failure line", 1, 5, MessagePair{"停止查询!", "Stop query!"}, {"Stop query!"}},
        {"after a success", 1, RFID_OK, kReadFailed, {"Tag read failed"}},
        {"success line", 1, RFID_OK, kReadSucceeded, {"Tag read success"}},
    };
    for (const ReasonCase &c : cases) {
        // A new session for each case, so no pending reason or log line carries over from the one
        // before.
        ReaderSession session(c.language);
        FakeReaderLibrary fake(session);
        readWith(session, c.result);
        session.log().append(c.line);
        session.log().append(c.line); // the reason went with the first line
        std::vector<std::string> expected = c.logged;
        // The second append must add the bare line, since the reason has been used up.
        expected.push_back(c.line.pick(c.language));
        std::vector<std::string> logged;
        for (const QString &line : session.log().lines())
            logged.push_back(line.toStdString());
        EXPECT_EQ(logged, expected) << c.name;
    }
}

// An aimed operation sets the reader's selection back after its call: the failure line explains the
// operation, not that last call.
TEST(FailureExplanation, AnAimedOperationsFailureIsExplainedAfterTheSelectionIsSetBack)
{
    ReaderSession session(1);
    FakeReaderLibrary fake(session);
    // Setting the selection succeeds, so the last library call before the log line returns
    // RFID_OK. Explaining that call would give no reason at all, as in the "after a success" case
    // above.
    session.library().GEN2_SecSelectConfig = [](auto...) { return RFID_OK; };
    const TagTarget target(std::vector<std::uint8_t>{0xE2, 0x00, 0x00, 0x01});
    // The operation's own result 5 has to come back, not that of the selection calls around it.
    EXPECT_EQ(OnTarget(session, target, [&session] { return readWith(session, 5); }), 5);
    session.log().append(kReadFailed);
    EXPECT_EQ(session.log().lines(), (QStringList{"Tag read failed", "    the tag did not accept the password"}));
}

TEST(FailureExplanation, AnUnsupportedSettingSaysSoOnceAndLogsNoFailureLines)
{
    ReaderSession session(1);
    FakeReaderLibrary fake(session);
    session.connection().handles = {0, 7};
    // Three rounds, because one notice has to stand for all of them and the caller's own failure
    // line must not appear.
    for (int query = 0; query < 3; ++query) {
        if (!session.succeeded(readWith(session, RFID_ERR_UNSUPPORTED)))
            session.log().append(MessagePair{"查询工作模式失败!", "Work model query fail!"});
        // The flag holds in every round, also in those that add nothing to the log.
        EXPECT_TRUE(session.lastCallUnsupported());
    }
    EXPECT_EQ(session.log().lines(), QStringList{"This reader does not support this setting"});

    // A failure of another kind is logged as ever, with its reason.
    if (!session.succeeded(readWith(session, RFID_ERR_REPLY)))
        session.log().append(MessagePair{"查询工作模式失败!", "Work model query fail!"});
    // Skips the notice left by the loop above.
    EXPECT_EQ(session.log().lines().mid(1),
              (QStringList{"Work model query fail!", "    malformed reply from the reader"}));
}

TEST(FailureExplanation, ABrokenConnectionIsToldOncePerConnection)
{
    ReaderSession session(1);
    FakeReaderLibrary fake(session);
    int told = 0;
    session.setConnectionLostListener([&told] { ++told; });
    // The listener is called only while the connection counts as connected; the last part of this
    // test shows the other case.
    session.connection().connected = 1;
    // A timeout is a failed call but not a lost connection, so the listener stays silent.
    readWith(session, RFID_ERR_TIMEOUT);
    EXPECT_EQ(told, 0);
    readWith(session, RFID_ERR_CONNECTION);
    // The second failure on the same connection must not be told again.
    readWith(session, RFID_ERR_CONNECTION);
    EXPECT_EQ(told, 1);
    // The replacement always succeeds. Calling it through the session is what makes the next loss
    // count as new.
    session.library().Socket_ConnectSocket = [](int *handle, const char *, int) {
        *handle = 8;
        return 0;
    };
    int handle = 0;
    session.library().Socket_ConnectSocket(&handle, "127.0.0.1", 4001); // a new connection
    readWith(session, RFID_ERR_CONNECTION);
    EXPECT_EQ(told, 2);
    session.connection().connected = 0; // closed meanwhile: nothing to tell
    // Connecting again makes a loss reportable once more, so the silence below is due to the
    // connected flag alone and not to the earlier report.
    session.library().Socket_ConnectSocket(&handle, "127.0.0.1", 4001);
    readWith(session, RFID_ERR_CONNECTION);
    EXPECT_EQ(told, 2);
}
