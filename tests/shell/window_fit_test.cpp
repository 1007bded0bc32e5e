// The main window's frame, title bar included, on the screen's available geometry.
#include <gtest/gtest.h>

#include "shell/WindowFit.h"

namespace {
struct FitCase {
    const char *name;
    QRect available, frame, client;
    QRect fitted;
};

// Limits the client area, not the frame: the last case ends at exactly this client size.
const QSize kMinimum(1150, 722);
} // namespace

TEST(FramedWindowFit, TheFrameEndsUpOnTheScreen)
{
    // A frame of a 22 px title bar and 1 px borders around the client.
    const auto framed = [](QRect client) { return client.adjusted(-1, -22, 1, 1); };
    // The frame adds 2 px to the width and 23 px to the height, so a 1280x800 screen leaves
    // 1278x777 for the client. When moved in whole, the 1282x823 frame starts at 1920 - 1282 = 638
    // and 1080 - 823 = 257, which puts the client at 639, 279.
    const std::vector<FitCase> cases{
        {"as large as the screen: shorter by the title bar, narrower by the borders",
         QRect(0, 0, 1280, 800),
         framed({1, 22, 1280, 800}),
         {1, 22, 1280, 800},
         {1, 22, 1278, 777}},
        {"fits: stays",
         QRect(0, 0, 1920, 1080),
         framed({301, 122, 1280, 800}),
         {301, 122, 1280, 800},
         {301, 122, 1280, 800}},
        {"sticks out right and below: moved in whole",
         QRect(0, 0, 1920, 1080),
         framed({1000, 500, 1280, 800}),
         {1000, 500, 1280, 800},
         {639, 279, 1280, 800}},
        {"a panel above: below it",
         QRect(0, 30, 1280, 770),
         framed({1, 22, 1280, 800}),
         {1, 22, 1280, 800},
         {1, 52, 1278, 747}},
        {"a screen below the minimum: the minimum, from the top left",
         QRect(0, 0, 1024, 600),
         framed({1, 22, 1280, 800}),
         {1, 22, 1280, 800},
         {1, 22, 1150, 722}},
    };
    for (const FitCase &c : cases)
        EXPECT_EQ(FramedWindowFit(c.available, c.frame, c.client, kMinimum), c.fitted) << c.name;
}
