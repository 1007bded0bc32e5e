#pragma once
// One message of every kind that the reader library and the virtual reader
// exchange, filled with plausible values. Shared by the round-trip tests, the
// llrpjs cross-check and the fuzz seed corpus.
#include <string>
#include <vector>

#include "llrp/Element.h"

namespace korvan::llrp::testing {

struct Sample {
    std::string name;
    Element message;
};

std::vector<Sample> sampleMessages();

// A TagReportData with everything a reader may report for one tag.
Element fullTagReport();

} // namespace korvan::llrp::testing
