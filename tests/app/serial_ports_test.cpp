/*
 * Runs EnumerateSerialPorts on a directory tree built for the test, so the result does not depend
 * on the devices of the machine, and compares the whole returned list, order included. A second
 * case gives it directories that do not exist.
 */
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/SerialPorts.h"

namespace fs = std::filesystem;

// A fake /dev and a link directory holding a pseudo-terminal link, like the virtual reader's.
TEST(EnumerateSerialPorts, ListsAdaptersAndPseudoTerminalLinksInNaturalOrder)
{
    const fs::path root = fs::temp_directory_path() / ("korvan_ports_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "dev");
    fs::create_directories(root / "links");
    // Created out of order on purpose: ttyUSB2 must come before ttyUSB10, where plain text order
    // would put the 10 first.
    for (const char *name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "tty1", "null", "ttyS0"})
        std::ofstream(root / "dev" / name);

    int master = -1, slave = -1;
    char slaveName[64] = {};
    ASSERT_EQ(::openpty(&master, &slave, slaveName, nullptr, nullptr), 0);
    fs::create_symlink(slaveName, root / "links" / "ttyKorvan0");
    fs::create_symlink("/dev/null", root / "links" / "not-a-terminal");
    std::ofstream(root / "links" / "plain-file");

    // The pair is still open here, because the slave's device entry goes away with the master and
    // the link would then point at nothing.
    const auto ports = EnumerateSerialPorts({(root / "dev").string(), {(root / "links").string()}});
    const std::string dev = (root / "dev").string() + "/";
    // ttyS0 here is a plain file, not a UART: it is skipped.
    EXPECT_EQ(ports, (std::vector<std::string>{dev + "ttyACM0", dev + "ttyUSB2", dev + "ttyUSB10",
                                               (root / "links" / "ttyKorvan0").string()}));
    ::close(master);
    ::close(slave);
    fs::remove_all(root);
}

TEST(EnumerateSerialPorts, MissingDirectoriesGiveAnEmptyList)
{
    EXPECT_TRUE(EnumerateSerialPorts({"/nonexistent-korvan", {"/nonexistent-korvan-links"}}).empty());
}
