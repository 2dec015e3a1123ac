/*
 * Checks the placement arithmetic on plain rectangles, so no window or real screen is needed.
 * Width and height are judged separately: an axis that fits is centred in the available area, one
 * that does not starts at that area's near edge.
 */
#include "platform/qt/window_frame.h"

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

TEST(FramePlacement, centres_what_fits_and_keeps_the_title_bar_in_reach) {
    struct Row {
        const char* name;
        QRect available;
        QSize frame;
        QPoint corner;
    };
    // Worked for the panel row: 30 + (770 - 376) / 2 = 227. In the odd row, (1281 - 576) / 2 =
    // 352.5 becomes 352.
    const Row rows[] = {
        {"fits: centred", {0, 0, 1280, 800}, {576, 376}, {352, 212}},
        {"odd sizes round towards the top left", {0, 0, 1281, 801}, {576, 376}, {352, 212}},
        {"a panel at the top: centred below it", {0, 30, 1280, 770}, {576, 376}, {352, 227}},
        {"a second screen to the right", {1280, 0, 1920, 1080}, {576, 376}, {1952, 352}},
        {"scale 3 on 1280x1024: the top left corner", {0, 0, 1280, 1024}, {1728, 1080}, {0, 0}},
        {"too wide only: left edge, centred in height", {0, 0, 1280, 800}, {1400, 300}, {0, 250}},
        {"too tall only: top edge, centred in width", {0, 0, 640, 480}, {576, 700}, {32, 0}},
        {"exactly the screen", {0, 0, 576, 376}, {576, 376}, {0, 0}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FramePlacement(row.frame, row.available), row.corner) << row.name;
    }
}

}  // namespace
}  // namespace vantrel::platform
