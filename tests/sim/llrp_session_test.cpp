// The LLRP session of a client built on llrpjs (tests/sim/llrp/session_test.js)
// against the virtual reader, with every frame of it captured on loopback and
// checked by Wireshark's LLRP dissector.
#include <gtest/gtest.h>

#include <sstream>

#include "support/ChildProcess.h"
#include "support/LlrpCapture.h"
#include "support/SimProcess.h"

namespace {

// Why the Node client cannot run here, or empty.
std::string whyNoNode()
{
    if (findInPath("node").empty())
        return "node is not on the PATH";
    ChildProcess resolve(
        {"node", "-e", "require.resolve('llrpjs', {paths: [process.argv[1]]})", KORVAN_LLRP_SESSION_DIR});
    if (resolve.wait(60000) != 0)
        return "llrpjs is not installed (npm ci at the top of the repository): " + resolve.output();
    return {};
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (!line.empty())
            result.push_back(line);
    return result;
}

} // namespace

TEST(SimLlrpSession, AnLlrpjsClientRunsAWholeSessionThatTheDissectorReadsCleanly)
{
    if (const std::string why = whyNoNode(); !why.empty())
        GTEST_SKIP() << why;
    const std::string script = std::string(KORVAN_LLRP_SESSION_DIR) + "/session_test.js";
    ChildProcess simArgs({"node", script, "--sim-args"});
    ASSERT_EQ(simArgs.wait(60000), 0) << simArgs.output();
    std::vector<std::string> args = lines(simArgs.output());
    args.insert(args.begin(), {"--llrp", "127.0.0.1:0"});
    SimProcess sim(args);
    ASSERT_TRUE(sim.ready()) << sim.output();

    LlrpCapture capture(sim.llrpPort());
    ChildProcess session({"node", script, "--port", std::to_string(sim.llrpPort())});
    EXPECT_EQ(session.wait(180000), 0) << session.output();
    if (!capture.capturing())
        GTEST_SKIP() << "the session passed; the dissector check is skipped: " << capture.whyNot();
    const LlrpCapture::Report report = capture.finish();
    EXPECT_TRUE(report.problems.empty()) << report.describe();
    // Both directions, from the greeting to CLOSE_CONNECTION_RESPONSE.
    ASSERT_FALSE(report.messageTypes.empty()) << report.dissection;
    EXPECT_EQ(report.messageTypes.front(), 63u);
    EXPECT_GT(report.messageTypes.size(), 100u);
    EXPECT_EQ(report.messageTypes.back(), 4u) << report.dissection;
}
