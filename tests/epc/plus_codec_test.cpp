// The "+" and "++" schemes: worked examples, what does not decode, and what
// the encoder refuses.
#include <gtest/gtest.h>

#include "epc/Decode.h"
#include "epc/Encode.h"

using namespace korvan::epc;

namespace {

} // namespace
