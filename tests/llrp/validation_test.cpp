/*
 * Checks that validate finds the first fault in a message's parameters and that statusFor turns a
 * fault into the status element to answer with. The sample messages must pass, while a table of
 * messages built with one deliberate fault must give the expected kind, path and parameter type.
 * The statuses are built from hand-made violations and decoding errors, so those tests do not
 * depend on what validate finds. One status goes into an ERROR_MESSAGE that is validated in turn,
 * which joins the two halves.
 */
#include <gtest/gtest.h>

#include "SampleMessages.h"
#include "llrp/Types.generated.h"
#include "llrp/Validation.h"

using namespace korvan::llrp;
using Kind = Violation::Kind;

namespace {

// Shares its name with the namespace param. Before :: only the namespace is found, so
// param("ROSpec") makes an element while param::ROSpec is its type number.
Element param(std::string_view name) { return Element::parameter(name); }

TEST(LlrpValidation, EverySampleMessageIsValid)
{
    for (const auto &sample : korvan::llrp::testing::sampleMessages())
        EXPECT_FALSE(validate(sample.message)) << sample.name;
}

// The path holds the type numbers of the enclosing parameters from the outside in, without the
// faulty one itself; it is empty when the fault lies directly in the message.
struct Case {
    const char *name;
    Element message;
    Kind kind;
    std::vector<std::uint16_t> path;
    std::uint16_t parameterType;
};

std::vector<Case> faultyMessages()
{
    // The ROSpec gets an AISpec but no ROBoundarySpec, so the fault lies one level down and the
    // path is {ROSpec}.
    Element noBoundary = Element::message("ADD_ROSPEC", 1);
    // add returns a reference to the child inside its parent, so the calls below fill the tree in
    // place.
    Element &spec = noBoundary.add(param("ROSpec"));
    Element &ai = spec.add(param("AISpec"));
    ai.add(param("AISpecStopTrigger"));
    ai.add(param("InventoryParameterSpec"));

    Element outOfOrder = Element::message("RO_ACCESS_REPORT", 2);
    Element &tag = outOfOrder.add(param("TagReportData"));
    // append keeps the order of the calls, which this case needs: ChannelIndex must stand before
    // PeakRSSI.
    tag.append(param("EPC_96"));
    tag.append(param("ChannelIndex"));
    tag.append(param("PeakRSSI"));

    Element twice = Element::message("RO_ACCESS_REPORT", 3);
    Element &twiceTag = twice.add(param("TagReportData"));
    twiceTag.add(param("EPC_96"));
    twiceTag.add(param("AntennaID"));
    twiceTag.add(param("AntennaID"));

    Element misplaced = Element::message("RO_ACCESS_REPORT", 4);
    misplaced.add(param("PeakRSSI"));

    Element unknown = Element::message("KEEPALIVE_ACK", 5);
    unknown.add(Element::opaque(800, false, {}));

    return {
        {"message without its parameter", Element::message("ADD_ROSPEC", 0), Kind::Missing, {}, param::ROSpec},
        {"parameter without its sub-parameter", noBoundary, Kind::Missing, {param::ROSpec}, param::ROBoundarySpec},
        {"ChannelIndex before PeakRSSI", outOfOrder, Kind::OutOfOrder, {param::TagReportData}, param::PeakRSSI},
        {"AntennaID twice", twice, Kind::Duplicate, {param::TagReportData}, param::AntennaID},
        {"PeakRSSI outside a TagReportData", misplaced, Kind::Unexpected, {}, param::PeakRSSI},
        {"unknown parameter", unknown, Kind::Unknown, {}, 800},
    };
}

// For a wrong order the reported type is the parameter that comes too late, PeakRSSI, and not the
// ChannelIndex in front of it.
TEST(LlrpValidation, FindsTheFirstFaultAndWhere)
{
    for (const auto &test : faultyMessages()) {
        SCOPED_TRACE(test.name);
        const Violation violation = validate(test.message);
        EXPECT_EQ(violation.kind, test.kind);
        EXPECT_EQ(violation.path, test.path);
        EXPECT_EQ(violation.parameterType, test.parameterType);
    }
}

// A fault directly in the message gives its own status code and one ParameterError. A deeper one
// gives M_ParameterError and one nested ParameterError per level: ROSpec with P_ParameterError
// outside, ROBoundarySpec with P_MissingParameter inside.
TEST(LlrpValidation, StatusNamesTheFaultyParameterLevelByLevel)
{
    const Element top = statusFor(Violation{Kind::Missing, {}, param::ROSpec}, "ROSpec missing");
    EXPECT_TRUE(top.is("StatusCode", "M_MissingParameter"));
    EXPECT_EQ(top.text("ErrorDescription"), "ROSpec missing");
    ASSERT_NE(top.child("ParameterError"), nullptr);
    EXPECT_EQ(top.child("ParameterError")->field<std::uint16_t>("ParameterType"), param::ROSpec);

    const Element nested = statusFor(Violation{Kind::Missing, {param::ROSpec}, param::ROBoundarySpec}, "");
    EXPECT_TRUE(nested.is("StatusCode", "M_ParameterError"));
    const Element *outer = nested.child("ParameterError");
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->field<std::uint16_t>("ParameterType"), param::ROSpec);
    EXPECT_TRUE(outer->is("ErrorCode", "P_ParameterError"));
    const Element *inner = outer->child("ParameterError");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->field<std::uint16_t>("ParameterType"), param::ROBoundarySpec);
    EXPECT_TRUE(inner->is("ErrorCode", "P_MissingParameter"));
    // The nested status must itself pass validation as part of a message, here with an empty
    // description.
    EXPECT_FALSE(validate(Element::message("ERROR_MESSAGE", 1).add(nested)));
}

TEST(LlrpValidation, StatusForMessagesThatDidNotDecode)
{
    struct StatusCase {
        Error error;
        const char *statusCode;
        const char *parameterErrorCode; // nullptr: no ParameterError
    };
    // Each error is code, offset and parameter type. Type 0 puts the fault in the message itself,
    // so no ParameterError is expected: FieldOverrun gives M_FieldError with type 0, but
    // M_ParameterError with P_FieldError inside a ROSpec.
    const std::vector<StatusCase> cases{
        {{ErrorCode::UnsupportedVersion, 0, 0}, "M_UnsupportedVersion", nullptr},
        {{ErrorCode::FieldOverrun, 10, 0}, "M_FieldError", nullptr},
        {{ErrorCode::FieldOverrun, 14, param::ROSpec}, "M_ParameterError", "P_FieldError"},
        {{ErrorCode::BadParameterLength, 10, param::ROSpec}, "M_ParameterError", "P_ParameterError"},
        {{ErrorCode::UnknownTvParameter, 10, 100}, "M_UnknownParameter", "M_UnknownParameter"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.statusCode);
        const Element status = statusFor(test.error, describe(test.error.code));
        EXPECT_TRUE(status.is("StatusCode", test.statusCode)) << status.enumName("StatusCode");
        const Element *parameterError = status.child("ParameterError");
        // Both must be present or both absent; this also keeps a null parameterErrorCode from
        // reaching the comparison below.
        ASSERT_EQ(parameterError != nullptr, test.parameterErrorCode != nullptr);
        if (parameterError) {
            EXPECT_TRUE(parameterError->is("ErrorCode", test.parameterErrorCode));
            EXPECT_EQ(parameterError->field<std::uint16_t>("ParameterType"), test.error.parameterType);
        }
    }
}

} // namespace
