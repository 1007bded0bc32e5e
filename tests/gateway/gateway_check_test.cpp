// korvan-gateway --check takes a reader address exactly when the library would open it: a file with an
// address the library refuses is bad (status 2, the reason on the reader's line) instead of a reader
// retried for ever. The table is every front end's (support/ReaderAddressCases.h).
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

#include <fstream>

#include "support/ReaderAddressCases.h"
#include "support/ScratchDir.h"

TEST(GatewayCheck, ReaderAddressesAreTheLibrarys)
{
    ScratchDir scratch;
    const std::string config = scratch.file("gateway.toml");
    for (const ReaderAddressCase &c : ReaderAddressCases()) {
        SCOPED_TRACE(c.address);
        std::ofstream(config) << "[broker]\nspool_dir = \"\"\n\n[[reader]]\nid = \"dock-1\"\naddress = \"" << c.address
                              << "\"\n";
        QProcess gateway;
        gateway.start(QStringLiteral(KORVAN_GATEWAY),
                      {QStringLiteral("--config"), QString::fromStdString(config), QStringLiteral("--check")});
        ASSERT_TRUE(gateway.waitForFinished(60000));
        const QString err = QString::fromUtf8(gateway.readAllStandardError());
        if (c.good) {
            EXPECT_EQ(gateway.exitCode(), 0) << err.toStdString();
            continue;
        }
        EXPECT_EQ(gateway.exitCode(), 2);
        EXPECT_TRUE(err.contains(QStringLiteral(":4: reader.address \"%1\": ").arg(c.address))) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.problem))) << err.toStdString();
    }
}

// The file's settings of a reader (ports 1 to 8, korvan-cli's gen2 keys) pass --check only with values
// korvan-cli takes; a bad one is named with its line.
TEST(GatewayCheck, ReaderSettingsAreCheckedAsKorvanCliChecksThem)
{
    ScratchDir scratch;
    const std::string config = scratch.file("gateway.toml");
    const std::string reader =
        "[broker]\nspool_dir = \"\"\n\n[[reader]]\nid = \"gate-7\"\naddress = \"llrp://10.0.0.7\"\n"
        "antennas = [1, 2, 5, 8]\ngen2.session = 1\ngen2.mode = \"reader\"\n";
    const auto check = [&](const std::string &text, QString &err) {
        std::ofstream(config) << text;
        QProcess gateway;
        gateway.start(QStringLiteral(KORVAN_GATEWAY),
                      {QStringLiteral("--config"), QString::fromStdString(config), QStringLiteral("--check")});
        EXPECT_TRUE(gateway.waitForFinished(60000));
        err = QString::fromUtf8(gateway.readAllStandardError());
        return gateway.exitCode();
    };
    QString err;
    EXPECT_EQ(check(reader + "gen2.select.1 = \"epc:32:3034\"\n", err), 0) << err.toStdString();
    EXPECT_EQ(check(reader + "gen2.select.1 = \"epc:32:XY\"\n", err), 2);
    EXPECT_TRUE(err.contains(QStringLiteral(":10: reader.gen2.select.1: \"epc:32:XY\" is not accepted")))
        << err.toStdString();
}
