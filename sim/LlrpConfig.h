#pragma once
// GET_READER_CAPABILITIES and GET/SET_READER_CONFIG of the virtual reader.
#include "llrp/Element.h"
#include "sim/LlrpReader.h"
#include "sim/LlrpStatus.h"

namespace sim {

// Transmit power levels: index 1 = 10 dBm up to index 23 = 32 dBm, in steps of 1 dB.
inline constexpr int kMinPowerDbm = 10;
inline constexpr int kMaxPowerDbm = 32;
uint16_t powerIndexOf(int dBm); // the nearest level not above (the lowest level below it)
inline int dBmOfPowerIndex(uint16_t index) { return kMinPowerDbm - 1 + index; }
inline constexpr uint16_t kPowerLevels = kMaxPowerDbm - kMinPowerDbm + 1;

// Adds the parameters GET_READER_CAPABILITIES asks for to its response.
LlrpOutcome addCapabilities(const LlrpReader &reader, const korvan::llrp::Element &request,
                            korvan::llrp::Element &response);

// Adds the parameters GET_READER_CONFIG asks for to its response.
LlrpOutcome addReaderConfig(const LlrpReader &reader, const korvan::llrp::Element &request,
                            korvan::llrp::Element &response);

// Applies SET_READER_CONFIG as a whole, or nothing of it when a part is refused.
LlrpOutcome setReaderConfig(LlrpReader &reader, const korvan::llrp::Element &request, LlrpReader::Clock::time_point now,
                            LlrpReader::Messages &out);

} // namespace sim
