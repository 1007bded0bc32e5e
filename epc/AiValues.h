// The values of GS1 application identifiers in the encodings of the "+"
// schemes (one or two components each, as Table F gives them), and the AI
// numbers that precede the further AIs.
#pragma once

#include <string>
#include <string_view>

#include "epc/BitField.h"
#include "epc/IdentityBuilder.h"
#include "epc/Tables.h"

namespace korvan::epc {

// "(01)": how messages name an AI.
std::string bracketed(std::string_view ai);

// The AI's encoding; null for one that no EPC carries.
const AiFormat *aiFormat(std::string_view ai);

// Appends the value to the builder; false for bits that are no valid value.
bool readAiValue(BitReader &bits, const AiFormat &format, IdentityBuilder &builder);

// Writes the value; the reason when it cannot be, empty when written.
std::string writeAiValue(BitWriter &bits, const AiFormat &format, std::string_view value);

// An AI's number: two digits of 4 bits, then as many more as Table K says.
// Null for bits that are no AI an EPC carries.
const AiFormat *readAiNumber(BitReader &bits);
void writeAiNumber(BitWriter &bits, std::string_view ai);

} // namespace korvan::epc
