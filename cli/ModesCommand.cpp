/*
 * Fetches the RF modes of one reader and prints them as csv, one row per mode. Numeric codes are
 * turned into names on the way out, and a code without a name does not stop the listing.
 */
#include "cli/ModesCommand.h"

#include <iostream>

#include "cli/Arguments.h"
#include "cli/Failure.h"
#include "cli/ReaderLink.h"
#include "core/InventorySettingsText.h"
#include "core/RfModes.h"

const char *const kModesHelp = R"(usage: korvan-cli modes READER

Prints the reader's RF modes as csv, one line each after a header line:
mode (the INDEX of korvan-cli inventory --mode), modulation (the tags'
encoding: FM0, Miller 2, Miller 4 or Miller 8), tari_min_ns, tari_max_ns,
blf_khz (backscatter link frequency), data_rate_bps, forward_link (PR-ASK,
SSB-ASK or DSB-ASK), divide_ratio (8 or 64/3), pie (x 1000) and spectral_mask
(unknown, single, multi or dense). A reader without RF modes (our own
protocol) fails with status 1.

READER is --reader ADDRESS (korvan://, llrp://, tcp:// or serial://), --tcp HOST[:PORT]
(port 4001 by default) or --serial DEVICE [--baud N].
)";

namespace {
const char *nameIn(std::initializer_list<const char *> names, int index)
{
    // The range check covers negative codes as well as those past the end, so a forward link code
    // of 3, with three names listed, prints "unknown". The returned pointer outlives the list
    // because it points to a string literal.
    return index >= 0 && index < static_cast<int>(names.size()) ? names.begin()[index] : "unknown";
}
} // namespace

int RunModes(const std::vector<std::string> &words)
{
    const Arguments arguments(words, ReaderOptions(), {});
    if (!arguments.positional().empty())
        throw UsageError("modes takes no argument \"" + arguments.positional()[0] + "\"");
    ReaderLink link(ReaderAddressFrom(arguments));
    std::vector<RFID_RfMode> modes;
    // The query comes before the header line, so a failure leaves standard output empty.
    Require(ReadRfModes(link.session(), modes), "RF mode query");
    std::cout << "mode,modulation,tari_min_ns,tari_max_ns,blf_khz,data_rate_bps,forward_link,divide_ratio,pie,"
                 "spectral_mask\n";
    // The link frequency is converted from Hz to kHz, so 250000 prints as 250. The columns must
    // keep the order of the header above.
    for (const RFID_RfMode &mode : modes)
        std::cout << mode.id << ',' << ModulationName(mode.modulation) << ',' << mode.minTariNs << ',' << mode.maxTariNs
                  << ',' << mode.linkFrequencyHz / 1000 << ',' << mode.backscatterBps << ','
                  << nameIn({"PR-ASK", "SSB-ASK", "DSB-ASK"}, mode.forwardLink) << ','
                  << (mode.divideRatio ? "64/3" : "8") << ',' << mode.pieX1000 << ','
                  << nameIn({"unknown", "single", "multi", "dense"}, mode.spectralMask) << '\n';
    return kExitOk;
}
