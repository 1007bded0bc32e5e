// Building an EPC from a tag URI, or from a GS1 element string with the
// filter value and the length of the company prefix. What cannot be encoded
// is refused with the reason.
#pragma once

#include <string>
#include <string_view>

#include "epc/Tables.h"

namespace korvan::epc {

struct Encoded {
    std::string hex;   // the EPC in whole 16-bit words, upper-case hex
    std::string error; // why it cannot be encoded; empty when hex is set
    bool ok() const { return error.empty(); }
};

// "urn:epc:tag:sgtin-96:3.0614141.812345.6789"
Encoded encodeTagUri(std::string_view uri);

// scheme "sgtin-96", elementString "(01)80614141123458(21)6789".
// A "+" scheme ("sgtin+") takes any further AIs after its identifier's (they
// set the data toggle) and ignores companyPrefixLength; a "++" scheme also
// needs the hostname of its Digital Link ("example.com").
Encoded encodeElementString(std::string_view scheme, std::string_view elementString, int filter,
                            int companyPrefixLength, std::string_view hostname = {});

const Scheme *schemeByName(std::string_view name);

} // namespace korvan::epc
