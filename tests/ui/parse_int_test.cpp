/*
 * Checks ParseDecimalInt against texts it must accept and texts it must refuse, with both ends of
 * the 32-bit range among them.
 */
#include <gtest/gtest.h>

#include "ui/BoundValues.h"

TEST(ParseDecimalInt, AcceptsSignedDigitsWithBlanksOrTabsAround)
{
    // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit an
    // int.
    const std::pair<const char *, int> accepted[] = {{"100", 100},
                                                     {" 7\t", 7},
                                                     {"-5", -5},
                                                     {"+12", 12},
                                                     {"2147483647", 2147483647},
                                                     {"-2147483648", -2147483647 - 1}};
    for (auto [text, expected] : accepted) {
        int value = 0;
        EXPECT_TRUE(ParseDecimalInt(QString::fromUtf8(text), value)) << text;
        EXPECT_EQ(value, expected) << text;
    }
    for (const char *text : {"", " ", "abc", "12a", "1 2", "-", "+", "2147483648", "99999999999", "1.5", "\n5"}) {
        // Starts at 42 to show that a refused text leaves the caller's value untouched.
        int value = 42;
        EXPECT_FALSE(ParseDecimalInt(QString::fromUtf8(text), value)) << text;
        EXPECT_EQ(value, 42) << text;
    }
}
