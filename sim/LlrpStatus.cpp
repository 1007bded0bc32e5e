#include "sim/LlrpStatus.h"

namespace sim {
namespace {

using korvan::llrp::Element;

// The code for a fault at the message's own level or inside a parameter.
std::string_view levelled(bool inMessage, std::string_view messageCode, std::string_view parameterCode)
{
    return inMessage ? messageCode : parameterCode;
}

LlrpOutcome fault(const Element &owner, std::string_view messageCode, std::string_view parameterCode,
                  std::string description)
{
    if (owner.isMessage())
        return LlrpOutcome::message(messageCode, std::move(description));
    return LlrpOutcome::parameter(owner.type(), parameterCode, std::move(description));
}

LlrpOutcome checkElement(const Element &element)
{
    const korvan::llrp::ElementDef *def = element.definition();
    const bool inMessage = element.isMessage();
    std::vector<std::uint16_t> counts(def->subRefs.size(), 0);
    int place = 0;
    for (const Element &child : element.children()) {
        if (child.isOpaque())
            return fault(element, levelled(inMessage, "M_UnknownParameter", "P_UnknownParameter"), "P_UnknownParameter",
                         "unknown parameter type " + std::to_string(child.type()));
        const int childPlace = korvan::llrp::subRefIndex(*def, child.type());
        if (childPlace < 0 || childPlace < place)
            return fault(element, "M_UnexpectedParameter", "P_UnexpectedParameter",
                         std::string(child.name()) + " is not expected here");
        place = childPlace;
        if (++counts[static_cast<size_t>(place)] > def->subRefs[static_cast<size_t>(place)].maxCount)
            return fault(element, "M_DuplicateParameter", "P_DuplicateParameter",
                         std::string(child.name()) + " is given too often");
        if (LlrpOutcome inner = checkElement(child); !inner.ok())
            return inner;
    }
    for (size_t i = 0; i < counts.size(); ++i)
        if (counts[i] < def->subRefs[i].minCount)
            return fault(element, "M_MissingParameter", "P_MissingParameter",
                         std::string(def->subRefs[i].name) + " is missing in " + std::string(def->name));
    return LlrpOutcome::success();
}

} // namespace

Element statusParameter(const LlrpOutcome &outcome)
{
    Element status = Element::parameter("LLRPStatus");
    status.setEnum("StatusCode", outcome.code).setText("ErrorDescription", outcome.description);
    if (outcome.parameterType != 0) {
        Element error = Element::parameter("ParameterError");
        error.set("ParameterType", outcome.parameterType).setEnum("ErrorCode", outcome.parameterCode);
        status.add(std::move(error));
    }
    return status;
}

LlrpOutcome checkStructure(const Element &message)
{
    return checkElement(message);
}

} // namespace sim
