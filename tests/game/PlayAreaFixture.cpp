#include "tests/game/PlayAreaFixture.h"

#include "game/services/ServiceLog.h"

#include <algorithm>
#include <vector>

namespace game::testing {

namespace {

// The pick-up flight and the strip's slide into place.
constexpr int32_t kPickUpMs = 1400;

} // namespace

void PlayAreaFixture::SetUp()
{
    HeapHostTest::SetUp();
    ASSERT_TRUE(platform::host::DeviceProfile::preset(platform::host::DeviceProfile::kDefaultPreset, device));
    ServiceLog::clear();
}

void PlayAreaFixture::TearDown()
{
    game.reset();
    ServiceLog::clear();
    HeapHostTest::TearDown();
}

void PlayAreaFixture::startToRoom()
{
    game = std::make_unique<GameHarness>(clock(), device);
    std::string error;
    ASSERT_TRUE(game->load(GAME_MOVIE_FILE, error)) << error;
    game->stepMs(5000);
    ASSERT_EQ(game->currentFrame(), 2);
    game->tap(480, 300);
    ASSERT_EQ(label(), "main") << consoleText();
    // The strip's mask lies over the items until the scroll list makes it the content's mask; a
    // hidden one masks all the same and takes no touch.
    game->setFlag("pannals.contentMask.visible", false);
}

void PlayAreaFixture::goTo(const std::string& frameLabel)
{
    ASSERT_EQ(game->callWith("gotoAndStop", frameLabel), "");
    ASSERT_EQ(label(), frameLabel);
}

bool PlayAreaFixture::inputLocked()
{
    return game->field("mouseEnabled") == "false" && game->field("mouseChildren") == "false";
}

bool PlayAreaFixture::inputOn()
{
    return game->field("mouseEnabled") == "true" && game->field("mouseChildren") == "true";
}

std::pair<int32_t, int32_t> PlayAreaFixture::stripPoint(int32_t item)
{
    const std::string name = "md" + std::to_string(item);
    for (int32_t place = 0; place < stripLength(); ++place)
        if (game->field("array." + std::to_string(place) + ".name") == name)
            return {40 + 44 * (place % 3), 110 + 44 * (place / 3)};
    return {-1, -1};
}

std::string PlayAreaFixture::stripItems()
{
    std::string items;
    for (int32_t place = 0; place < stripLength(); ++place)
        items += (place ? "," : "") + game->field("array." + std::to_string(place) + ".id");
    return items;
}

void PlayAreaFixture::pickUp(std::initializer_list<int32_t> items)
{
    for (int32_t item : items) {
        ASSERT_EQ(game->callWith("subtakeInv", item), "");
        game->stepMs(kPickUpMs);
    }
}

std::string PlayAreaFixture::childOfClass(const std::string& container, const std::string& className)
{
    const std::string prefix = container.empty() ? "" : container + ".";
    const int32_t count = int32_t(game->number(prefix + "numChildren"));
    for (int32_t index = 0; index < count; ++index) {
        const std::string path = prefix + "#" + std::to_string(index);
        if (game->field(path) == "[object " + className + "]")
            return path;
    }
    return "";
}

std::string PlayAreaFixture::consoleText() const
{
    std::string text;
    for (const std::string& line : game->console())
        text += line + "\n";
    return text;
}

bool PlayAreaFixture::consoleHas(const std::string& line) const
{
    const std::vector<std::string>& lines = game->console();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace game::testing
