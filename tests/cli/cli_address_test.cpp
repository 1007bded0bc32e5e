// korvan-cli --reader takes a reader address exactly when the library would open it, and says what the
// library's parser says when not (status 2, one line). The table is every front end's
// (support/ReaderAddressCases.h). Good addresses are opened in a network namespace of their own, where
// every open fails at once and nothing leaves this machine: status 1, a reader failure, not bad usage.
#include <gtest/gtest.h>

#include <vector>

#include "CliRun.h"
#include "support/ReaderAddressCases.h"

TEST(CliReaderAddress, TheLibrarysAddressesAreTakenAndNoOthers)
{
    const bool isolated = RunCli({"--version"}, {"unshare", "-n"}).status == 0;
    for (const ReaderAddressCase &c : ReaderAddressCases()) {
        SCOPED_TRACE(c.address);
        if (c.good && !isolated)
            continue; // an open could go out to the network
        const CliResult result =
            RunCli({"info", "--reader", c.address}, c.good ? QStringList{"unshare", "-n"} : QStringList{});
        if (c.good) {
            EXPECT_EQ(result.status, 1) << qPrintable(result.err);
            EXPECT_FALSE(result.err.contains("--reader")) << qPrintable(result.err);
            continue;
        }
        EXPECT_EQ(result.status, 2) << qPrintable(result.err);
        EXPECT_TRUE(result.err.contains(QStringLiteral("--reader: "))) << qPrintable(result.err);
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.problem))) << qPrintable(result.err);
        EXPECT_EQ(result.err.count('\n'), 1) << qPrintable(result.err);
    }
    if (!isolated)
        GTEST_SKIP() << "unshare -n is not available: only the bad addresses were tried";
}
