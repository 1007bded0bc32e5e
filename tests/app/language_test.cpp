#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/Language.h"

namespace {
struct LanguageFileCase {
    const char *content; // nullptr: no file
    int expected;
};

class LanguageFile : public testing::TestWithParam<LanguageFileCase> {};

TEST_P(LanguageFile, ScansOneDecimalInteger)
{
    const auto path = std::filesystem::temp_directory_path() / "korvan_language_test.dat";
    std::filesystem::remove(path);
    if (GetParam().content) {
        std::ofstream(path) << GetParam().content;
    }
    EXPECT_EQ(ReadLanguageFile(path.string(), 0), GetParam().expected);
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Cases, LanguageFile,
                         testing::Values(LanguageFileCase{nullptr, 0}, LanguageFileCase{"1", 1},
                                         LanguageFileCase{" 1\n", 1}, LanguageFileCase{"abc", 0},
                                         LanguageFileCase{"2", 2}, LanguageFileCase{"", 0},
                                         LanguageFileCase{"\t-3xyz", -3}, LanguageFileCase{"0\n1", 0}));

TEST(LanguageFile, DirectoryInsteadOfFileLeavesChinese)
{
    EXPECT_EQ(ReadLanguageFile(std::filesystem::temp_directory_path().string(), 0), 0);
}

TEST(MessagePair, PicksChineseOnlyForZero)
{
    const MessagePair pair{"连接成功!", "Connect success!"};
    for (auto [flag, expected] : {std::pair{0, "连接成功!"}, {1, "Connect success!"}, {2, "Connect success!"}, {-1, "Connect success!"}}) {
        LanguageFlag = flag;
        EXPECT_EQ(pair.pick(), expected);
    }
    LanguageFlag = 0;
}

TEST(CaptionSet, TemplateCaptionsForOtherValues)
{
    EXPECT_EQ(CaptionSetFor(0), CaptionSet::Chinese);
    EXPECT_EQ(CaptionSetFor(1), CaptionSet::English);
    EXPECT_EQ(CaptionSetFor(2), CaptionSet::Template);
}
} // namespace
