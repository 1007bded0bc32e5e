#pragma once
// Checks the sub-parameters of a decoded message against the definitions:
// each allowed where it stands, in the standard's order, as often as allowed,
// none missing. The decoder itself only checks the encoding, so a reader
// library can read a reader's slightly odd message while a reader answers a
// client's faulty one per LLRP (statusFor).
#include <cstdint>
#include <string_view>
#include <vector>

#include "llrp/Codec.h"
#include "llrp/Element.h"

namespace korvan::llrp {

struct Violation {
    enum class Kind { None, Missing, Unexpected, OutOfOrder, Duplicate, Unknown };
    Kind kind = Kind::None;
    // The parameters from the message down to the one holding the fault;
    // empty when the fault is in the message itself.
    std::vector<std::uint16_t> path;
    std::uint16_t parameterType = 0; // the missing, unexpected, duplicate or unknown parameter

    explicit operator bool() const { return kind != Kind::None; }
};

// The first violation in wire order; none for an opaque element.
Violation validate(const Element &element);

// An LLRPStatus that reports the violation: at the message level StatusCode
// M_MissingParameter (… M_UnexpectedParameter, M_DuplicateParameter,
// M_UnknownParameter) with a ParameterError naming the parameter; deeper
// down StatusCode M_ParameterError with one ParameterError per level of the
// path (P_ParameterError), the innermost naming the parameter with its P_ code.
Element statusFor(const Violation &violation, std::string_view description);

// An LLRPStatus for a message that did not decode: M_UnsupportedVersion,
// M_UnknownParameter, M_FieldError for the message's own fields, otherwise
// M_ParameterError with a ParameterError (P_FieldError or P_ParameterError)
// naming the parameter being decoded.
Element statusFor(const Error &error, std::string_view description);

} // namespace korvan::llrp
