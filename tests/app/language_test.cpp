/*
 * Checks how the language value is read from a file and how it selects messages and captions. The
 * file cases expect the leading integer, ignoring blanks before it and text after it, and 0 when
 * there is none. Messages know only zero and non-zero, while captions have a third set, tested
 * with 2.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/Language.h"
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
    if (GetParam().content) {
        // The temporary stream closes at the end of this statement, so the content is in the file
        // before it is read.
        std::ofstream(path) << GetParam().content;
    }
    EXPECT_EQ(ReadLanguageFile(path, 0), GetParam().expected);
}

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

TEST(MessagePair, PicksChineseOnlyForZero)
{
    const MessagePair pair{"连接成功!", "Connect success!"};
    for (auto [flag, expected] : {std::pair{0, "连接成功!"}, {1, "Connect success!"}, {2, "Connect success!"}, {-1, "Connect success!"}}) {
        LanguageFlag = flag;
        EXPECT_EQ(pair.pick(), expected);
    }
    // The flag is global, so it goes back to 0 for later tests.
    LanguageFlag = 0;
}

TEST(CaptionSet, TemplateCaptionsForOtherValues)
{
    EXPECT_EQ(CaptionSetFor(0), CaptionSet::Chinese);
    EXPECT_EQ(CaptionSetFor(1), CaptionSet::English);
    EXPECT_EQ(CaptionSetFor(2), CaptionSet::Template);
}
} // namespace
