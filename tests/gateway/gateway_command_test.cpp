// ParseGatewayCommand on what QJsonDocument alone would let through or lose: a member named twice
// (it keeps the last silently), and the id of a command too long to parse.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "gateway/GatewayCommand.h"

namespace {

struct Case {
    std::string payload;
    const char *id;     // the id the refusal carries
    const char *reason; // a part of its reason
};

void expectRefused(const Case &c)
{
    const auto parsed = ParseGatewayCommand(c.payload);
    const std::string shown = c.payload.substr(0, 160);
    ASSERT_TRUE(std::holds_alternative<CommandRefusal>(parsed)) << shown;
    const CommandRefusal &refusal = std::get<CommandRefusal>(parsed);
    EXPECT_EQ(refusal.id, c.id) << shown;
    EXPECT_NE(refusal.reason.find(c.reason), std::string::npos) << shown << " -> " << refusal.reason;
}

// The payload with PAD replaced by 70000 x's, past the 64 KiB bound.
std::string padded(std::string payload)
{
    const std::string::size_type at = payload.find("PAD");
    return payload.replace(at, 3, std::string(70000, 'x'));
}

} // namespace

TEST(GatewayCommandDuplicates, AMemberNamedTwiceInOneObjectIsRefusedAtAnyDepth)
{
    const Case cases[] = {
        {R"({"id":"1","command":"info","command":"stop"})", "1", R"(duplicate member "command")"},
        {R"({"id":"2","command":"config-set","values":{"antenna.1.power":20,"antenna.1.power":30}})", "2",
         R"(duplicate member "antenna.1.power")"},
        // Spelt differently, the same name to the parser.
        {R"({"id":"3","command":"info","comm\u0061nd":"stop"})", "3", R"(duplicate member "command")"},
        {R"({"id":"4","command":"config-set","values":{"\u00e9":"1","é":"2"}})", "4", R"(duplicate member "é")"},
        {R"({"id":"5","command":"config-get","keys":[{"k":1,"k":2}]})", "5", R"(duplicate member "k")"},
        {R"({"id":"6","command":"config-set","values":{"a":{"b":[{}, {"x":1,"y":{},"x":2}]}}})", "6",
         R"(duplicate member "x")"},
        // Which id was meant cannot be told when two differ: the answer carries none.
        {R"({"id":"7","command":"info","id":"8"})", "", R"(duplicate member "id")"},
        {R"({"id":"7","command":"info","command":"stop","id":"8"})", "", R"(duplicate member "command")"},
        {R"({"id":"9","command":"info","id":"9"})", "9", R"(duplicate member "id")"},
    };
    for (const Case &c : cases)
        expectRefused(c);
}

TEST(GatewayCommandDuplicates, NamesThatOnlyLookAlikeAreNotDuplicates)
{
    // Refused for another reason, or not at all: the same name in different objects, names differing in case.
    const Case cases[] = {
        {R"({"id":"1","command":"config-set","values":{"command":"x"}})", "1", R"(command)"},
        {R"({"id":"2","command":"info","Command":"stop"})", "2", R"(unknown member "Command")"},
        {R"({"id":"3","command":"config-set","values":{"a":{"k":1},"b":{"k":1}}})", "3", "string or a whole number"},
    };
    for (const Case &c : cases) {
        expectRefused(c);
        const auto parsed = ParseGatewayCommand(c.payload);
        EXPECT_EQ(std::get<CommandRefusal>(parsed).reason.find("duplicate"), std::string::npos) << c.payload;
    }
    const auto repeatedKey =
        ParseGatewayCommand(R"({"id":"4","command":"config-get","keys":["antenna.1.power","antenna.1.power"]})");
    ASSERT_TRUE(std::holds_alternative<GatewayCommand>(repeatedKey));
    EXPECT_EQ(std::get<GatewayCommand>(repeatedKey).keys.size(), 2u);
}

TEST(GatewayCommandLength, ACommandOver64KiBIsAnsweredWithItsIdWhenOneCanBeRead)
{
    const std::string longest(128, 'i');
    const Case cases[] = {
        {padded(R"({"id":"L1","command":"start","values":{"pad":"PAD"}})"), "L1", "64 KiB"},
        // Strings with brackets and quotes, and an "id" deeper down, do not mislead the search.
        {padded(R"( { "values" : {"k":"]}\"{[", "n":[1,{"id":"inner"}]}, "pad":"PAD", "id" : "L2" } )"), "L2",
         "64 KiB"},
        {padded(R"({"\u0069d":"L\u0033","pad":"PAD"})"), "L3", "64 KiB"},
        {padded(R"({"id":")" + longest + R"(","pad":"PAD"})"), longest.c_str(), "64 KiB"},
        // Nothing to echo: no id, one that is not a string of 1 to 128 characters, or no object to find it in.
        {padded(R"({"command":"start","values":{"id":"inner"},"pad":"PAD"})"), "", "64 KiB"},
        {padded(R"({"id":42,"pad":"PAD"})"), "", "64 KiB"},
        {padded(R"({"id":"","pad":"PAD"})"), "", "64 KiB"},
        {padded(R"({"id":")" + longest + R"(i","pad":"PAD"})"), "", "64 KiB"},
        {padded(R"({"id":"PAD"})"), "", "64 KiB"},
        {padded(R"({"id":"L\uZZZZ","pad":"PAD"})"), "", "64 KiB"},
        {padded(R"({"pad":"PAD)"), "", "64 KiB"},
        {padded(R"({"id PAD)"), "", "64 KiB"},
        {padded(R"(["id","L4","PAD"])"), "", "64 KiB"},
    };
    for (const Case &c : cases)
        expectRefused(c);
}
