/*
 * Checks how the language number is read from a file and what it then selects. A missing file, a
 * text without a leading number, a directory, a FIFO and a terminal all have to give 0, and the
 * last two must do so without blocking the caller. MessagePair and CaptionSetFor are then tried
 * with values beyond 0 and 1, which they treat differently.
 */
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "core/Language.h"
#include "support/ScratchDir.h"

namespace {
struct LanguageFileCase {
    const char *content; // nullptr: no file
    int expected;
};

class LanguageFile : public testing::TestWithParam<LanguageFileCase> {};

TEST_P(LanguageFile, ScansOneDecimalInteger)
{
    const ScratchDir scratch;
    const std::string path = scratch.file("Language.dat");
    // Without content no file is created, a different case from the empty file that "" makes.
    if (GetParam().content) {
        std::ofstream(path) << GetParam().content;
    }
    EXPECT_EQ(ReadLanguageFile(path, 0), GetParam().expected);
}

// White space in front is skipped and the number ends at the first character that is no digit, so
// "\t-3xyz" gives -3 and "0\n1" gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, LanguageFile,
                         testing::Values(LanguageFileCase{nullptr, 0}, LanguageFileCase{"1", 1},
                                         LanguageFileCase{" 1\n", 1}, LanguageFileCase{"abc", 0},
                                         LanguageFileCase{"2", 2}, LanguageFileCase{"", 0},
                                         LanguageFileCase{"\t-3xyz", -3}, LanguageFileCase{"0\n1", 0}));

TEST(LanguageFile, DirectoryInsteadOfFileLeavesChinese)
{
    const ScratchDir scratch;
    EXPECT_EQ(ReadLanguageFile(scratch.path().string(), 0), 0);
}

TEST(LanguageFile, OnlyTheFirstFewBytesAreRead)
{
    const ScratchDir scratch;
    const std::string path = scratch.file("Language.dat");
    // Were the whole file read, the spaces would be skipped and the result would be 1.
    std::ofstream(path) << std::string(4096, ' ') << "1";
    EXPECT_EQ(ReadLanguageFile(path, 0), 0);
}

// Reads the file on another thread; a read that blocks is released by writeToRelease and counts as a failure.
void ExpectNoFileWithoutBlocking(const std::string &path, const std::function<void()> &writeToRelease)
{
    auto reading = std::async(std::launch::async, [path] { return ReadLanguageFile(path, 0); });
    if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // A stuck read has to be released, since get() below waits for it and would hang the test.
        writeToRelease();
        ADD_FAILURE() << path << " blocked the read";
    }
    EXPECT_EQ(reading.get(), 0);
}

TEST(LanguageFile, FifoCountsAsNoFile)
{
    const ScratchDir scratch;
    const std::string path = scratch.file("Language.dat");
    // Nobody has the FIFO open for writing, so an ordinary blocking open for reading would wait
    // here.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    ExpectNoFileWithoutBlocking(path, [&] { std::ofstream(path) << "1\n"; });
}

TEST(LanguageFile, DeviceCountsAsNoFile)
{
    // A terminal with nothing typed into it: reading it would wait for a line.
    int master = -1, slave = -1;
    char terminal[64] = {};
    ASSERT_EQ(::openpty(&master, &slave, terminal, nullptr, nullptr), 0);
    const ScratchDir scratch;
    const std::string path = scratch.file("Language.dat");
    std::filesystem::create_symlink(terminal, path);
    // What is written to the master side arrives at the terminal as typed input, and the newline
    // completes the line a blocked read waits for.
    ExpectNoFileWithoutBlocking(path, [&] { (void)!::write(master, "1\n", 2); });
    ::close(master);
    ::close(slave);
}

TEST(MessagePair, PicksChineseOnlyForZero)
{
    const MessagePair pair{"连接成功!", "Connect success!"};
    for (auto [flag, expected] :
         {std::pair{0, "连接成功!"}, {1, "Connect success!"}, {2, "Connect success!"}, {-1, "Connect success!"}}) {
        EXPECT_EQ(pair.pick(flag), expected);
    }
}

// Unlike MessagePair, which gives English for 2, the captions have a third set for it.
TEST(CaptionSet, TemplateCaptionsForOtherValues)
{
    EXPECT_EQ(CaptionSetFor(0), CaptionSet::Chinese);
    EXPECT_EQ(CaptionSetFor(1), CaptionSet::English);
    EXPECT_EQ(CaptionSetFor(2), CaptionSet::Template);
}
} // namespace
