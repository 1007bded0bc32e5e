// The settings file korvan-cli and the System Config page share.
#include <gtest/gtest.h>

#include "core/SettingsFile.h"

// Writes the values out and parses them straight back, so both directions must agree on every key
// and value. Both error fields must stay empty too, as a parser could return the right values and
// still report trouble.
TEST(SettingsFile, TextParsesBackToTheSameValues)
{
    const SettingValues values{{"antenna.1.power", "30"}, {"network.ip", "192.168.1.200"}, {"led", "on"}};
    const SettingsFileContent parsed = ParseSettingsFile(SettingsFileText(values));
    EXPECT_TRUE(parsed.unreadable.empty());
    EXPECT_TRUE(parsed.problems.empty());
    EXPECT_EQ(parsed.values, values);
}

// Two kinds of failure are kept apart: unreadable explains why the whole text was rejected, while
// problems counts single bad entries in a text that was read.
TEST(SettingsFile, WhatIsNoSettingsFileOrHoldsBadValues)
{
    struct Case {
        const char *text;
        const char *unreadable;
        std::size_t problems;
    };
    // In the last case the count of 2 comes from led, whose value is a bare true, and from the
    // unknown key. The bare number 30 is accepted and becomes the text "30", as the final check
    // shows.
    const std::vector<Case> cases{
        {"{", "not JSON", 0},
        {"[1, 2]", "expected one JSON object", 0},
        {"{}", "no settings in the file", 0},
        {R"({"led": true, "no.such.key": "1", "antenna.1.power": 30})", "", 2},
    };
    for (const Case &c : cases) {
        const SettingsFileContent parsed = ParseSettingsFile(c.text);
        EXPECT_NE(parsed.unreadable.find(c.unreadable), std::string::npos) << c.text;
        EXPECT_EQ(parsed.problems.size(), c.problems) << c.text;
    }
    EXPECT_EQ(ParseSettingsFile(R"({"antenna.1.power": 30})").values.at("antenna.1.power"), "30");
}

TEST(SettingsFile, TheNetworkAddressIsLeftOutAndChangesListedInTableOrder)
{
    const SettingValues file{{"network.ip", "10.0.0.9"},      {"network.mask", "255.0.0.0"},
                             {"network.gateway", "10.0.0.1"}, {"led", "off"},
                             {"antenna.2.power", "20"},       {"antenna.1.power", "30"}};
    // All three network.* entries go and everything else stays.
    const SettingValues wanted = WithoutNetworkAddress(file);
    EXPECT_EQ(wanted, (SettingValues{{"led", "off"}, {"antenna.2.power", "20"}, {"antenna.1.power", "30"}}));

    const SettingValues reader{{"led", "on"}, {"antenna.1.power", "30"}};
    // antenna.1.power is 30 on both sides and gives no change. antenna.2.power is absent from the
    // reader's values, so its now text is empty.
    const std::vector<SettingChange> changes = SettingChanges(reader, wanted);
    // Stops the test here on a wrong count, because the lines below index both elements.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].key, "antenna.2.power");
    EXPECT_EQ(changes[0].now, "");
    EXPECT_EQ(changes[1].key, "led");
    EXPECT_EQ(changes[1].now, "on");
    EXPECT_EQ(changes[1].wanted, "off");
}
