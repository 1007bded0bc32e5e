#pragma once
#include <string>
#include <vector>

#include "core/EpcBankWrite.h"

class ReaderSession;

// What the "Encode…" dialog's Write did to the one tag in the field: the
// refusal when the field does not hold exactly one tag (with the number of
// tags that answered), else the tag URI and hex written and whether the
// read-back matches; a failure with its reason below it. Each line goes to the
// session's log as it comes and is handed back for the dialog to show.
struct EncodeWriteReport {
    std::vector<std::string> lines; // as logged, in the session's language
    bool confirmed = false;         // written and read back the same: the serial may count up
};

// Writes the EPC (hex from the codec) into the only tag in the field.
EncodeWriteReport WriteEncodedEpc(ReaderSession &session, const std::string &epcHex, const AccessPassword &password);
