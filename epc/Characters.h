// The character sets of the EPC string fields and the escapes of their text
// forms.
#pragma once

#include <string>
#include <string_view>

#include "epc/Tables.h"

namespace korvan::epc {

// Whether a String field of this kind may hold the character.
bool allowedIn(FieldKind kind, char c);

// The character a 6-bit code stands for, and back (the low six bits of ASCII 0x20 to 0x5F).
char sixBitCharacter(unsigned code);
unsigned sixBitCode(char c);

// EPC URIs escape the characters that have a meaning there.
void appendUrnEscaped(std::string &out, std::string_view text);
// Digital Link paths escape all but letters, digits and a few marks.
void appendUrlEscaped(std::string &out, std::string_view text);
// %XX sequences back to characters; false for a broken one.
bool unescape(std::string_view text, std::string &out);

// A hex digit's value, -1 for any other character.
int hexValue(char c);

// The GS1 check digit of a run of decimal digits (other characters are skipped).
char gs1CheckDigit(std::string_view digits);

} // namespace korvan::epc
