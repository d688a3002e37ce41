#pragma once

// The game played into its rooms through the harness: moves between frames, the input lock, the
// strip of items and the clips found on the main timeline by class.

#include "tests/game/GameHarness.h"
#include "tests/platform/HeapHostTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace game::testing {

class PlayAreaFixture : public platform::host::testing::HeapHostTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Past the splash and the title page, in the room "main" with the clock running.
    void startToRoom();

    std::string label() { return game->field("currentLabel"); }
    // Straight to a frame of the main timeline, its frame script run.
    void goTo(const std::string& frameLabel);
    // Both of the document's touch flags off; false when they disagree.
    bool inputLocked();
    bool inputOn();
    // The stage point of an item's place in the strip; (-1, -1) while the item is not in it.
    std::pair<int32_t, int32_t> stripPoint(int32_t item);
    int32_t stripLength() { return int32_t(game->number("array.length")); }
    // The item numbers of the strip in its order.
    std::string stripItems();
    // Items put into the strip one after another, each flight waited out.
    void pickUp(std::initializer_list<int32_t> items);
    // The path ("#N") of the first child of the container of that class; "" when there is none.
    std::string childOfClass(const std::string& container, const std::string& className);
    std::string consoleText() const;
    bool consoleHas(const std::string& line) const;

    platform::host::DeviceProfile device;
    std::unique_ptr<GameHarness> game;
};

} // namespace game::testing
