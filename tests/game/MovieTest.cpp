#include "tests/game/GameScriptFixture.h"
#include "tests/game/MovieModel.h"

#include "GameBlock.h"

#include "tools/movieinspect/MovieInspector.h"

#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace game::testing {
namespace {

const MovieModel& gameMovie()
{
    static MovieModel model;
    static bool read = false;
    if (!read) {
        std::ifstream file(GAME_MOVIE_FILE, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::string report;
        read = tools::MovieInspector::inspect(bytes, report) && MovieModel::parse(report, model);
    }
    return model;
}

std::string frameLabel(int frame)
{
    if (frame == 1)
        return "loader";
    if (frame == 2)
        return "instrcutionpage";
    if (frame == 3)
        return "playpage";
    if (frame == 4)
        return "main";
    if (frame == 49)
        return "finalpages";
    return "f" + std::to_string(frame - 4);
}

TEST(GameMovieTest, HeaderLabelsAndSceneAreTheManifests)
{
    const MovieModel& m = gameMovie();
    ASSERT_FALSE(m.header.empty());
    EXPECT_EQ(m.header.substr(0, 18), "header CWS version");
    EXPECT_NE(m.header.find(" version 25 "), std::string::npos) << m.header;
    EXPECT_NE(m.header.find(" stage 0 16000 0 8780 rate 24.00 frames 49"), std::string::npos) << m.header;
    EXPECT_EQ(m.main.frames, 49);
    EXPECT_EQ(m.attributes, "0x9");
    for (int frame = 1; frame <= 49; ++frame) {
        EXPECT_EQ(m.main.labels.count(frame) ? m.main.labels.at(frame) : "", frameLabel(frame)) << frame;
        EXPECT_EQ(m.sceneLabels.count(frame) ? m.sceneLabels.at(frame) : "", frameLabel(frame)) << frame;
    }
    EXPECT_EQ(m.scenes, (std::vector<std::string> {"0 Scene 1"}));
}

// The art is vector shapes: the whole movie stays small enough to ship inside the application.
TEST(GameMovieTest, TheMovieStaysUnderThreeMegabytes)
{
    std::ifstream file(GAME_MOVIE_FILE, std::ios::binary | std::ios::ate);
    ASSERT_TRUE(file);
    EXPECT_LT(static_cast<long long>(file.tellg()), 3LL * 1024 * 1024);
}

TEST(GameMovieTest, TheBlockTagCarriesExactlyTheStub)
{
    const MovieModel& m = gameMovie();
    EXPECT_EQ(m.blockTag, "flags 1 name \"game\"");
    std::string stub;
    for (uint8_t byte : GameBlock::stub) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        stub += hex;
    }
    EXPECT_EQ(m.blockHex, stub);
    EXPECT_EQ(m.classes.at("Ads"), 0);
}

TEST(GameMovieTest, AssetClassesLinkTheirBitmapsSoundsAndFont)
{
    const MovieModel& m = gameMovie();
    const struct {
        const char* className;
        const char* kind;
    } assets[] = {{"com.hvx.app.Root_Splash", "bitmap"}, {"com.hvx.app.Root_LOGO_PIC", "bitmap"}, {"Button", "sound"},
                  {"Wrong", "sound"}, {"b2", "sound"}, {"bgSound", "sound"}, {"font2", "font"}};
    for (const auto& a : assets) {
        ASSERT_TRUE(m.classes.count(a.className)) << a.className;
        EXPECT_EQ(m.kinds.at(m.classes.at(a.className)), a.kind) << a.className;
    }
}

// What the scripts address in the main timeline: each instance on the frames the manifest gives.
TEST(GameMovieTest, MainTimelineInstancesAreOnTheirFrames)
{
    const MovieModel& m = gameMovie();
    const struct {
        const char* name;
        int first, last;
    } instances[] = {
        {"play_btn", 2, 2}, {"next_btns", 3, 3}, {"again_btn", 49, 49}, {"total_txt", 49, 49},
        {"mv1", 4, 4}, {"mv4", 4, 4}, {"mv5", 5, 5}, {"mv9", 5, 5}, {"mv10", 6, 6}, {"mv15", 6, 6}, {"mv16", 7, 7},
        {"mv20", 7, 7}, {"mv21", 8, 8}, {"mv22", 8, 8}, {"mv24", 9, 9}, {"fan1", 9, 9}, {"flower2", 9, 9}, {"mv27", 9, 9},
        {"mv28", 10, 10}, {"mv33", 10, 10},
        {"WhiteTween", 4, 48}, {"panel", 4, 48}, {"pannals", 4, 48}, {"Up_btn", 4, 48}, {"Down_btn", 4, 48},
        {"Left_btn", 4, 48}, {"Right_btn", 4, 48}, {"timer_txt", 4, 48}, {"called", 4, 48}, {"nMc", 4, 48},
        {"pauseBg", 4, 48}, {"pause_btn", 4, 48}, {"BlackTween", 4, 48},
    };
    for (const auto& i : instances)
        for (int frame = 1; frame <= 49; ++frame)
            EXPECT_EQ(m.main.at(frame, i.name) != nullptr, frame >= i.first && frame <= i.last) << i.name << " frame " << frame;
    // rateBtn on the title, instruction, first room and final pages only.
    for (int frame = 1; frame <= 49; ++frame)
        EXPECT_EQ(m.main.at(frame, "rateBtn") != nullptr, frame == 2 || frame == 3 || frame == 4 || frame == 49) << frame;
    // The persistent layer is placed once: the same object for the whole game.
    for (const char* name : {"panel", "pannals", "called", "pause_btn", "BlackTween"})
        EXPECT_EQ(m.main.at(48, name), m.main.at(4, name)) << name;

    const struct {
        int frame;
        const char* doorClass;
    } doors[] = {{8, "Ravelmoor_dok.ravel_217"}, {21, "Ravelmoor_dok.ravel_287"}, {23, "Ravelmoor_dok.ravel_299"},
                 {26, "Ravelmoor_dok.ravel_303"}, {38, "Ravelmoor_dok.ravel_306"}, {40, "Ravelmoor_dok.ravel_144"},
                 {42, "Ravelmoor_dok.ravel_276"}, {43, "Ravelmoor_dok.ravel_309"}, {47, "Ravelmoor_dok.ravel_313"}};
    for (const auto& d : doors) {
        const MovieModel::Placement* door = m.main.at(d.frame, "door");
        ASSERT_TRUE(door) << d.frame;
        EXPECT_EQ(door->character, m.classes.at(d.doorClass)) << d.frame;
        EXPECT_NE(m.main.at(d.frame + 1, "door"), door) << "a close-up's door leaves with it, frame " << d.frame + 1;
    }
}

// Labels and named children of the symbol clips, where the scripts look for them.
TEST(GameMovieTest, SymbolClipsCarryTheLabelsAndChildrenTheScriptsUse)
{
    const MovieModel& m = gameMovie();
    const struct {
        const char* cls;
        int minFrames;
        std::vector<std::pair<int, const char*>> labels;
        std::vector<std::pair<int, const char*>> children;
    } clips[] = {
        {"Symbol70copy2_10", 5, {{1, "ends"}, {2, "adv"}}, {}},
        {"Symbol69copy3_11", 122, {}, {}},
        {"_2015halloween_114", 1, {}, {{1, "pause_btn"}}},
        {"ravel_217", 35, {}, {}},
        {"ravel_206", 5, {}, {}},
        {"ravel_65", 1, {}, {{1, "content"}, {1, "contentMask"}, {1, "track"}, {1, "slider"}}},
        {"ravel_112", 24, {}, {{16, "md16"}, {1, "md1"}, {24, "md24"}}},
        {"ravel_102", 3, {}, {{1, "btn"}, {3, "btn"}, {2, "door"}}},
        {"ravel_106", 4, {}, {{1, "remote1"}, {2, "hit"}, {2, "b1"}, {2, "b2"}, {3, "rr"}, {4, "remote2"}}},
        {"ravel_109", 20, {{20, "a3"}}, {{1, "cam"}}},
        {"ravel_278", 10, {{10, "a3"}}, {{1, "paper_1"}, {10, "paper1"}}},
        {"ravel_283", 10, {{10, "a3"}}, {{1, "paper_7"}, {10, "paper7"}}},
        {"ravel_287", 10, {{10, "a3"}}, {{1, "d1"}, {1, "d9"}, {1, "s1"}, {1, "s9"}}},
        {"ravel_298", 13, {{2, "a2"}, {13, "a3"}}, {{1, "d1"}, {1, "d4"}, {13, "secrer"}}},
        {"ravel_302", 13, {{2, "a2"}, {13, "a3"}}, {{1, "d4"}, {13, "doll1"}, {13, "doll4"}}},
        {"ravel_304", 13, {{2, "a2"}, {13, "a3"}}, {{1, "d5"}, {13, "battery1"}}},
        {"ravel_307", 14, {{3, "a2"}, {14, "a3"}}, {{1, "r1"}, {1, "r4"}, {2, "d1"}, {13, "d4"}, {14, "wire"}}},
        {"ravel_308", 15, {{2, "a2"}, {15, "a3"}}, {{1, "s8"}, {1, "d8"}, {15, "spaner"}}},
        {"ravel_310", 16, {{2, "a2"}, {16, "a3"}}, {{1, "d7"}, {16, "soap"}}},
        {"ravel_313", 15, {{2, "a2"}, {13, "a3"}, {15, "a5"}}, {{1, "d9"}, {15, "m8"}, {15, "sope"}}},
        {"ravel_121", 10, {{10, "a3"}}, {}},
        {"ravel_202", 2, {}, {{1, "hit"}, {2, "key"}}},
        {"ravel_222", 12, {{12, "a3"}}, {{1, "m16"}, {1, "s16"}}},
        {"ravel_305", 12, {{12, "a3"}}, {{1, "m32"}, {12, "battery2"}}},
        {"ravel_303", 15, {{15, "a3"}}, {{1, "h4"}, {1, "d4"}, {15, "remote"}}},
        {"ravel_299", 2, {}, {{1, "hit"}}},
        {"ravel_300", 29, {}, {}},
        {"ravel_301", 2, {}, {{1, "pillow"}, {2, "pillow"}, {2, "flim"}}},
        {"ravel_276", 76, {{76, "a3"}}, {{76, "lens"}}},
        {"ravel_306", 82, {{82, "a3"}}, {{1, "hit"}}},
        {"ravel_144", 150, {{5, "a4"}, {6, "a2"}, {150, "a3"}}, {{1, "hit"}, {5, "ss"}, {150, "ss"}}},
        {"ravel_309", 41, {}, {}},
        {"ravel_263", 10, {{10, "a3"}}, {{10, "paper1"}}},
        {"ravel_136", 2, {{2, "a3"}}, {{2, "flim"}}},
        {"ravel_137", 12, {{12, "a3"}}, {{12, "battery2"}}},
        {"ravel_119", 14, {{14, "a3"}}, {{1, "r1"}, {14, "wire"}}},
        {"ravel_182", 15, {{13, "a3"}, {15, "a5"}}, {{15, "sope"}}},
        {"ravel_252", 15, {{15, "a3"}}, {{1, "d1"}, {15, "remote"}}},
        {"ravel_35", 9, {{9, "a3"}}, {{1, "d1"}, {1, "d9"}}},
        {"ravel_46", 13, {{13, "a3"}}, {{13, "doll1"}, {13, "doll4"}}},
        {"ravel_246", 11, {}, {}},
        {"ravel_82", 3, {}, {{2, "b1"}, {2, "b2"}}},
    };
    for (const auto& c : clips) {
        const std::string cls = std::string("Ravelmoor_dok.") + c.cls;
        const MovieModel::Timeline* t = m.classTimeline(cls);
        ASSERT_TRUE(t) << cls;
        EXPECT_GE(t->frames, c.minFrames) << cls;
        for (const auto& [frame, label] : c.labels)
            EXPECT_EQ(t->labels.count(frame) ? t->labels.at(frame) : "", label) << cls << " frame " << frame;
        for (const auto& [frame, child] : c.children)
            EXPECT_TRUE(t->at(frame, child)) << cls << " has no " << child << " on frame " << frame;
    }
    // Openers exist on frame 1 only, so that a tap on the paper is not taken by them.
    EXPECT_FALSE(m.classTimeline("Ravelmoor_dok.ravel_278")->at(10, "paper_1"));
}

using GameMovieClassesTest = GameScriptTest;

TEST_F(GameMovieClassesTest, EveryLinkedNameIsAClassOfTheBlockAndEveryInstanceAFieldOfAds)
{
    const MovieModel& m = gameMovie();
    ASSERT_FALSE(m.classes.empty());
    for (const auto& [name, id] : m.classes) {
        vm::ClassClosure* type = nullptr;
        EXPECT_EQ(errorOf([&] { type = toplevel->getClassByName(toplevel->movieDomainEnv(), text(name.c_str())); }), "") << name;
        EXPECT_TRUE(type) << name;
    }
    vm::ClassClosure* ads = toplevel->getClassByName(toplevel->movieDomainEnv(), text("Ads"));
    ASSERT_TRUE(ads);
    for (const MovieModel::Placement& p : m.main.placements) {
        if (p.name.empty())
            continue;
        const intptr_t binding = ads->instanceTraits()->getBindings()->findByName(core->internConstantString(p.name.c_str()));
        EXPECT_EQ(vm::TraitsBindings::kindOf(binding), vm::TraitsBindings::kVar) << p.name;
    }
}

} // namespace
} // namespace game::testing
