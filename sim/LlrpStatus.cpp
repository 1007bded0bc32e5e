/*
 * Builds the LLRPStatus element from an LlrpOutcome and nests a ParameterError in it when the
 * outcome names a parameter.
 */
#include "sim/LlrpStatus.h"

namespace sim {

using korvan::llrp::Element;

Element statusParameter(const LlrpOutcome &outcome)
{
    Element status = Element::parameter("LLRPStatus");
    status.setEnum("StatusCode", outcome.code).setText("ErrorDescription", outcome.description);
    // Type 0 means no single parameter is at fault.
    if (outcome.parameterType != 0) {
        Element error = Element::parameter("ParameterError");
        error.set("ParameterType", outcome.parameterType).setEnum("ErrorCode", outcome.parameterCode);
        status.add(std::move(error));
    }
    return status;
}

} // namespace sim
