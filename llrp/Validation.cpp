/*
 * Checks an element tree against its definitions and builds the LLRPStatus that reports a fault.
 * validate() and checkChildren() call each other down the tree and stop at the first fault; on the
 * way back each level puts its child's type in front of the path, which therefore reads from the
 * top down. One statusFor() turns that path into nested ParameterErrors, the other reports a
 * decoding error, which names at most one parameter.
 */
#include "llrp/Validation.h"

#include <string>

namespace korvan::llrp {

namespace {

Violation checkChildren(const Element &element)
{
    const ElementDef &def = *element.definition();
    std::vector<std::uint16_t> counts(def.subRefs.size());
    int lastPlace = 0;
    for (const Element &child : element.children()) {
        if (child.isOpaque())
            return {Violation::Kind::Unknown, {}, child.type()};
        const int place = subRefIndex(def, child.type());
        if (place < 0)
            return {Violation::Kind::Unexpected, {}, child.type()};
        // Places may repeat or grow from child to child but not fall; places 0, 2, 1 fail at the
        // third child.
        if (place < lastPlace)
            return {Violation::Kind::OutOfOrder, {}, child.type()};
        lastPlace = place;
        // The count is raised before the comparison, so with a maxCount of 1 the second child
        // fails. kRepeatUnbounded is the largest 16-bit value, which a count cannot exceed.
        if (++counts[static_cast<std::size_t>(place)] > def.subRefs[static_cast<std::size_t>(place)].maxCount)
            return {Violation::Kind::Duplicate, {}, child.type()};
        if (Violation inner = validate(child)) {
            inner.path.insert(inner.path.begin(), child.type());
            return inner;
        }
    }
    // Known only after all children are counted, so a fault inside a child is reported before a
    // parameter missing here.
    for (std::size_t i = 0; i < def.subRefs.size(); ++i) {
        // For a choice, the first of its types stands for the whole place.
        if (counts[i] < def.subRefs[i].minCount)
            return {Violation::Kind::Missing, {}, def.subRefs[i].types.front()};
    }
    return {};
}

// Leaves out the prefix, because the same fault is M_ in the message itself and P_ further down.
// OutOfOrder is reported as unexpected.
std::string_view codeName(Violation::Kind kind)
{
    switch (kind) {
    case Violation::Kind::Missing:
        return "MissingParameter";
    case Violation::Kind::Duplicate:
        return "DuplicateParameter";
    case Violation::Kind::Unknown:
        return "UnknownParameter";
    default:
        return "UnexpectedParameter";
    }
}

Element parameterError(std::uint16_t type, const std::string &code)
{
    return Element::parameter("ParameterError").set("ParameterType", type).setEnum("ErrorCode", code);
}

} // namespace

Violation validate(const Element &element) { return element.isOpaque() ? Violation{} : checkChildren(element); }

Element statusFor(const Violation &violation, std::string_view description)
{
    Element status = Element::parameter("LLRPStatus").setText("ErrorDescription", description);
    const std::string name(codeName(violation.kind));
    if (violation.path.empty()) {
        status.setEnum("StatusCode", "M_" + name);
        status.add(parameterError(violation.parameterType, "M_" + name));
        return status;
    }
    status.setEnum("StatusCode", "M_ParameterError");
    // Follows the ParameterError added last. Each add goes into that newest element, so no vector
    // that already holds a level is changed and the pointer stays valid. Path {10, 20} with
    // parameterType 30 nests errors for 10, 20 and 30, and only the last has the specific code.
    Element *level = &status;
    for (const std::uint16_t type : violation.path)
        level = &level->add(parameterError(type, "P_ParameterError"));
    level->add(parameterError(violation.parameterType, "P_" + name));
    return status;
}

Element statusFor(const Error &error, std::string_view description)
{
    Element status = Element::parameter("LLRPStatus").setText("ErrorDescription", description);
    switch (error.code) {
    case ErrorCode::UnsupportedVersion:
        return status.setEnum("StatusCode", "M_UnsupportedVersion");
    case ErrorCode::UnknownTvParameter:
        status.add(parameterError(error.parameterType, "M_UnknownParameter"));
        return status.setEnum("StatusCode", "M_UnknownParameter");
    case ErrorCode::FieldOverrun:
        // Type 0 means that no parameter was being decoded, so there is none to name.
        if (error.parameterType == 0)
            return status.setEnum("StatusCode", "M_FieldError");
        status.add(parameterError(error.parameterType, "P_FieldError"));
        return status.setEnum("StatusCode", "M_ParameterError");
    default:
        status.add(parameterError(error.parameterType, "P_ParameterError"));
        return status.setEnum("StatusCode", "M_ParameterError");
    }
}

} // namespace korvan::llrp
