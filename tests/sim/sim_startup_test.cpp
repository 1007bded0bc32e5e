// Start-up of the virtual reader as a process: the fixture, the command line and the endpoints.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "sim/Options.h"
#include "support/SimProcess.h"

// Starts the virtual reader as a child process and checks what it prints, the link it leaves in
// the file system and the status it ends with. SimProcess tests wait for readiness first, then
// look at the collected output or the exit status, and leaving the scope ends the object. One test
// calls the option parser directly, without a process. The tag file test runs a shell command
// through a pipe and reads its output to the end before asking for the status.
TEST(SimStartup, ListensOnTheChosenFreePortAndSaysReady)
{
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.output();
    EXPECT_GT(sim.tcpPort(), 0);
    // One search covers three things: the printed port equals tcpPort(), the line is complete, and
    // "ready" follows directly on the next line.
    EXPECT_NE(sim.output().find("listening tcp 127.0.0.1:" + std::to_string(sim.tcpPort()) + "\nready\n"),
              std::string::npos)
        << sim.output();
}

TEST(SimStartup, EndsCleanlyOnSigterm)
{
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.output();
    int status = sim.stop();
    // The status is in wait() form, so WEXITSTATUS means something only after WIFEXITED holds. A
    // process killed by the signal itself would fail here.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SimStartup, PtyLinkIsCreatedAndRemovedOnExit)
{
    std::string link = ::testing::TempDir() + "korvan-sim-pty-" + std::to_string(::getpid());
    {
        // The inner scope destroys the process object before the link is looked up again below.
        SimProcess sim({"--pty", link});
        ASSERT_TRUE(sim.ready()) << sim.output();
        EXPECT_EQ(sim.ptyPath(), link);
        EXPECT_NE(sim.output().find("listening pty " + link + "\n"), std::string::npos) << sim.output();
        struct stat info {};
        // lstat examines the link itself; stat would follow it to the terminal device and S_ISLNK
        // could not hold.
        ASSERT_EQ(::lstat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
    }
    struct stat gone {};
    // A dangling link still makes lstat succeed, so a link left behind is noticed even when its
    // target is gone.
    EXPECT_NE(::lstat(link.c_str(), &gone), 0);
}

TEST(SimStartup, BadArgumentsEndWithAnErrorBeforeReady)
{
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{{"--tcp", "nohostport"},
                                                                               {"--serial-number", "12"},
                                                                               {"--firmware", "2"},
                                                                               {"--bogus", "1"},
                                                                               {"--seed"},
                                                                               {"--fail-command", "Config_NoSuchCall"},
                                                                               {"--tags", "/nonexistent/tags.csv"}}) {
        SimProcess sim(args);
        EXPECT_FALSE(sim.ready()) << args[0];
        ASSERT_NE(sim.exitStatus(), -1) << args[0];
        // A crash does not count as a refusal: the process must exit by itself, with a code other
        // than 0.
        EXPECT_TRUE(WIFEXITED(sim.exitStatus()) && WEXITSTATUS(sim.exitStatus()) != 0) << args[0];
    }
}

TEST(SimOptions, LaterOptionsWinAndValuesAreChecked)
{
    // The second --tcp replaces both host and port of the first, while --fail-command adds to a
    // list in the order given. The firmware minor is a whole number, so 10.100 gives 100.
    auto parsed = sim::parseOptions({"--tcp", "127.0.0.1:0", "--tcp", "0.0.0.0:4100", "--firmware", "10.100",
                                     "--serial-number", "001a2B3c4D5e", "--fail-command", "Config_GetRfPower",
                                     "--fail-command", "GEN2_KillTag", "--repeat-chance", "0"});
    ASSERT_TRUE(parsed.options) << parsed.message;
    const sim::Options &o = *parsed.options;
    EXPECT_EQ(o.tcpHost, "0.0.0.0");
    EXPECT_EQ(o.tcpPort, 4100);
    EXPECT_EQ(o.firmwareMajor, 10);
    EXPECT_EQ(o.firmwareMinor, 100);
    EXPECT_EQ(o.serialNumber, (std::array<uint8_t, 6>{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
    EXPECT_EQ(o.failCommands, (std::vector<std::string>{"Config_GetRfPower", "GEN2_KillTag"}));
    EXPECT_EQ(o.repeatChance, 0.0);

    // The numbers lie outside their ranges, some by just one, such as 65536 and 256. The serial
    // number has the right 12 characters, so only its last one, G, can cause the refusal.
    for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{{"--tcp", "127.0.0.1:65536"},
                                                                              {"--discovery-port", "-1"},
                                                                              {"--repeat-chance", "1.5"},
                                                                              {"--firmware", "256.1"},
                                                                              {"--serial-number", "0A1B2C3D4E5G"}})
        EXPECT_FALSE(sim::parseOptions(bad).options) << bad[0] << " " << bad[1];
}

TEST(SimStartup, ABadTagFileStopsWithItsLineNumber)
{
    const std::string file = ::testing::TempDir() + "korvan-sim-bad-tags-" + std::to_string(::getpid()) + ".csv";
    std::ofstream(file) << "epc,tid,user,access_password,kill_password,antennas\n"
                           "E200,,,,,\n"
                           "E2001,,,,,\n";
    // popen hands over standard output only, hence the redirection of standard error.
    const std::string command =
        std::string(std::getenv("KORVAN_SIM")) + " --tcp 127.0.0.1:0 --discovery-port 0 --tags " + file + " 2>&1";
    FILE *pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    // pclose waits for the command and returns a status in wait() form.
    const int status = ::pclose(pipe);
    std::remove(file.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(output.find(file + ":3: epc must be"), std::string::npos) << output;
    EXPECT_EQ(output.find("ready"), std::string::npos) << output;
}
