// The "+" and "++" schemes (SGTIN+, SSCC++, ...): GS1 application
// identifiers in their own encodings after the header, read into an Identity,
// shown as element string, Digital Link and short form, and written from an
// element string.
#pragma once

#include <string>
#include <string_view>

#include "epc/BitField.h"
#include "epc/Encode.h"
#include "epc/IdentityBuilder.h"
#include "epc/Tables.h"

namespace korvan::epc {

// Reads what follows the header; false for anything malformed.
bool readPlus(BitReader &bits, const PlusLayout &layout, IdentityBuilder &builder);

std::string plusElementString(const Identity &identity);
std::string plusDigitalLink(const Identity &identity);
std::string plusShortForm(const Identity &identity);

Encoded encodePlus(const Scheme &scheme, std::string_view elementString, int filter, std::string_view hostname);

} // namespace korvan::epc
