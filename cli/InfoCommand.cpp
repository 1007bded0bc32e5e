/*
 * Queries one reader and prints what it reports as "name: value" lines. The command line is
 * checked before the connection is opened, then each value is fetched and written in turn over the
 * same session. A value the protocol cannot supply becomes a fixed text, whereas another failure
 * throws and ends the command, leaving the lines already written on standard output.
 */
#include "cli/InfoCommand.h"

#include <iostream>

#include "cli/Arguments.h"
#include "cli/Failure.h"
#include "cli/ReaderLink.h"
#include "core/FirmwareVersion.h"
#include "core/ParameterAccess.h"
#include "core/ParameterBlock.h"
#include "core/ReaderSettings.h"
#include "reader/RFID_StandardProtocol.h"

const char *const kInfoHelp = R"(usage: korvan-cli info READER

Prints what the reader reports about itself, one "name: value" line each:
firmware, serial-number, mac-address, antenna.1 to antenna.4 (enabled or
disabled, connected or not connected, RF power in dBm), frequency (region or
points in MHz) and strategy (carrier cancellation: single-tag-fast or multi-tag).
A value the reader's protocol cannot give (over LLRP: mac-address, strategy)
reads: (not supported by this reader).

READER is --reader ADDRESS (korvan://, llrp://, tcp:// or serial://), --tcp HOST[:PORT]
(port 4001 by default) or --serial DEVICE [--baud N].
)";

namespace PB = ParameterBlock;

namespace {
const char *const kNotSupported = "(not supported by this reader)";

// False when the reader's protocol has no way to give the value; any other failure ends the command.
bool Supported(int result, const std::string &what)
{
    // This result has to be caught before Require, which would throw for it as for other failures.
    if (result == RFID_ERR_UNSUPPORTED)
        return false;
    Require(result, what);
    return true;
}

std::string identity(ReaderSession &session, int address, const char *what)
{
    // Zeroed first, and turned into text only when the read succeeded.
    PB::Identity bytes{};
    const int result = ReadParameterResult(session, address, bytes.data(), PB::kIdentityLength);
    return Supported(result, what) ? PB::IdentityText(bytes) : kNotSupported;
}
} // namespace

int RunInfo(const std::vector<std::string> &words)
{
    const Arguments arguments(words, ReaderOptions(), {});
    // Stray words are refused before the link is opened, so a mistyped command never reaches the
    // reader.
    if (!arguments.positional().empty())
        throw UsageError("info takes no argument \"" + arguments.positional()[0] + "\"");
    ReaderLink link(ReaderAddressFrom(arguments));
    ReaderSession &session = link.session();
    ReaderLibrary &library = session.library();
    const ReaderHandles h = session.handles();

    unsigned char major = 0, minor = 0;
    Require(library.Config_GetLocatorVersion(h.serial, h.socket, &major, &minor, kReaderAddress), "firmware query");
    std::cout << "firmware: " << FirmwareVersionText(major, minor, FirmwareVersionStyle::Plain) << '\n';
    std::cout << "serial-number: " << identity(session, PB::kSerialNumber, "serial number query") << '\n';
    std::cout << "mac-address: " << identity(session, PB::kMacAddress, "MAC address query") << '\n';

    // Both are bit masks with antenna 1 in bit 0. An enabled value of 5 (binary 0101) prints
    // antennas 1 and 3 as enabled, 2 and 4 as disabled. The shift binds tighter than the &, so
    // each pass tests a single bit.
    int enabled = 0, connected = 0;
    Require(library.Config_GetAntenna(h.serial, h.socket, &enabled, &connected, kReaderAddress), "antenna query");
    // One entry for each of the four ports, in the same order as the mask bits.
    unsigned char power[4] = {};
    Require(library.Config_GetRfPower(h.serial, h.socket, power, kReaderAddress), "RF power query");
    for (int port = 0; port < 4; ++port)
        std::cout << "antenna." << port + 1 << ": " << (enabled >> port & 1 ? "enabled" : "disabled") << ", "
                  << (connected >> port & 1 ? "connected" : "not connected") << ", " << int(power[port]) << " dBm\n";
    std::cout << "frequency: " << ReaderSettings(session).read({"frequency"}).at("frequency") << '\n';

    unsigned char strategy = 0;
    // The result is kept rather than passed to Require, because a reader without this setting must
    // still end with status 0. When the query succeeds, 0 reads as single-tag-fast and any other
    // value as multi-tag.
    const int result = library.Config_GetSingleFastTagMode(h.serial, h.socket, &strategy, kReaderAddress);
    std::cout << "strategy: "
              << (!Supported(result, "strategy query") ? kNotSupported
                  : strategy == 0                      ? "single-tag-fast"
                                                       : "multi-tag")
              << '\n';
    return kExitOk;
}
