/*
 * Checks which paths EnumerateSerialPorts returns and how NaturalLess orders names. The fixture
 * builds scratch directories in place of /dev and the link directory and opens a pseudo-terminal
 * for links to point at. Its tests plant files and symlinks there, then compare the whole returned
 * list, so a missing entry, an extra one or a wrong order all fail. The ordering is also tested by
 * itself on pairs of names, compared both ways round.
 */
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/SerialPorts.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {
// A private fake /dev and link directory, and a pseudo-terminal to link to, like the virtual reader's.
class PortDirectories : public testing::Test {
protected:
    void SetUp() override
    {
        // An ofstream into a missing directory fails silently, so both directories must exist
        // before a test plants entries.
        fs::create_directories(dev());
        fs::create_directories(links());
        char name[64] = {};
        // openpty writes the slave's path into name. If it fails, the ASSERT ends SetUp and the
        // test body does not run.
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        terminal = name;
    }
    void TearDown() override
    {
        ::close(master);
        ::close(slave);
    }

    fs::path dev() const { return scratch.path() / "dev"; }
    fs::path links() const { return scratch.path() / "links"; }
    std::vector<std::string> ports() const { return EnumerateSerialPorts({dev().string(), {links().string()}}); }

    ScratchDir scratch;
    std::string terminal;
    int master = -1, slave = -1;
};

TEST_F(PortDirectories, ListsAdaptersAndPseudoTerminalLinksInNaturalOrder)
{
    for (const char *name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "tty1", "null", "ttyS0"})
        std::ofstream(dev() / name);
    fs::create_symlink(terminal, links() / "ttyKorvan0");
    // A link to a device that is no terminal, and below it a plain file: neither may be listed.
    fs::create_symlink("/dev/null", links() / "not-a-terminal");
    std::ofstream(links() / "plain-file");

    const std::string devPrefix = dev().string() + "/";
    // ttyS0 here is a plain file, not a UART: it is skipped.
    EXPECT_EQ(ports(), (std::vector<std::string>{devPrefix + "ttyACM0", devPrefix + "ttyUSB2", devPrefix + "ttyUSB10",
                                                 (links() / "ttyKorvan0").string()}));
}

TEST_F(PortDirectories, NumbersTooLongForAnIntegerAreOrderedWithoutFailing)
{
    for (const char *name : {"ttyUSB99999999999999999999", "ttyUSB10"})
        std::ofstream(dev() / name);
    // As text, 1000... would sort before 9999..., but the shorter digit run has the smaller value
    // and must come first.
    fs::create_symlink(terminal, links() / "ttyZ99999999999999999999");
    fs::create_symlink(terminal, links() / "ttyZ100000000000000000000");

    const std::string devPrefix = dev().string() + "/";
    EXPECT_EQ(ports(), (std::vector<std::string>{devPrefix + "ttyUSB10", devPrefix + "ttyUSB99999999999999999999",
                                                 (links() / "ttyZ99999999999999999999").string(),
                                                 (links() / "ttyZ100000000000000000000").string()}));
}

TEST_F(PortDirectories, LinksOwnedByAnotherUserAreLeftOut)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting a link owned by another user needs root";
    fs::create_symlink(terminal, links() / "ttyOurs0");
    fs::create_symlink(terminal, links() / "ttyPlanted0");
    constexpr uid_t kOtherUser = 54321;
    // lchown changes the link itself; chown would follow it to the terminal, which both links
    // share.
    ASSERT_EQ(::lchown((links() / "ttyPlanted0").c_str(), kOtherUser, kOtherUser), 0);

    EXPECT_EQ(ports(), std::vector<std::string>{(links() / "ttyOurs0").string()});
}

TEST(EnumerateSerialPorts, MissingDirectoriesGiveAnEmptyList)
{
    EXPECT_TRUE(EnumerateSerialPorts({"/nonexistent-korvan", {"/nonexistent-korvan-links"}}).empty());
}

struct NaturalOrderCase {
    const char *smaller, *larger;
};
class NaturalOrder : public testing::TestWithParam<NaturalOrderCase> {};

TEST_P(NaturalOrder, ComparesDigitRunsByValue)
{
    EXPECT_TRUE(NaturalLess(GetParam().smaller, GetParam().larger));
    EXPECT_FALSE(NaturalLess(GetParam().larger, GetParam().smaller));
}

// Equal values with different zero padding still need an order: 7 comes before 007, and both
// before 8. The pair ending in 615 and 616 is 2^64 - 1 and 2^64, where a 64-bit number would wrap
// to 0.
INSTANTIATE_TEST_SUITE_P(Cases, NaturalOrder,
                         testing::Values(NaturalOrderCase{"ttyUSB2", "ttyUSB10"}, NaturalOrderCase{"tty", "tty0"},
                                         NaturalOrderCase{"ttyACM9", "ttyUSB0"},
                                         NaturalOrderCase{"ttyUSB7", "ttyUSB007"},
                                         NaturalOrderCase{"ttyUSB007", "ttyUSB8"},
                                         NaturalOrderCase{"tty99999999999999999999", "tty100000000000000000000"},
                                         NaturalOrderCase{"tty18446744073709551615", "tty18446744073709551616"},
                                         NaturalOrderCase{"rfcomm1x2", "rfcomm1x10"},
                                         NaturalOrderCase{"/dev/tty9", "/tmp/tty1"}));

TEST(NaturalOrder, EqualNamesAreNotLess) { EXPECT_FALSE(NaturalLess("ttyUSB10", "ttyUSB10")); }
} // namespace
