/*
 * Runs single-tag reads, writes, locks and kills against library entries that note what they were
 * given. The first reader keeps the last call as a line of text, to check the arguments sent and
 * the outcome reported. The second keeps the order of calls, to check that a chosen tag is
 * selected before an operation and released after it. Each table row gives the fields, the result
 * the library answers with and what must follow from them. An input that is refused shows as no
 * call at all.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/HexText.h"
#include "gen2/SingleTagOperation.h"
#include "support/FakeReaderLibrary.h"

namespace {
// Records each single-tag call with its arguments as one line; a read fills its buffer with 0xA0, 0xA1, …
struct SingleTagReader {
    // The entries capture this and so tie the object to its place; it is built once in each test
    // and not copied.
    explicit SingleTagReader(int result) : result(result)
    {
        ReaderLibrary &lib = fake.entries();
        lib.GEN2_SecRead = [this](int, int, int bank, const unsigned char *pwd, int start, int words,
                                  unsigned char *data, int address) {
            // Fills the whole buffer whatever the word count or result, so the code under test has
            // to cut the data to the words asked for and drop it after a failure.
            for (int i = 0; i < RFID_SINGLE_TAG_BUFFER; ++i)
                data[i] = static_cast<unsigned char>(0xA0 + i);
            return call("read", {bank, start, words, address}, pwd);
        };
        lib.GEN2_SecWrite = [this](int, int, int bank, const unsigned char *pwd, int start, int words,
                                   const unsigned char *data, int address) {
            // A word is two bytes. The data is kept apart from the line in sent, since most cases
            // look at the arguments alone.
            written = BytesToHex(data, 2 * words);
            return call("write", {bank, start, words, address}, pwd);
        };
        lib.GEN2_SecLock = [this](int, int, int area, const unsigned char *pwd, int level, int address) {
            return call("lock", {area, level, address}, pwd);
        };
        lib.GEN2_KillTag = [this](int, int, const unsigned char *pwd, int address) {
            return call("kill", {address}, pwd);
        };
    }

    // Builds lines such as "read 3 2 4 255 1234ABCD": the name, the numbers in the order given,
    // then the four password bytes in hex.
    int call(const std::string &name, std::initializer_list<int> numbers, const unsigned char *password)
    {
        std::string line = name;
        for (int n : numbers)
            line += " " + std::to_string(n);
        // Overwrites the line of an earlier call, so sent holds the latest one and stays empty if
        // nothing was sent.
        sent = line + " " + BytesToHex(password, 4);
        return result;
    }

    // Declared ahead of the fake, which is built on it.
    ReaderSession session{1};
    FakeReaderLibrary fake{session};
    int result;
    std::string sent;
    std::string written;
};

struct OperationCase {
    const char *name;
    SingleTagOperation operation;
    SingleTagFields fields;
    int result;
    std::string sent; // the call with its arguments and password bytes, empty for none
    std::string log;  // English line, empty for none
    // A dash means the outcome has no data at all. An empty string is a different outcome: the
    // data is there and clears what was shown before.
    std::string dataRead = "-";
    std::string messageBox = {};
};

class SingleTag : public testing::TestWithParam<OperationCase> {};

TEST_P(SingleTag, SendsTheFieldsAndReportsTheOutcome)
{
    const OperationCase &c = GetParam();
    SingleTagReader reader(c.result);
    // No target is passed, so no select call belongs to these operations.
    const SingleTagOutcome outcome = RunSingleTagOperation(reader.session, c.operation, c.fields);
    EXPECT_EQ(reader.sent, c.sent);
    EXPECT_EQ(outcome.log ? outcome.log->pick(1) : "", c.log);
    EXPECT_EQ(outcome.dataRead.value_or("-"), c.dataRead);
    EXPECT_EQ(outcome.messageBox, c.messageBox);
}

// The last two fields, lock area and level, are -1 because reads and writes do not use them.
SingleTagFields Access(int bank, int start, int words, const char *password, const char *data = "")
{
    return {bank, start, words, password, data, -1, -1};
}

// The bank, start and word count are -1 as they play no part in a lock or kill. Area and level are
// -1 too unless a case chooses them, which is how an unselected list arrives.
SingleTagFields LockOrKill(const char *password, int area = -1, int level = -1)
{
    return {-1, -1, -1, password, "", area, level};
}

const std::string kLengthMessage = "the data input is incorrect length,please check and try again";

// Write data must have exactly four digits for each word: two words need eight, so seven or nine
// bring up the message and send nothing, and so does a missing word count. Zero words with empty
// data do match and are sent. A read or lock, in contrast, passes -1 on to the library for lists
// without a choice. The 255 in each line is the reader address.
INSTANTIATE_TEST_SUITE_P(
    Cases, SingleTag,
    testing::Values(OperationCase{"ReadFourWords", SingleTagOperation::Read, Access(3, 2, 4, "1234ABCD"), 0,
                                  "read 3 2 4 255 1234ABCD", "Tag read success", "A0A1A2A3A4A5A6A7"},
                    OperationCase{"ReadZeroWordsGivesEmptyData", SingleTagOperation::Read, Access(1, 0, 0, "00000000"),
                                  0, "read 1 0 0 255 00000000", "Tag read success", ""},
                    OperationCase{"FailedReadClearsTheData", SingleTagOperation::Read, Access(1, 2, 2, "00000000"), 5,
                                  "read 1 2 2 255 00000000", "Tag read failed", ""},
                    OperationCase{"UnselectedListsPassMinusOne", SingleTagOperation::Read,
                                  Access(-1, -1, -1, "00000000"), 0, "read -1 -1 -1 255 00000000", "Tag read success",
                                  ""},
                    OperationCase{"NonHexPasswordCharactersGiveF", SingleTagOperation::Kill, LockOrKill("1234ABCG"), 0,
                                  "kill 255 1234ABCF", "Tag kill success"},
                    OperationCase{"WriteTwoWords", SingleTagOperation::Write, Access(3, 1, 2, "11223344", "12AB34cd"),
                                  0, "write 3 1 2 255 11223344", "Tag write success"},
                    OperationCase{"FailedWrite", SingleTagOperation::Write, Access(3, 1, 1, "11223344", "ABCD"), 1,
                                  "write 3 1 1 255 11223344", "Tag write failed"},
                    OperationCase{"WriteZeroWordsWithEmptyData", SingleTagOperation::Write,
                                  Access(1, 0, 0, "00000000", ""), 0, "write 1 0 0 255 00000000", "Tag write success"},
                    OperationCase{"WriteDataOneCharacterShort", SingleTagOperation::Write,
                                  Access(3, 0, 2, "00000000", "1234ABC"), 0, "", "", "-", kLengthMessage},
                    OperationCase{"WriteDataOneCharacterLong", SingleTagOperation::Write,
                                  Access(3, 0, 2, "00000000", "1234ABCD1"), 0, "", "", "-", kLengthMessage},
                    OperationCase{"WriteWithoutWordCount", SingleTagOperation::Write, Access(3, 0, -1, "00000000", ""),
                                  0, "", "", "-", kLengthMessage},
                    OperationCase{"LockEpcForever", SingleTagOperation::Lock, LockOrKill("01020304", 2, 3), 0,
                                  "lock 2 3 255 01020304", "Tag lock success"},
                    OperationCase{"LockWithoutChoices", SingleTagOperation::Lock, LockOrKill("01020304"), 1,
                                  "lock -1 -1 255 01020304", "Tag lock failed"},
                    OperationCase{"KillFailed", SingleTagOperation::Kill, LockOrKill("DEADBEEF"), 1,
                                  "kill 255 DEADBEEF", "Tag kill failed"}),
    [](const testing::TestParamInfo<OperationCase> &info) { return info.param.name; });

TEST(SingleTagWrite, SendsTheDataBytes)
{
    SingleTagReader reader(0);
    RunSingleTagOperation(reader.session, SingleTagOperation::Write, Access(3, 1, 2, "00000000", "12AB34cd"));
    // Lower-case digits are accepted; the hex text made from the bytes sent is in upper case.
    EXPECT_EQ(reader.written, "12AB34CD");
}

// Three digits for two words are enough to bring up the length message without a call. Language 0
// gives Chinese, and the kill line is in English for language 2.
TEST(SingleTagMessages, FollowTheLanguage)
{
    SingleTagReader reader(0);
    reader.session.setLanguage(0);
    EXPECT_EQ(
        RunSingleTagOperation(reader.session, SingleTagOperation::Write, Access(3, 0, 2, "00000000", "123")).messageBox,
        "写入标签的数据与写入的长度不匹配!请检查后重试");
    EXPECT_EQ(reader.session.text(*RunSingleTagOperation(reader.session, SingleTagOperation::Lock, LockOrKill("00000000")).log),
              "标签锁定成功");
    reader.session.setLanguage(2);
    EXPECT_EQ(reader.session.text(*RunSingleTagOperation(reader.session, SingleTagOperation::Kill, LockOrKill("00000000")).log),
              "Tag kill success");
}

// A read from the start of the TID bank names the chip (from GS1's list, or its numbers).
TEST(SingleTagTid, ReadOfTheTidBankLogsTheChip)
{
    // The model number is in the second word, so at least two words from word 0 are needed. In
    // E23FF123 the digits after E2 are 3FF, whose low nine bits are the 1FF shown as MDID, and the
    // last three digits are the TMN 123. These numbers are printed when the list has no name for
    // the chip.
    const struct {
        SingleTagFields fields;
        const char *dataRead;
        int language;
        std::optional<std::string> line;
    } cases[] = {
        {Access(2, 0, 4, "00000000"), "E2801160200074CF", 1, "Chip: Impinj Monza R6"},
        {Access(2, 0, 2, "00000000"), "E2801160", 0, "芯片: Impinj Monza R6"},
        {Access(2, 0, 2, "00000000"), "E23FF123", 1, "Chip: MDID 0x1FF TMN 0x123"},
        {Access(2, 0, 1, "00000000"), "E280", 1, std::nullopt},     // one word: no model number
        {Access(2, 2, 2, "00000000"), "E2801160", 1, std::nullopt}, // not from the bank's start
        {Access(3, 0, 2, "00000000"), "E2801160", 1, std::nullopt}, // user bank
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChipLogLine(c.fields, c.dataRead, c.language), c.line) << c.dataRead << " bank " << c.fields.bank;
}

} // namespace

namespace {
// Records every single-tag and select call in order; the operation answers `result`, the select `selectResult`.
struct AimedReader {
    // Both results are captured by value, so they are fixed when the reader is built.
    AimedReader(int result, int selectResult)
    {
        ReaderLibrary &lib = fake.entries();
        // Turning a selection on is noted with its bank, start word and mask, and turning it off
        // as "select any". Both answer with the same result, so a failing select fails either way.
        lib.GEN2_SecSelectConfig = [this, selectResult](int, int, int enable, int bank, int start, int words,
                                                        const unsigned char *mask, int) {
            calls.push_back(enable ? "select " + std::to_string(bank) + " " + std::to_string(start) + " " +
                                         BytesToHex(mask, 2 * words)
                                   : "select any");
            return selectResult;
        };
        // The arguments are ignored here, because these cases are about the order of calls.
        lib.GEN2_SecRead = [this, result](int, int, int, const unsigned char *, int, int, unsigned char *, int) {
            calls.push_back("read");
            return result;
        };
        lib.GEN2_KillTag = [this, result](int, int, const unsigned char *, int) {
            calls.push_back("kill");
            return result;
        };
    }
    ReaderSession session{1};
    FakeReaderLibrary fake{session};
    std::vector<std::string> calls;
};

struct AimedCase {
    const char *name;
    SingleTagOperation operation;
    std::string targetHex; // empty: any tag
    int result, selectResult;
    std::vector<std::string> calls;
    std::string log, targetLine;
};

class AimedOperation : public testing::TestWithParam<AimedCase> {};

TEST_P(AimedOperation, SelectsTheTargetForTheOperationAlone)
{
    const AimedCase &c = GetParam();
    AimedReader reader(c.result, c.selectResult);
    TagTarget target;
    // With an empty text the target keeps its default, which stands for any tag.
    if (!c.targetHex.empty())
        target = StrictHexBytes(c.targetHex);
    const SingleTagOutcome outcome =
        RunSingleTagOperation(reader.session, c.operation, Access(1, 2, 1, "00000000"), target);
    // Comparing the whole list checks the order as well: select, operate, then back to any tag.
    // Without the last step later operations would still be aimed at this tag.
    EXPECT_EQ(reader.calls, c.calls);
    EXPECT_EQ(outcome.log ? outcome.log->pick(1) : "", c.log);
    // This extra line comes on top of the usual failure line and is empty in most cases.
    EXPECT_EQ(outcome.targetLine.value_or(""), c.targetLine);
}

// Each word is four hex digits, so this is 68 characters, of which the expected mask keeps the
// first 64.
const std::string kLongEpc(17 * 4, 'A'); // 17 words: the reader selects by the first 16

// Result 4 is reported as an absent target, but just when one was chosen: the same result with any
// tag gives the plain failure line, as does result 3 with a target. After a failed operation the
// selection is still lifted. If the select itself fails, the kill is not sent, since it could
// otherwise reach a different tag, and nothing is left to lift.
INSTANTIATE_TEST_SUITE_P(
    Cases, AimedOperation,
    testing::Values(
        AimedCase{"ReadOfTheTarget", SingleTagOperation::Read, "E2003412ABCD", 0, 0,
                  {"select 1 2 E2003412ABCD", "read", "select any"}, "Tag read success", ""},
        AimedCase{"TargetAbsent", SingleTagOperation::Kill, "E2003412ABCD", 4, 0,
                  {"select 1 2 E2003412ABCD", "kill", "select any"}, "Tag kill failed",
                  "The target tag E2003412ABCD did not answer"},
        AimedCase{"OtherFailureIsNoAbsence", SingleTagOperation::Read, "E200", 3, 0,
                  {"select 1 2 E200", "read", "select any"}, "Tag read failed", ""},
        AimedCase{"SelectFailedSendsNothingElse", SingleTagOperation::Kill, "E200", 0, RFID_ERR_TIMEOUT,
                  {"select 1 2 E200"}, "Tag kill failed", ""},
        AimedCase{"AnyTagSelectsNothing", SingleTagOperation::Read, "", 4, 0, {"read"}, "Tag read failed", ""},
        AimedCase{"LongEpcSelectedByItsBeginning", SingleTagOperation::Read, kLongEpc, 0, 0,
                  {"select 1 2 " + kLongEpc.substr(0, 64), "read", "select any"}, "Tag read success", ""}),
    [](const testing::TestParamInfo<AimedCase> &info) { return info.param.name; });
} // namespace
