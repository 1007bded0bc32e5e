/*
 * Checks how a major and a minor number become version text in the two styles, one table row for
 * each pair of numbers and style.
 */
#include <gtest/gtest.h>

#include "core/FirmwareVersion.h"

namespace {
struct VersionCase {
    int major;
    int minor;
    FirmwareVersionStyle style;
    const char *text;
};

class FirmwareVersionTable : public testing::TestWithParam<VersionCase> {};

// The window pads the major number and leads with V; korvan-cli prints it bare. Both pad the minor.
TEST_P(FirmwareVersionTable, EachFrontEndsDigits)
{
    const VersionCase &c = GetParam();
    EXPECT_EQ(FirmwareVersionText(c.major, c.minor, c.style), c.text);
}

// Two digits are the least width of a padded number and not its limit: 7 becomes 07 and 0 becomes
// 00, while 255 keeps all three digits.
INSTANTIATE_TEST_SUITE_P(Cases, FirmwareVersionTable,
                         testing::Values(VersionCase{5, 12, FirmwareVersionStyle::Window, "V05.12"},
                                         VersionCase{5, 12, FirmwareVersionStyle::Plain, "5.12"},
                                         VersionCase{3, 7, FirmwareVersionStyle::Window, "V03.07"},
                                         VersionCase{3, 7, FirmwareVersionStyle::Plain, "3.07"},
                                         VersionCase{255, 255, FirmwareVersionStyle::Window, "V255.255"},
                                         VersionCase{255, 0, FirmwareVersionStyle::Plain, "255.00"}));
} // namespace
