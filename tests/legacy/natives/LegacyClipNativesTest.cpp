#include "display/ColorTransform.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptThread.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "player/core/LegacyRuntime.h"
#include "tests/legacy/natives/LegacyNativesFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace legacy {
namespace {

using display::SObject;
using player::LegacyRuntime;

// An exported two-frame clip holding a 10 x 10 pixel box, placed at (5, 5) pixels, and an empty clip.
const char* const kClipMovie = "version 8\nstage 100 80\nrate 30\n"
                               "shape box\n  fill solid #ff0000\n  use fill0 1\n  move 0 0\n  line 200 0\n"
                               "  line 0 200\n  line -200 0\n  line 0 -200\nend\n"
                               "sprite walker\n  place box 1 at 0 0\n  showframe\n  label two\n  showframe\nend\n"
                               "export walker \"Walker\"\n"
                               "sprite holder\n  showframe\nend\n"
                               "place holder 5 name \"holder\" at 0 0\nplace walker 6 name \"walk\" at 100 100\nshowframe\n";

class LegacyClipTest : public testing::LegacyNativesFixture {
protected:
    const char* movieText() const override { return kClipMovie; }
    SObject* named(SObject* parent, const char* name)
    {
        for (SObject* node = parent->firstChild; node; node = node->nextSibling)
            if (node->hasName && node->name == name)
                return node;
        return nullptr;
    }
    SObject* root() { return player.levels->displayObject(); }
    ScriptObject* clip(SObject* node) { return runtime().clipObject(node); }
};

TEST_F(LegacyClipTest, ClipsAreAttachedCreatedFoundDuplicatedAndRemovedByDepth)
{
    SObject* holder = named(root(), "holder");
    ScriptObject* self = clip(holder);
    EXPECT_EQ(call(900, 0, self, {text("Walker"), text("w")}), ScriptAtom::undefined()) << "three arguments at least";
    EXPECT_EQ(call(900, 0, self, {text("Nobody"), text("w"), number(1)}), ScriptAtom::undefined()) << "no such export";
    EXPECT_EQ(call(900, 0, self, {text("Walker"), text("w"), number(2130706429 - 16384)}), ScriptAtom::undefined())
        << "reserved depth";
    EXPECT_EQ(holder->firstChild, nullptr);

    const ScriptAtom attached = call(900, 0, self, {text("Walker"), text("w1"), number(3)});
    SObject* w1 = named(holder, "w1");
    ASSERT_NE(w1, nullptr);
    EXPECT_EQ(LegacyRuntime::toDisplayObject(attached), w1);
    EXPECT_EQ(w1->depth, 3 + 16384);
    EXPECT_EQ(w1->character->kind, display::SCharacter::Sprite);

    const ScriptAtom empty = call(901, 0, self, {text("e"), number(2)});
    SObject* e = named(holder, "e");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(LegacyRuntime::toDisplayObject(empty), e);
    EXPECT_EQ(e->depth, 2 + 16384);
    EXPECT_EQ(e->firstChild, nullptr);

    EXPECT_EQ(LegacyRuntime::toDisplayObject(call(900, 23, self, {number(3)})), w1);
    EXPECT_EQ(call(900, 23, self, {number(9)}), ScriptAtom::undefined());

    call(900, 1, clip(w1), {number(2130690045)});
    EXPECT_EQ(w1->depth, 3 + 16384) << "a depth in the reserved range is no swap";
    call(900, 1, clip(w1), {number(2)});
    EXPECT_EQ(w1->depth, 2 + 16384);
    EXPECT_EQ(e->depth, 3 + 16384);
    EXPECT_EQ(holder->firstChild, w1) << "the children stay in depth order";

    const ScriptAtom copy = call(900, 18, clip(w1), {text("w2"), number(7)});
    SObject* w2 = named(holder, "w2");
    ASSERT_NE(w2, nullptr);
    EXPECT_EQ(LegacyRuntime::toDisplayObject(copy), w2);
    EXPECT_EQ(w2->depth, 7 + 16384);

    call(900, 19, clip(w2), {});
    EXPECT_EQ(named(holder, "w2"), nullptr) << "a clip script placed can be removed";
    call(900, 19, clip(named(root(), "walk")), {});
    EXPECT_NE(named(root(), "walk"), nullptr) << "a timeline clip stays";
}

TEST_F(LegacyClipTest, FramesHitTestsVersionsAndTheLockRoot)
{
    SObject* walk = named(root(), "walk");
    ScriptObject* self = clip(walk);
    call(900, 17, self, {text("two")});
    EXPECT_EQ(walk->timeline->currentFrame(), 1);
    call(900, 17, self, {number(1)});
    EXPECT_EQ(walk->timeline->currentFrame(), 0);
    call(900, 17, self, {text("nowhere")});
    EXPECT_EQ(walk->timeline->currentFrame(), 0);

    struct Case {
        double x, y;
        bool hit;
    } const points[] = {{10, 10, true}, {5, 5, true}, {15, 15, true}, {4, 10, false}, {16, 10, false}, {10, 30, false}};
    for (const Case& point : points)
        EXPECT_EQ(call(900, 4, self, {number(point.x), number(point.y)}), ScriptAtom::makeBool(point.hit)) << point.x << "," << point.y;
    EXPECT_EQ(call(900, 4, self, {number(10), number(10), ScriptAtom::makeBool(true)}), ScriptAtom::makeBool(true));
    EXPECT_EQ(call(900, 4, self, {number(30), number(30), ScriptAtom::makeBool(true)}), ScriptAtom::makeBool(false));
    EXPECT_EQ(call(900, 4, self, {text("holder")}), ScriptAtom::makeBool(false)) << "an empty clip overlaps nothing";

    EXPECT_EQ(shown(call(900, 24, self, {})), "8");
    EXPECT_EQ(call(900, 300, self, {}), ScriptAtom::makeBool(false));
    call(900, 301, self, {ScriptAtom::makeBool(true)});
    EXPECT_EQ(call(900, 300, self, {}), ScriptAtom::makeBool(true));
    EXPECT_TRUE(walk->flags & SObject::LockRoot);
}

// A transform object reads and sets its clip's matrix and colour transform through the content's
// geometry classes, hands them to another clip and finds nothing once its clip is gone.
TEST_F(LegacyClipTest, TransformsFollowTheirClipUntilItGoes)
{
    LegacyRuntime& legacy = runtime();
    defineClasses("geom", {"Matrix", "ColorTransform", "Rectangle", "Transform"});
    SObject* walk = named(root(), "walk");
    SObject* holder = named(root(), "holder");
    const ScriptAtom reference = legacy.displayObjectReference(walk);
    EXPECT_EQ(keptArguments(call(900, 419, clip(walk), {}), 1), shown(reference)) << "the clip's Transform is made with the clip";

    EXPECT_EQ(constructed(1106, 0, legacy.newPlainObject(), {text("walk")}), nullptr) << "a path is no display object";
    EXPECT_EQ(constructed(1106, 0, legacy.newPlainObject(), {reference, reference}), nullptr);
    ScriptObject* transform = constructed(1106, 0, legacy.newPlainObject(), {reference});
    ASSERT_NE(transform, nullptr);
    ASSERT_EQ(transform->kind(), ScriptObject::kTransform);
    EXPECT_EQ(keptArguments(call(1106, 101, transform, {}), 6), "1 0 0 1 5 5");

    ScriptObject* matrix = legacy.newPlainObject();
    for (const auto& [name, value] : {std::pair{"a", 2.0}, std::pair{"b", 0.0}, std::pair{"c", 0.0}, std::pair{"d", 1.0}, std::pair{"tx", 7.0}, std::pair{"ty", 8.0}})
        matrix->setMemberByName(name, number(value));
    call(1106, 102, transform, {LegacyContext::objectAtom(matrix)});
    EXPECT_EQ(walk->matrix.tx, 140);
    EXPECT_EQ(keptArguments(call(1106, 101, transform, {}), 6), "2 0 0 1 7 8");
    // Without a view the stage's device units are twips: the 10-pixel box scaled by 2 at (7, 8).
    EXPECT_EQ(keptArguments(call(1106, 109, transform, {}), 4), "140 160 400 200");

    ScriptObject* colours = constructed(1105, 0, legacy.newPlainObject(),
                                        {number(0.5), number(1), number(1), number(1), number(10), number(20), number(30), number(0)});
    call(1106, 106, transform, {LegacyContext::objectAtom(colours)});
    EXPECT_EQ(walk->colorTransform().multiplier[display::ColorTransform::Red], 128);
    EXPECT_EQ(keptArguments(call(1106, 105, transform, {}), 8), "0.5 1 1 1 10 20 30 0");
    EXPECT_EQ(keptArguments(call(1106, 107, transform, {}), 8), "0.5 1 1 1 10 20 30 0") << "the root adds nothing";
    call(1106, 106, transform, {number(3)});
    EXPECT_EQ(walk->colorTransform().offset[display::ColorTransform::Blue], 30) << "no colour transform object, no change";

    call(900, 420, clip(holder), {LegacyContext::objectAtom(transform)});
    EXPECT_EQ(holder->matrix.tx, 140);
    EXPECT_EQ(holder->colorTransform(), walk->colorTransform());

    call(900, 0, clip(holder), {text("Walker"), text("gone"), number(1)});
    SObject* gone = named(holder, "gone");
    ASSERT_NE(gone, nullptr);
    ScriptObject* orphan = constructed(1106, 0, legacy.newPlainObject(), {legacy.displayObjectReference(gone)});
    ASSERT_NE(orphan, nullptr);
    call(900, 19, clip(gone), {});
    EXPECT_EQ(call(1106, 101, orphan, {}), ScriptAtom::undefined()) << "the clip went";
    call(1106, 102, orphan, {LegacyContext::objectAtom(matrix)});
}

// An attached bitmap shows the bitmap's pixels at its depth with the snapping named, and a clip
// drawn into another bitmap carries them there.
TEST_F(LegacyClipTest, AttachedBitmapsShowTheirPixels)
{
    LegacyRuntime& legacy = runtime();
    SObject* holder = named(root(), "holder");
    const auto made = [&](uint32_t colour) {
        return LegacyContext::objectAtom(
            constructed(1100, 0, legacy.newPlainObject(), {number(4), number(3), ScriptAtom::makeBool(false), number(colour)}));
    };
    const ScriptAtom pixels = made(0xFF3366);
    call(900, 25, clip(holder), {pixels});
    EXPECT_EQ(holder->firstChild, nullptr) << "a depth is needed";
    call(900, 25, clip(holder), {pixels, number(-16385)});
    EXPECT_EQ(holder->firstChild, nullptr) << "a negative stored depth";
    call(900, 25, clip(holder), {number(1), number(2)});
    EXPECT_EQ(holder->firstChild, nullptr) << "no bitmap";

    struct Case {
        const char* snapping;
        uint8_t mode;
    } const cases[] = {{"never", 0}, {"always", 1}, {"auto", 2}, {"sometimes", 2}};
    for (const Case& entry : cases) {
        call(900, 25, clip(holder), {pixels, number(2), text(entry.snapping), ScriptAtom::makeBool(true)});
        SObject* shown = holder->firstChild;
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->nextSibling, nullptr) << "the depth's former child left";
        EXPECT_EQ(shown->depth, 2 + 16384);
        ASSERT_EQ(shown->character->kind, display::SCharacter::BitmapShape);
        EXPECT_EQ(shown->character->pixelSnapping, entry.mode) << entry.snapping;
        EXPECT_TRUE(shown->character->smoothing);
        EXPECT_EQ(shown->character->bounds, (display::SRECT{0, 80, 0, 60}));
    }

    ScriptObject* target = constructed(1100, 0, legacy.newPlainObject(), {number(6), number(6), ScriptAtom::makeBool(true), number(0)});
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(shown(call(1100, 8, target, {legacy.displayObjectReference(holder)})), "0");
    EXPECT_EQ(shown(call(1100, 10, target, {number(3), number(2)})), std::to_string(0xFFFF3366u));
    EXPECT_EQ(shown(call(1100, 10, target, {number(4), number(2)})), "0") << "right of the bitmap";

    call(1100, 22, LegacyContext::asObject(pixels), {});
    call(900, 25, clip(holder), {pixels, number(3)});
    EXPECT_EQ(holder->firstChild->nextSibling, nullptr) << "a disposed bitmap is not attached";
}

}  // namespace
}  // namespace legacy
