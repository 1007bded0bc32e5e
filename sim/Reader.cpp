/*
 * Fills the reader's state from the options and, on a reboot, clears the selection and the tag
 * buffer.
 */
#include "sim/Reader.h"

#include <algorithm>

namespace sim {

Reader::Reader(const Options &options, Field tags)
    : firmwareMajor(options.firmwareMajor), firmwareMinor(options.firmwareMinor),
      antennaCount(static_cast<uint16_t>(options.antennas)), repeatChance(options.repeatChance), field(std::move(tags))
{
    radio.connectedAntennas = RadioSettings::portsOf(options.antennas);
    // Both six-byte values live in parameter memory, the serial number at 16 to 21 and the MAC at
    // 176 to 181.
    std::copy(options.serialNumber.begin(), options.serialNumber.end(), parameters.begin() + kSerialNumberAddress);
    std::copy(kDefaultMac.begin(), kDefaultMac.end(), parameters.begin() + kMacAddress);
    field.setPersistence({std::chrono::milliseconds(options.s1PersistenceMs)});
}

void Reader::reboot()
{
    selection.reset();
    bufferKind = korvan::wire::RecordKind::None;
    buffer.clear();
}

} // namespace sim
