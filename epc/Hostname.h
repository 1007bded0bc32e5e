// The hostname of a "++" scheme's Digital Link: a bit choosing the encoding
// (0: 7-bit ASCII, 1: the 7-bit codes of common pieces and 14-bit codes of
// top-level domains), a 6-bit count of characters or codes, then those.
#pragma once

#include <string>
#include <string_view>

#include "epc/BitField.h"
#include "epc/IdentityBuilder.h"

namespace korvan::epc {

// Appends the hostname; false for bits that are no valid hostname.
bool readHostname(BitReader &bits, IdentityBuilder &builder);

// Writes the hostname in the shorter encoding; the reason when it cannot be, empty when written.
std::string writeHostname(BitWriter &bits, std::string_view hostname);

} // namespace korvan::epc
