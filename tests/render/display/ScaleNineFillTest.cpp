#include "DrawnStage.h"

#include <gtest/gtest.h>

#include <string>

namespace displaytest {
namespace {

// A 100-pixel panel with a 20-pixel gradient square in its top left corner, red on the left to blue
// on the right; the panel is shown twice as large.
const char* const kPanel = R"(shape back
  fill solid #00ff00
  use fill0 1
  move 0 0
  line 2000 0
  line 0 2000
  line -2000 0
  line 0 -2000
end
shape corner
  fill linear matrix 0.0122070312 0 0 0.0122070312 200 200 stops 0:#ff0000 255:#0000ff
  use fill0 1
  move 0 0
  line 400 0
  line 0 400
  line -400 0
  line 0 -400
end
sprite panel
  place back 1
  place corner 2
  showframe
end
place panel 1 at 0 0
)";

// Under a scale-9 grid the corner cell keeps its size, and the gradient painted in it fits the
// corner as the grid draws it, not the panel's doubled matrix.
TEST(ScaleNineFill, AGradientInAnUnscaledCornerSpansTheCorner)
{
    for (const bool grid : {false, true}) {
        DrawnStage<> stage(kPanel, false);
        SObject* panel = stage.movie.displayObject()->firstChild;
        ASSERT_NE(panel, nullptr);
        if (grid)
            panel->setScale9Grid({600, 1400, 600, 1400});
        if (panel->matrix.isFloat())
            panel->matrix.setFloats(2.0f, 0, 0, 2.0f);
        else
            panel->matrix.a = panel->matrix.d = 0x20000;
        panel->modified(SObject::Changed);
        stage.draw();
        // Without the grid the square is 40 pixels wide; with it 20.
        const int32_t right = grid ? 17 : 37;
        const uint32_t left = stage.pixel(2, 10), end = stage.pixel(right, 10);
        EXPECT_GT((left >> 16) & 0xff, 200u) << grid;
        EXPECT_LT(left & 0xff, 60u) << grid;
        EXPECT_GT(end & 0xff, 190u) << grid;
        EXPECT_LT((end >> 16) & 0xff, 70u) << grid;
        EXPECT_EQ(stage.pixel(grid ? 25 : 45, 10), 0xff00ff00u) << "the panel shows past the square";
    }
}

} // namespace
} // namespace displaytest
