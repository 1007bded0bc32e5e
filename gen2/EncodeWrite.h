#pragma once
#include <string>
#include <vector>

#include "core/EpcBankWrite.h"

class ReaderSession;

// What the "Encode…" dialog's Write did to the one tag in the field, as the
// page logs it: the refusal when the field does not hold exactly one tag,
// else the tag URI and hex written and whether the read-back matches.
struct EncodeWriteReport {
    std::vector<std::string> lines; // in the session's language, in order
    bool confirmed = false;         // written and read back the same: the serial may count up
};

// Writes the EPC (hex from the codec) into the only tag in the field.
EncodeWriteReport WriteEncodedEpc(ReaderSession &session, const std::string &epcHex, const AccessPassword &password);
