#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/Language.h"
#include "epc/Encode.h"

// What the "Encode…" dialog asks for, and how its fields become a GS1
// element string and the codec's EPC (or its refusal). Widget-free.

// The GS1 key a scheme is built from, which decides the dialog's fields.
enum class EncodeKey {
    Gtin, // GTIN-14 (01), serial (21)
    Sscc, // company prefix, extension digit, serial reference: (00) with its check digit
    Gln,  // GLN-13 (414), extension (254)
    Grai, // company prefix, asset type: (8003) with its check digit, serial
    Giai, // company prefix, individual asset reference (8004)
};

struct EncodeScheme {
    const char *name;  // the codec's name, "sgtin-96"
    const char *title; // "SGTIN-96"
    EncodeKey key;
    // Whether the company prefix length is asked for: SSCC, GRAI and GIAI take it from the prefix itself,
    // and a "+" scheme has no partition.
    bool asksCompanyPrefixLength;
};

const std::vector<EncodeScheme> &EncodeSchemes();
const EncodeScheme *EncodeSchemeNamed(const std::string &name);

// The captions of a scheme's fields; extra is empty for a key without a second field.
struct EncodeFieldCaptions {
    MessagePair key, extra, serial;
};
EncodeFieldCaptions FieldCaptionsOf(EncodeKey key);
bool HasExtraField(EncodeKey key);

struct EncodeInputs {
    std::string scheme; // EncodeScheme::name
    std::string key;    // GTIN-14, GLN, or the company prefix
    std::string extra;  // SSCC extension digit, GRAI asset type
    std::string serial; // the part that counts up: serial, serial reference, extension, asset reference
    int filter = 0;
    int companyPrefixLength = 7;
};

// "(01)80614141123458(21)6789", or why the fields make no element string.
struct ElementString {
    std::string text;
    std::string error;
};
ElementString ElementStringOf(const EncodeInputs &inputs);

// The EPC the inputs encode to, or the reason (the codec's, or the form's own) they do not.
korvan::epc::Encoded EncodeInputsToEpc(const EncodeInputs &inputs);

// A refusal of the form or the codec (which speak English) in the window's language: Chinese for 0, as
// it is otherwise. Scheme names, AIs and values stay as written; the GS1 field names of the tag URI
// ("serial", "itemref") become their Chinese names.
std::string EncodeReasonText(const std::string &reason, int languageFlag);

// The serial after a successful write: a decimal serial counts up keeping its
// width ("0099" to "0100"); nothing for one that is not all digits.
std::optional<std::string> NextSerial(const std::string &serial);
