/*
 * Checks the window placement arithmetic on plain sizes and rectangles, with no window or display
 * needed.
 */
#include "halyard/mainframe/window_placement.h"

#include <gtest/gtest.h>

namespace {

using Halyard::KeepOnScreen;

TEST(WindowPlacement, TheFirstWindowIsCentredInThePrimaryScreensAvailableSize)
{
    EXPECT_EQ(Halyard::FirstPlacement(QSize(1920, 1080)), QRect(671, 326, 578, 428));
    EXPECT_EQ(Halyard::FirstPlacement(QSize(1920, 1040)), QRect(671, 306, 578, 428));
    // Halves round toward zero.
    EXPECT_EQ(Halyard::FirstPlacement(QSize(1001, 601)), QRect(211, 86, 578, 428));
}

TEST(WindowPlacement, KeepOnScreenBringsFramesBackOntoAScreen)
{
    // The screens share one coordinate space, side by side, so x from 1920 on belongs to the
    // second.
    const QList<QRect> two = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
    struct Case {
        const char* name;
        QRect frame;
        QRect expected;
    };
    // The stray frame is centred on the second screen: x = 1920 + (1280 - 600) / 2 = 2260, y =
    // (1024 - 400) / 2 = 312.
    const Case cases[] = {
        {"inside stays", QRect(100, 100, 600, 400), QRect(100, 100, 600, 400)},
        {"on the second screen stays", QRect(2000, 50, 600, 400), QRect(2000, 50, 600, 400)},
        {"above the top moves down", QRect(100, -50, 600, 400), QRect(100, 0, 600, 400)},
        {"off every screen comes back centred", QRect(9000, 9000, 600, 400), QRect(2260, 312, 600, 400)},
        {"larger than its screen shrinks", QRect(2100, 10, 1600, 1200), QRect(1920, 0, 1280, 1024)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeepOnScreen(c.frame, two), c.expected) << c.name;
}

TEST(WindowPlacement, ANegativePositionCountsFromTheFarEdge)
{
    EXPECT_EQ(Halyard::EdgePosition(30, false, 600, 1920), 30);
    // 1920 - 600 - 30 = 1290 leaves 30 between the window's far side and the edge.
    EXPECT_EQ(Halyard::EdgePosition(30, true, 600, 1920), 1290);
    // The flag carries the sign separately because an int has no negative zero: 1080 - 400 - 0 =
    // 680 sits flush with the far edge.
    EXPECT_EQ(Halyard::EdgePosition(0, true, 400, 1080), 680);
}

}  // namespace
