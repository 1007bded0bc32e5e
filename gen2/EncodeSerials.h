#pragma once
#include <optional>
#include <string>

#include "gen2/EncodeForm.h"

// The serials "Encode…" has written, per scheme and GS1 key (the inputs' key
// and extra field: a GTIN, GLN, or company prefix with its extension digit
// or asset type), kept in Korvan.conf (QSettings, organisation and
// application "Korvan", group encodeSerials) across restarts, so that a
// serial once written is never offered again. Decimal serials only: one
// with other characters is not counted.

// The serial to offer for the inputs' scheme and key, if one was written before.
std::optional<std::string> RememberedNextSerial(const EncodeInputs &inputs);

// After a confirmed write of the inputs' serial: the serial to offer next, the one after it or a later one
// remembered before, which is remembered from now on.
std::optional<std::string> RememberWrittenSerial(const EncodeInputs &written);
