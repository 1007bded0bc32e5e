#pragma once
#include <vector>

#include "llrp/Element.h"
#include "sim/Gen2Tag.h"
#include "sim/LlrpSpecs.h"

namespace sim {

// Whether the tag matches every target tag of the AccessSpec (match or non-match, as each says).
bool targetsMatch(const std::vector<TargetTag> &targets, const Gen2Tag &tag);

// Runs the OpSpecs on the tag in their order, as one access of the tag:
// the first that fails ends it. One OpSpec result parameter per OpSpec run.
std::vector<korvan::llrp::Element> runOpSpecs(const std::vector<OpSpec> &ops, Gen2Tag &tag);

} // namespace sim
