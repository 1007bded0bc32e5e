#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "llrp/Element.h"

namespace sim {

// How a request went, as an LLRPStatus tells it: a status code, a description,
// and for a fault inside a parameter the parameter's type and its own code.
struct LlrpOutcome {
    std::string_view code = "M_Success";
    std::string description;
    std::uint16_t parameterType = 0;
    std::string_view parameterCode;

    bool ok() const { return code == "M_Success"; }

    static LlrpOutcome success() { return {}; }
    static LlrpOutcome message(std::string_view code, std::string description)
    {
        return {code, std::move(description), 0, {}};
    }
    // A fault in one parameter: M_ParameterError with a ParameterError naming it.
    static LlrpOutcome parameter(std::uint16_t type, std::string_view code, std::string description)
    {
        return {"M_ParameterError", std::move(description), type, code};
    }
};

korvan::llrp::Element statusParameter(const LlrpOutcome &outcome);

} // namespace sim
