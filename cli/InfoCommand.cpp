#include "cli/InfoCommand.h"

#include <cstdio>
#include <iostream>

#include "cli/Arguments.h"
#include "cli/ConfigKeys.h"
#include "cli/Failure.h"
#include "cli/ReaderLink.h"
#include "config/ParameterBlock.h"
#include "reader/RFID_StandardProtocol.h"

const char *const kInfoHelp = R"(usage: korvan-cli info READER

Prints what the reader reports about itself, one "name: value" line each:
firmware, serial-number, mac-address, antenna.1 to antenna.4 (enabled or
disabled, connected or not connected, RF power in dBm), frequency (region or
points in MHz) and strategy (carrier cancellation: single-tag-fast or multi-tag).

READER is --tcp HOST[:PORT] (port 4001 by default) or --serial DEVICE [--baud N].
)";

namespace PB = ParameterBlock;

namespace {
std::string identity(const ReaderLink &link, int address, const char *what)
{
    PB::Identity bytes{};
    Require(
        Parameter_GetReader(link.serial(), link.socket(), address, PB::kIdentityLength, bytes.data(), RFID_ANY_READER),
        what);
    return PB::IdentityText(bytes);
}
} // namespace

int RunInfo(const std::vector<std::string> &words)
{
    const Arguments arguments(words, ReaderOptions(), {});
    if (!arguments.positional().empty())
        throw UsageError("info takes no argument \"" + arguments.positional()[0] + "\"");
    const ReaderLink link(ReaderAddressFrom(arguments));

    unsigned char major = 0, minor = 0;
    Require(Config_GetLocatorVersion(link.serial(), link.socket(), &major, &minor, RFID_ANY_READER), "firmware query");
    char version[16];
    std::snprintf(version, sizeof version, "%d.%02d", major, minor);
    std::cout << "firmware: " << version << '\n';
    std::cout << "serial-number: " << identity(link, PB::kSerialNumber, "serial number query") << '\n';
    std::cout << "mac-address: " << identity(link, PB::kMacAddress, "MAC address query") << '\n';

    int enabled = 0, connected = 0;
    Require(Config_GetAntenna(link.serial(), link.socket(), &enabled, &connected, RFID_ANY_READER), "antenna query");
    unsigned char power[4] = {};
    Require(Config_GetRfPower(link.serial(), link.socket(), power, RFID_ANY_READER), "RF power query");
    for (int port = 0; port < 4; ++port)
        std::cout << "antenna." << port + 1 << ": " << (enabled >> port & 1 ? "enabled" : "disabled") << ", "
                  << (connected >> port & 1 ? "connected" : "not connected") << ", " << int(power[port]) << " dBm\n";
    std::cout << "frequency: " << ReadConfig(link, {"frequency"}).at("frequency") << '\n';

    unsigned char strategy = 0;
    Require(Config_GetSingleFastTagMode(link.serial(), link.socket(), &strategy, RFID_ANY_READER), "strategy query");
    std::cout << "strategy: " << (strategy == 0 ? "single-tag-fast" : "multi-tag") << '\n';
    return kExitOk;
}
