#include "DeepChain.h"
#include "MovieFixtures.h"
#include "RecordingPlayer.h"

#include "display/Scale9Grid.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace displaytest {
namespace {

// A movie of the given version with the display fixture's characters, its root object on the main list.
struct Stage {
    RecordingPlayer player;
    ScriptPlayer movie {&player};

    explicit Stage(int version)
    {
        player.root = &movie;
        deliver(movie, displayMovie(version).build(MovieWriter::Compression::None));
    }
    DisplayTree& tree() { return player.tree; }
    SObject* root() { return movie.displayObject(); }
    SObject* place(SObject* parent, uint16_t id, int32_t depth, uint32_t flags = 0)
    {
        PlacementRecord record;
        record.flags = PlacementRecord::HasCharacter | PlacementRecord::HasMatrix | flags;
        record.character = movie.findCharacter(id);
        record.depth = depth;
        return tree().placeObject(parent, record);
    }
};

std::vector<int32_t> depths(const SObject* parent)
{
    std::vector<int32_t> out;
    for (const SObject* child = parent->firstChild; child; child = child->nextSibling)
        out.push_back(child->depth);
    return out;
}

TEST(Placement, TakenDepthByVersion)
{
    Stage v6(6);
    ASSERT_NE(v6.root(), nullptr);
    SObject* first = v6.place(v6.root(), 1, 3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(v6.place(v6.root(), 1, 3), nullptr);
    EXPECT_EQ(depths(v6.root()), (std::vector<int32_t> {3}));

    Stage v5(5);
    SObject* old = v5.place(v5.root(), 1, 3);
    SObject* front = v5.place(v5.root(), 1, 3);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(v5.root()->firstChild, front);
    EXPECT_EQ(front->nextSibling, old);
}

TEST(Placement, OutOfOrderDepthsRefusePlacement)
{
    Stage s(8);
    SObject* a = s.place(s.root(), 1, 1);
    SObject* b = s.place(s.root(), 1, 2);
    std::swap(a->depth, b->depth);
    EXPECT_EQ(s.place(s.root(), 1, 3), nullptr);
    EXPECT_EQ(s.place(s.root(), 1, 7), nullptr);
    EXPECT_EQ(depths(s.root()), (std::vector<int32_t> {2, 1}));

    // A placement without a character is bad content.
    PlacementRecord missing;
    missing.depth = 9;
    EXPECT_EQ(s.tree().placeObject(s.root(), missing), nullptr);
    EXPECT_TRUE(s.player.fatal);
}

TEST(Placement, GeneratedInstanceNames)
{
    Stage s(8);
    SObject* sprite = s.place(s.root(), 5, 1);
    SObject* shape = s.place(s.root(), 1, 2);
    SObject* button = s.place(s.root(), 3, 3);
    SObject* named = s.place(s.root(), 5, 4, PlacementRecord::HasName);
    EXPECT_EQ(sprite->name, "instance1");
    EXPECT_TRUE(sprite->flags & SObject::NameNotPublished);
    EXPECT_FALSE(shape->hasName);
    EXPECT_EQ(button->name, "instance2");
    EXPECT_TRUE(named->hasName);
    EXPECT_EQ(named->name, "");
}

TEST(Placement, ModifyingAScriptOwnedTransformChangesNothing)
{
    Stage s(8);
    SObject* shape = s.place(s.root(), 1, 1);
    PlacementRecord move;
    move.flags = PlacementRecord::Move | PlacementRecord::HasMatrix;
    move.depth = 1;
    move.matrix.tx = 400;
    EXPECT_EQ(s.tree().modifyObject(s.root(), move), shape);
    EXPECT_EQ(shape->matrix.tx, 400);
    shape->flags |= SObject::ScriptOwnedTransform;
    move.matrix.tx = 800;
    EXPECT_EQ(s.tree().modifyObject(s.root(), move), nullptr);
    EXPECT_EQ(shape->matrix.tx, 400);
    move.depth = 2;
    EXPECT_EQ(s.tree().modifyObject(s.root(), move), nullptr);
}

TEST(Placement, SpriteConstructedAtPlacementRunsItsFirstFrameOnce)
{
    for (bool immediate : {false, true}) {
        Stage s(8);
        s.tree().immediateConstruction = immediate;
        s.player.log.clear();
        s.player.actions.clear();
        SObject* sprite = s.place(s.root(), 2, 1, PlacementRecord::ScriptCreated);
        ASSERT_NE(sprite, nullptr);
        ASSERT_NE(sprite->ownTimeline, nullptr);
        EXPECT_EQ(s.player.count("place 1"), 1u) << immediate;
        EXPECT_EQ(depths(sprite), (std::vector<int32_t> {1}));
        EXPECT_EQ(sprite->ownTimeline->currentFrame(), 0);
        EXPECT_FALSE(sprite->ownTimeline->flags() & ScriptThread::SkipNextAdvance);
        const auto& events = s.player.events.log;
        EXPECT_EQ(std::count(events.begin(), events.end(), "construct instance1"), immediate ? 1 : 0);
        EXPECT_EQ(s.player.actions.size(), immediate ? 0u : 1u);
    }
}

// Placing a definition places what its first frame or its state shows, and so on down: one shown
// inside its own placement, or past the nesting bound, is refused as bad content.
TEST(Placement, DefinitionsThatNestWithoutEndAreRefused)
{
    auto sprite = [](MovieWriter& writer, uint16_t id, uint16_t shown) {
        const TagBody place = TagBody().u8(0x06).u16(1).u16(shown).matrix(0, 0);
        writer.tag(39, TagBody().u16(id).u16(1).u16((26 << 6) | uint32_t(place.size())).bytes(place.data()).u16(1 << 6).u16(0));
    };
    auto button = [](MovieWriter& writer, uint16_t id, uint16_t shown) {
        writer.tag(7, TagBody().u16(id).u8(0x01).u16(shown).u16(1).matrix(0, 0).u8(0).u8(0));
    };
    const int32_t bound = DisplayTree::kMaxPlacementNesting;
    const struct {
        const char* name;
        std::function<void(MovieWriter&)> define;
        int32_t placed; // nodes in the tree below the root afterwards
        bool refused;
    } cases[] = {
        {"sprite inside itself", [&](MovieWriter& w) { sprite(w, 1, 1); }, 1, true},
        {"sprites inside each other", [&](MovieWriter& w) { sprite(w, 1, 2), sprite(w, 2, 1); }, 2, true},
        {"buttons inside each other", [&](MovieWriter& w) { button(w, 2, 1), button(w, 1, 2); }, 2, true},
        {"chain within the bound", [&](MovieWriter& w) {
             w.tag(2, TagBody().u16(bound).rect(0, 200, 0, 200).u8(0).u8(0).u8(0));
             for (uint16_t id = uint16_t(bound - 1); id >= 1; --id)
                 sprite(w, id, uint16_t(id + 1));
         }, bound, false},
        {"chain past the bound", [&](MovieWriter& w) {
             w.tag(2, TagBody().u16(bound + 1).rect(0, 200, 0, 200).u8(0).u8(0).u8(0));
             for (uint16_t id = uint16_t(bound); id >= 1; --id)
                 sprite(w, id, uint16_t(id + 1));
         }, bound, true},
    };
    for (const auto& c : cases) {
        RecordingPlayer player;
        ScriptPlayer movie(&player);
        player.root = &movie;
        MovieWriter writer(10);
        writer.setFrameRect(0, 11000, 0, 8000);
        c.define(writer);
        writer.showFrame();
        writer.end();
        deliver(movie, writer.build(MovieWriter::Compression::None));
        ASSERT_FALSE(player.fatal) << c.name;
        PlacementRecord record;
        record.flags = PlacementRecord::HasCharacter | PlacementRecord::HasMatrix;
        record.character = movie.findCharacter(1);
        record.depth = 1;
        ASSERT_NE(player.tree.placeObject(movie.displayObject(), record), nullptr) << c.name;
        int32_t placed = 0;
        for (const SObject* node = movie.displayObject()->firstChild; node; node = node->firstChild)
            ++placed;
        EXPECT_EQ(placed, c.placed) << c.name;
        EXPECT_EQ(player.badContent > 0, c.refused) << c.name;
    }
}

TEST(Placement, PlacementReadsTheScalingGridAndLayerSwitches)
{
    Stage s(11);
    PlacementRecord record;
    record.flags = PlacementRecord::HasCharacter | PlacementRecord::HasCacheAsBitmap | PlacementRecord::HasVisible |
                   PlacementRecord::HasFilterList;
    record.character = s.movie.findCharacter(6);
    record.depth = 1;
    record.cacheAsBitmap = 1;
    record.visible = 0;
    record.filterLength = 3;
    SObject* shape = s.tree().placeObject(s.root(), record);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->aux().scale9Grid, (SRECT {200, 1800, 200, 1800}));
    ASSERT_NE(shape->layer(), nullptr);
    EXPECT_EQ(shape->layer()->options.flags, uint32_t(RenderRoot::CacheAsBitmap | RenderRoot::Filters));
    EXPECT_TRUE(s.tree().hasLayers);
    EXPECT_FALSE(shape->flags & SObject::Visible);
    EXPECT_TRUE(shape->flags & SObject::VisibilityFromPlacement);

    // Modification replaces the layer switches with the filter bit up to version 11.
    PlacementRecord filters;
    filters.flags = PlacementRecord::Move | PlacementRecord::HasFilterList;
    filters.depth = 1;
    filters.filterLength = 3;
    EXPECT_EQ(s.tree().modifyObject(s.root(), filters), shape);
    EXPECT_EQ(shape->layer()->options.flags, uint32_t(RenderRoot::Filters));

    Stage old(10);
    record.character = old.movie.findCharacter(6);
    SObject* older = old.tree().placeObject(old.root(), record);
    EXPECT_EQ(older->layer()->options.flags, uint32_t(RenderRoot::Filters));
    EXPECT_TRUE(older->flags & SObject::Visible);
}

TEST(Node, ModifiedMarksAncestorsUpToTheFirstMarked)
{
    Stage s(8);
    SObject* a = s.place(s.root(), 5, 1);
    SObject* b = s.place(a, 5, 1);
    SObject* c = s.place(b, 1, 1);
    SObject* d = s.place(b, 1, 2);
    for (SObject* o : {s.root(), a, b, c, d})
        o->flags &= ~(SObject::Changed | SObject::DescendantChanged);
    b->flags |= SObject::DescendantChanged;
    c->modified(SObject::Changed);
    EXPECT_TRUE(c->flags & SObject::Changed);
    EXPECT_FALSE(c->flags & SObject::DescendantChanged);
    EXPECT_FALSE(a->flags & SObject::DescendantChanged);
    EXPECT_TRUE(s.tree().mainList().needsCalc);
    b->flags &= ~SObject::DescendantChanged;
    c->modified(SObject::Changed);
    EXPECT_TRUE(b->flags & SObject::DescendantChanged);
    EXPECT_TRUE(a->flags & SObject::DescendantChanged);
    a->flags &= ~SObject::DescendantChanged;
    d->modified(SObject::Changed);
    EXPECT_FALSE(a->flags & SObject::DescendantChanged);
}

TEST(Node, AuxiliaryRecordIsCopiedOnFirstWrite)
{
    SObject node;
    node.setColorTransform(ColorTransform());
    node.setBlendMode(1);
    node.setMaskPartner(nullptr);
    node.setFocusRect(-1);
    EXPECT_FALSE(node.hasOwnAux());
    node.setRatio(7);
    ASSERT_TRUE(node.hasOwnAux());
    EXPECT_EQ(node.aux().tabIndex, -1);
    EXPECT_EQ(node.aux().blendMode, 1);
    EXPECT_EQ(node.aux().auxFlags & 3, SObjectAuxiliaryData::FocusRectUnset);
    EXPECT_TRUE(node.aux().scale9Grid.isEmpty());
    EXPECT_TRUE(node.aux().colorTransform.isIdentity());
    EXPECT_EQ(node.swfVersion(), SObject::versionOutsideTimeline);
}

struct Decomposition {
    float a, b, c, d;
    double xScale, yScale, rotation;
};

TEST(Node, SetMatrixKeepsTheCacheFromVersion9)
{
    // Oracle: python3 math.hypot and math.atan2 over the float32 coefficients.
    static const Decomposition cases[] = {
        {1.5f, 0.5f, 0.25f, -2.0f, 158.11388300841898, -201.55644370746373, 18.43494882292201},
        {-1.8350000381469727f, 1.024999976158142f, -2.4489998817443848f, 1.5460000038146973f, 210.18682382879246,
         -289.615545725347, 150.8130132472483},
        {-2.0920000076293945f, 1.2389999628067017f, 1.347000002861023f, 1.5959999561309814f, 243.1375112926098,
         -208.8450350781098, 149.36359901790948},
        {-0.35199999809265137f, 2.194999933242798f, 2.927000045776367f, -2.305999994277954f, 222.30449175833388,
         -372.6253512790666, 99.11063703211188},
        {0.10100000351667404f, 2.749000072479248f, 1.434999942779541f, -0.33500000834465027f, 275.0854848806327,
         -147.3584012321049, 87.89586320981472},
        {-1.1720000505447388f, 2.7179999351501465f, -2.489000082015991f, 1.562999963760376f, 295.99168511890787,
         293.90628259686025, 113.32567842663985},
    };
    Stage v9(9);
    SObject* node = v9.place(v9.root(), 1, 1);
    for (const Decomposition& c : cases) {
        MATRIX m;
        m.setFloats(c.a, c.b, c.c, c.d);
        node->setMatrix(m);
        EXPECT_NEAR(node->xScale, c.xScale, 1e-9);
        EXPECT_NEAR(node->yScale, c.yScale, 1e-9);
        EXPECT_NEAR(node->rotation, c.rotation, 1e-9);
    }
    node->setMatrix(MATRIX::scaleFixed(0x20000, 0x10000));
    EXPECT_EQ(node->xScale, 200);
    EXPECT_EQ(node->rotation, 0);

    Stage v8(8);
    SObject* old = v8.place(v8.root(), 1, 1);
    MATRIX mirrored;
    mirrored.setFloats(1.5f, 0.5f, 0.25f, -2.0f);
    old->setMatrix(mirrored);
    EXPECT_EQ(old->matrix, mirrored);
    EXPECT_EQ(old->xScale, 100);
    EXPECT_EQ(old->yScale, 100);
}

TEST(Node, ScaleAndVisibilityProperties)
{
    Stage s(8);
    SObject* shape = s.place(s.root(), 1, 1);
    s.tree().setNumericProperty(shape, 2, 50);
    EXPECT_FLOAT_EQ(shape->matrix.fa(), 0.5f);
    s.tree().setNumericProperty(shape, 8, 20);  // 200 twips wide at scale 1 is 10 px
    EXPECT_NEAR(shape->xScale, 200, 1e-9);
    s.tree().setNumericProperty(shape, 0, 12.5);
    EXPECT_EQ(shape->matrix.tx, 250);
    s.tree().setNumericProperty(shape, 7, 0);
    EXPECT_FALSE(shape->flags & SObject::Visible);
    SObject* empty = s.place(s.root(), 5, 2);
    s.tree().setNumericProperty(empty, 8, 30);
    EXPECT_EQ(empty->xScale, 0);
}

TEST(StageLayout, ScaleModesAndAlignment)
{
    Stage s(8);
    DisplayList& list = s.tree().mainList();
    const SRECT movie {0, 11000, 0, 8000};
    list.layoutStage(movie, {0, 1100, 0, 800}, 0, DisplayList::ShowAll);
    EXPECT_FLOAT_EQ(list.stageMatrix().fa(), 0.1f);
    EXPECT_FLOAT_EQ(list.stageMatrix().fd(), 0.1f);
    EXPECT_EQ(list.stageMatrix().tx, 0);
    EXPECT_EQ(list.stageMatrix().ty, 0);

    // An identical second call leaves the stage alone.
    list.renderRoot()->clearDirty();
    list.root()->flags &= ~SObject::Changed;
    list.layoutStage(movie, {0, 1100, 0, 800}, 0, DisplayList::ShowAll);
    EXPECT_EQ(list.renderRoot()->dirtyCount, 0);
    EXPECT_FALSE(list.root()->flags & SObject::Changed);

    // Within 2 pixels of the movie's aspect the two factors stay apart.
    list.layoutStage(movie, {0, 1101, 0, 800}, 0, DisplayList::ShowAll);
    EXPECT_NE(list.stageMatrix().fa(), list.stageMatrix().fd());
    list.layoutStage(movie, {0, 1200, 0, 800}, 0, DisplayList::ShowAll);
    EXPECT_EQ(list.stageMatrix().fa(), list.stageMatrix().fd());

    list.layoutStage(movie, {0, 1200, 0, 1000}, 0, DisplayList::NoScale | int32_t(DisplayList::AlignRight) | DisplayList::AlignBottom);
    EXPECT_FLOAT_EQ(list.stageMatrix().fa(), 0.05f);
    EXPECT_EQ(list.stageMatrix().transformPoint({11000, 8000}), (SPOINT {1200, 1000}));
    list.layoutStage(movie, {0, 1200, 0, 1000}, 1, DisplayList::NoScale);
    EXPECT_EQ(list.pixelScale(), 2);
    EXPECT_EQ(list.stageMatrix().transformPoint({5500, 4000}), (SPOINT {1200, 1000}));
}

TEST(StageLayout, FixedRulesBeforeVersion8)
{
    Stage s(7);
    DisplayList& list = s.tree().mainList();
    list.layoutStage({0, 11000, 0, 8000}, {0, 1100, 0, 800}, 0, DisplayList::ShowAll);
    EXPECT_FALSE(list.stageMatrix().isFloat());
    EXPECT_EQ(list.stageMatrix().a, 6554);
    EXPECT_EQ(list.stageMatrix().tx, 0);
}

TEST(StageLayout, BackgroundPriorities)
{
    Stage s(8);
    DisplayList& list = s.tree().mainList();
    list.setBackgroundColor(0xff112233, 2);
    list.setBackgroundColor(0xff445566, 1);
    EXPECT_EQ(list.backgroundColor, 0xff112233u);
    list.setBackgroundColor(0xff778899, -1);
    EXPECT_EQ(list.backgroundColor, 0xff778899u);
    EXPECT_EQ(list.backgroundPriority, 2);
}

TEST(DisplayLists, AddingAListEndsRunningWalks)
{
    Stage s(8);
    DisplayListIterator walk(s.tree().lists(), true);
    EXPECT_EQ(walk.next(), &s.tree().mainList());
    walk.rewind();
    DisplayList window(&s.tree());
    s.tree().lists().add(&window);
    EXPECT_EQ(walk.next(), nullptr);
    walk.rewind();
    EXPECT_EQ(walk.next(), &window);
    s.tree().lists().remove(&window);
}

} // namespace
} // namespace displaytest

namespace displaytest {
namespace {

ScriptDisplayObject* fakeScriptObject()
{
    static int token;
    return reinterpret_cast<ScriptDisplayObject*>(&token);
}

TEST(Removal, SecondRemovalFromTheRemovedHandlerIsError2094)
{
    Stage s(10);
    SObject* clip = s.place(s.root(), 5, 1);
    clip->setScriptObject(fakeScriptObject());
    int nested = -1;
    s.player.events.onEvent = [&](SObject* target, const char* type) {
        if (std::string(type) == "removed")
            nested = s.tree().removeObject(target, true);
    };
    EXPECT_EQ(s.tree().removeObject(clip, true), DisplayTree::NoError);
    EXPECT_EQ(nested, DisplayTree::RemovalInProgress);
    EXPECT_EQ(clip->parent, nullptr);
    EXPECT_TRUE(clip->flags & SObject::Detached);
    EXPECT_FALSE(clip->flags & SObject::ScriptRemoval);
    s.tree().destroyTree(clip);
}

TEST(Removal, ContainerAddedIntoItsOwnSubtreeIsError2150)
{
    Stage s(10);
    SObject* outer = s.place(s.root(), 5, 1);
    SObject* inner = s.place(outer, 5, 1);
    EXPECT_EQ(s.tree().insertChildAt(outer, inner, 0, true), DisplayTree::AddedToOwnSubtree);
    EXPECT_EQ(s.tree().insertChildAt(outer, outer, 0, true), DisplayTree::AddedToOwnSubtree);
    EXPECT_EQ(outer->parent, s.root());

    // A container without a parent is refused too: the link would close a cycle.
    PlacementRecord record;
    record.flags = PlacementRecord::HasCharacter;
    record.character = s.movie.findCharacter(5);
    SObject* loose = s.tree().placeObject(nullptr, record);
    SObject* child = s.tree().placeObject(nullptr, record);
    ASSERT_EQ(s.tree().insertChildAt(child, loose, 0, false), DisplayTree::NoError);
    EXPECT_EQ(s.tree().insertChildAt(loose, child, 0, false), DisplayTree::AddedToOwnSubtree);
    s.tree().destroyTree(loose);
}

TEST(Removal, UnloadHandlerKeepsTheClipAtTheUnloadDepth)
{
    Stage s(6);
    SObject* clip = s.place(s.root(), 5, 3);
    s.place(s.root(), 1, 4);
    s.player.events.unloadHandlers.insert(clip);
    EXPECT_FALSE(s.tree().removeObjectAtDepth(s.root(), 3, nullptr));
    EXPECT_EQ(clip->depth, -4);
    EXPECT_EQ(clip->parent, s.root());
    EXPECT_TRUE(s.tree().pendingUnload);
    EXPECT_EQ(depths(s.root()), (std::vector<int32_t> {-4, 4}));
    // A second removal while the handler is pending changes nothing.
    EXPECT_FALSE(s.tree().removeObjectAtDepth(s.root(), -4, nullptr));
    EXPECT_TRUE(s.tree().removeObjectAtDepth(s.root(), 4, nullptr));
    EXPECT_EQ(s.root()->firstChild, clip);
    EXPECT_EQ(clip->nextSibling, nullptr);
}

TEST(Removal, UnloadKeepsSpritesWithHandlersAndRemovesShapes)
{
    Stage s(6);
    SObject* outer = s.place(s.root(), 5, 2);
    SObject* inner = s.place(outer, 5, 1);
    s.place(outer, 1, 2);
    s.player.events.unloadHandlers.insert(inner);
    EXPECT_FALSE(s.tree().removeObjectAtDepth(s.root(), 2, nullptr));
    EXPECT_EQ(outer->depth, -3);
    EXPECT_EQ(depths(outer), (std::vector<int32_t> {1}));
    EXPECT_EQ(outer->firstChild, inner);
    EXPECT_TRUE(inner->ownTimeline->flags() & ScriptThread::Unloading);
}

TEST(Removal, EveryDeletedNodeIsAnnouncedBeforeItGoes)
{
    Stage s(6);
    SObject* outer = s.place(s.root(), 5, 2);
    SObject* inner = s.place(outer, 1, 1);
    s.place(s.root(), 1, 3);
    EXPECT_TRUE(s.tree().removeObjectAtDepth(s.root(), 2, nullptr));
    EXPECT_EQ(s.player.events.destroyed, (std::vector<const SObject*> {inner, outer}));
}

// The ways a tree comes down: its timeline removes it at its depth, unloading it first, or script takes it
// off the list and its keeper destroys it once its objects are gone.
struct TakeDown {
    const char* what;
    int version;
    bool byScript;

    void apply(Stage& s, SObject* object) const
    {
        if (!byScript) {
            EXPECT_TRUE(s.tree().removeObjectAtDepth(object->parent, object->depth, nullptr));
            return;
        }
        EXPECT_EQ(s.tree().removeObject(object, true), DisplayTree::NoError);
        s.tree().destroyTree(object);
    }
};
constexpr TakeDown takeDowns[] = {{"timeline, version 6", 6, false}, {"timeline, version 10", 10, false}, {"script", 10, true}};

// Children go before their parent and siblings in their order, each unloaded before it goes.
TEST(Removal, ATreeIsDestroyedChildrenFirstInSiblingOrder)
{
    for (const TakeDown& takeDown : takeDowns) {
        SCOPED_TRACE(takeDown.what);
        Stage s(takeDown.version);
        SObject* outer = s.place(s.root(), 5, 2);
        SObject* left = s.place(outer, 5, 1);
        SObject* leftA = s.place(left, 5, 1);
        SObject* leftB = s.place(left, 1, 2);
        SObject* right = s.place(outer, 1, 2);
        const std::vector<std::string> unloads {"clip event 4 " + leftA->name, "clip event 4 " + left->name,
                                                "clip event 4 " + outer->name};
        s.player.events.log.clear();
        takeDown.apply(s, outer);
        EXPECT_EQ(s.player.events.destroyed, (std::vector<const SObject*> {leftA, leftB, left, right, outer}));
        if (!takeDown.byScript) {
            EXPECT_EQ(s.player.events.log, unloads);
        }
        EXPECT_EQ(depths(s.root()), (std::vector<int32_t> {}));
    }
}

// The bottom of a chain nested far deeper than the stack reaches, in a sprite with an unload handler: the
// timeline's removal keeps the whole chain for it, and a later teardown takes it all.
TEST(DeepTree, AnUnloadHandlerAtTheBottomOfAChainKeepsTheChain)
{
    Stage s(6);
    SObject* outer = s.place(s.root(), 5, 2);
    DeepChain chain(outer);
    SObject* bottom = chain.top;
    while (bottom->firstChild)
        bottom = bottom->firstChild;
    SObject* handler = s.place(bottom, 5, 1);
    s.player.events.unloadHandlers.insert(handler);
    EXPECT_FALSE(s.tree().removeObjectAtDepth(s.root(), 2, nullptr));
    EXPECT_EQ(outer->depth, -3);
    EXPECT_EQ(bottom->firstChild, handler);
    EXPECT_TRUE(s.player.events.destroyed.empty());
    s.tree().destroyChildren(s.root());
    chain.takenDown();
    EXPECT_EQ(s.player.events.destroyed.size(), size_t(deepChainLength) + 2);
}

// A chain nested far deeper than the stack reaches is moved, and then removed and destroyed deepest first,
// in time linear in its depth.
TEST(DeepTree, AChainIsMovedAndTornDownWithItsParent)
{
    for (const TakeDown& takeDown : takeDowns) {
        SCOPED_TRACE(takeDown.what);
        Stage s(takeDown.version);
        SObject* outer = s.place(s.root(), 5, 2);
        DeepChain chain(outer);
        SObject* other = s.place(s.root(), 5, 3);
        ASSERT_EQ(s.tree().insertChildAt(chain.top, other, 0, false), DisplayTree::NoError);
        ASSERT_EQ(s.tree().insertChildAt(chain.top, outer, 0, false), DisplayTree::NoError);
        SObject* bottom = chain.top;
        while (bottom->firstChild)
            bottom = bottom->firstChild;
        EXPECT_EQ(bottom->renderRoot, outer->renderRoot);
        takeDown.apply(s, outer);
        chain.takenDown();
        const std::vector<const SObject*>& destroyed = s.player.events.destroyed;
        ASSERT_EQ(destroyed.size(), size_t(deepChainLength) + 1);
        EXPECT_EQ(destroyed.front(), bottom);
        EXPECT_EQ(destroyed[deepChainLength - 1], chain.top);
        EXPECT_EQ(destroyed.back(), outer);
        EXPECT_EQ(depths(s.root()), (std::vector<int32_t> {3}));
    }
}

// While a rebuild runs, constructing what it placed goes down a chain nested far deeper than the stack
// reaches, to the clip at its bottom.
TEST(DeepTree, ConstructingAPlacedChainReachesItsBottom)
{
    Stage s(10);
    DisplayList& list = s.tree().mainList();
    list.beginRebuild(0, s.root());
    SObject* outer = s.place(s.root(), 5, 2);
    DeepChain chain(outer);
    SObject* bottom = outer;
    for (SObject* node = chain.top; node; node = node->firstChild) {
        node->character = outer->character;
        bottom = node;
    }
    SObject* clip = s.place(bottom, 5, 1);
    ASSERT_FALSE(clip->flags & SObject::ConstructionStarted);
    s.tree().constructPlacedObject(outer);
    EXPECT_TRUE(clip->flags & SObject::ConstructionStarted);
    list.endRebuild(0);
}

TEST(Removal, InsertAtIndexZeroGoesFirstAtTheScriptDepth)
{
    Stage s(10);
    s.place(s.root(), 1, 1);
    s.place(s.root(), 1, 2);
    ASSERT_EQ(s.root()->numChildren(), 2);
    PlacementRecord record;
    record.flags = PlacementRecord::HasCharacter;
    record.character = s.movie.findCharacter(1);
    SObject* added = s.tree().placeObject(nullptr, record);
    ASSERT_EQ(s.tree().insertChildAt(added, s.root(), 0, true), DisplayTree::NoError);
    EXPECT_EQ(s.root()->firstChild, added);
    EXPECT_EQ(added->depth, SObject::scriptInsertedDepth);
    EXPECT_TRUE(added->flags & SObject::ScriptOwnedTransform);
    EXPECT_EQ(s.root()->childAt(0), added);
    EXPECT_EQ(s.root()->numChildren(), 3);

    // Appending behind the last child keeps the index and extends it.
    SObject* last = s.tree().placeObject(nullptr, record);
    s.tree().insertChildAt(last, s.root(), 3, true);
    EXPECT_FALSE(s.root()->flags & SObject::ChildIndexStale);
    EXPECT_EQ(s.root()->childAt(3), last);
}

TEST(Removal, RebuildKeepsMatchingObjectsAndScriptInsertedOnes)
{
    Stage s(10);
    SObject* clip = s.place(s.root(), 5, 1);
    SObject* shape = s.place(s.root(), 1, 2);
    PlacementRecord record;
    record.flags = PlacementRecord::HasCharacter;
    record.character = s.movie.findCharacter(1);
    SObject* added = s.tree().placeObject(nullptr, record);
    s.tree().insertChildAt(added, s.root(), 2, false);
    s.place(s.root(), 1, 5);

    DisplayList& list = s.tree().mainList();
    list.beginRebuild(0, s.root());
    EXPECT_EQ(list.constructionTop(), s.root());
    record.flags = PlacementRecord::HasCharacter | PlacementRecord::HasMatrix;
    record.character = s.movie.findCharacter(5);
    record.matrix.tx = 300;
    record.depth = 1;
    s.tree().placeObject(s.root(), record);
    s.place(s.root(), 1, 2);
    list.endRebuild(0);

    ASSERT_EQ(s.root()->firstChild, clip);
    EXPECT_EQ(clip->matrix.tx, 300);
    ASSERT_EQ(clip->nextSibling, shape);
    ASSERT_EQ(shape->nextSibling, added);
    EXPECT_EQ(added->nextSibling, nullptr);
    EXPECT_EQ(list.constructionTop(), nullptr);
}

TEST(Removal, SwapDepths)
{
    Stage s(6);
    SObject* a = s.place(s.root(), 5, 1);
    SObject* b = s.place(s.root(), 1, 2);
    SObject* c = s.place(s.root(), 1, 3);
    s.tree().swapDepth(s.root(), 1, s.root(), 3);
    EXPECT_EQ(s.root()->firstChild, c);
    EXPECT_EQ(c->nextSibling, b);
    EXPECT_EQ(b->nextSibling, a);
    EXPECT_EQ(depths(s.root()), (std::vector<int32_t> {1, 2, 3}));
    EXPECT_EQ(a->ownTimeline->layer(), 3);
    s.tree().swapDepth(s.root(), 2, s.root(), 3);
    EXPECT_EQ(depths(s.root()), (std::vector<int32_t> {1, 2, 3}));
    EXPECT_EQ(s.root()->childAt(1), a);

    // An empty target depth: the object moves and its old depth stays empty.
    s.tree().swapDepth(s.root(), 1, s.root(), 9);
    EXPECT_EQ(depths(s.root()), (std::vector<int32_t> {2, 3, 9}));
    EXPECT_EQ(s.root()->childAt(2), c);
    EXPECT_TRUE(c->flags & SObject::ScriptOwnedTransform);
}

TEST(ChildIndex, FlaggedVideosCountBeforeVersion13)
{
    for (int version : {12, 13}) {
        Stage s(version);
        s.movie.findCharacter(4)->flags |= 0x40;
        SObject* clip = s.place(s.root(), 5, 1);
        s.place(clip, 1, 1);
        s.place(clip, 1, 2);
        s.place(clip, 4, 3);
        EXPECT_EQ(clip->numChildren(), version >= 13 ? 2 : 3) << version;
    }
}

TEST(ChildIndex, FlaggedChildIsSkippedAndIndexingGoesOn)
{
    Stage s(10);
    SObject* a = s.place(s.root(), 1, 1);
    SObject* b = s.place(s.root(), 1, 2);
    SObject* c = s.place(s.root(), 1, 3);
    s.player.events.excludedFromIndex.insert(b);
    EXPECT_EQ(s.root()->numChildren(), 2);
    EXPECT_EQ(s.root()->childAt(0), a);
    EXPECT_EQ(s.root()->childAt(1), c);
}

TEST(Bounds, PixelBoundsRoundOutwards)
{
    EXPECT_EQ(SObject::pixelRect({2, 8, 2, 8}, 4), (SRECT {0, 2, 0, 2}));
    EXPECT_EQ(SObject::pixelRect({-8, -2, 0, 0}, 4), (SRECT {-2, 0, 0, 0}));
    Stage s(10);
    s.tree().mainList().renderRoot()->raster.pixelScale = 4;
    SObject* shape = s.place(s.root(), 1, 1);
    shape->matrix.tx = 6;
    EXPECT_EQ(shape->pixelBounds(), (SRECT {1, 51, 0, 50}));
}

TEST(Bounds, ContentBoundsApplyChildMatricesFromVersion12)
{
    for (int version : {11, 12}) {
        Stage s(version);
        SObject* clip = s.place(s.root(), 5, 1);
        SObject* child = s.place(clip, 1, 1);
        child->matrix.tx = 1000;
        const SRECT expected = version >= 12 ? SRECT {1000, 1200, 0, 200} : SRECT {0, 200, 0, 200};
        EXPECT_EQ(clip->contentBounds(), expected) << version;
    }
}

TEST(Bounds, ConcatenatedMatrixAndThreeDimensionalObjects)
{
    Stage s(10);
    s.tree().mainList().layoutStage({0, 11000, 0, 8000}, {0, 550, 0, 400}, 0, DisplayList::ShowAll);
    SObject* clip = s.place(s.root(), 5, 1);
    clip->matrix = MATRIX::scaleFixed(0x20000, 0x20000);
    SObject* shape = s.place(clip, 1, 1);
    shape->matrix.tx = 100;
    MATRIX out;
    ASSERT_TRUE(shape->concatenatedMatrix(out));
    EXPECT_TRUE(out.isFloat());
    EXPECT_EQ(out.getA(), 2.0);
    EXPECT_EQ(out.tx, 200);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    shape->make3DLayer(identity);
    EXPECT_FALSE(shape->concatenatedMatrix(out));
}

// Turning 3-D moves the 2-D matrix into the 3-D transform; the containers around 3-D content turn 3-D
// too, so that the transforms compose through them.
TEST(ThreeDState, TheTwoDMatrixMovesIntoTheLayerAndContainersAroundThreeDContentFollow)
{
    Stage s(10);
    SObject* outer = s.place(s.root(), 5, 1);
    SObject* middle = s.place(outer, 5, 1);
    SObject* inner = s.place(middle, 5, 1);
    SObject* leaf = s.place(inner, 1, 1);
    leaf->setMatrix(MATRIX::scaleFloat(2, 2));
    leaf->matrix.tx = 100;
    leaf->matrix.ty = 50;
    EXPECT_FALSE(leaf->has3DMatrix());

    leaf->make3DLayer();
    ASSERT_TRUE(leaf->has3DMatrix());
    EXPECT_EQ(leaf->matrix, MATRIX::identity(leaf->matrix.isFloat()));
    const float* m = leaf->transform3D()->matrix;
    EXPECT_EQ(std::vector<float>(m, m + 16), (std::vector<float> {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 100, 50, 0, 1}));
    EXPECT_EQ(leaf->find3DAncestor(), nullptr);

    // Upward: the containers between a 3-D object and its 3-D ancestor.
    outer->make3DLayer();
    EXPECT_EQ(leaf->find3DAncestor(), outer);
    leaf->copy3DState(outer);
    EXPECT_TRUE(middle->has3DMatrix());
    EXPECT_TRUE(inner->has3DMatrix());
    EXPECT_EQ(leaf->find3DAncestor(), inner);

    // Downward: a container holding 3-D content below a 3-D ancestor; none without an ancestor.
    SObject* holder = s.place(outer, 5, 2);
    SObject* deep = s.place(holder, 1, 1);
    deep->make3DLayer();
    holder->copy3DState(nullptr);
    EXPECT_FALSE(holder->has3DMatrix());
    holder->copy3DState(outer);
    EXPECT_TRUE(holder->has3DMatrix());
}

// Without a projection of its own or of a parent, an object under the stage sees the stage's default,
// made once and kept, centred on the stage; a nearer own projection wins; off every list there is none.
TEST(ThreeDState, TheStagesDefaultProjectionIsSeenUnlessANearerOneIsSet)
{
    Stage s(10);
    DisplayList& list = s.tree().mainList();
    list.rootMovie = &s.movie;
    SObject* outer = s.place(s.root(), 5, 1);
    SObject* leaf = s.place(outer, 1, 1);

    PerspectiveProjection* seen = leaf->findProjection();
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen, list.root()->projection());
    EXPECT_EQ(list.root()->findProjection(), seen);
    const SRECT frame = s.movie.frameRect();
    EXPECT_FLOAT_EQ(seen->centre[0], float(frame.xmax - frame.xmin) / 40);
    EXPECT_FLOAT_EQ(seen->centre[1], float(frame.ymax - frame.ymin) / 40);
    EXPECT_NEAR(seen->fieldOfView, 55 * 3.14159265358979 / 180, 1e-9);
    EXPECT_EQ(leaf->findProjection(), seen);

    outer->setProjection(std::make_unique<PerspectiveProjection>(SRECT {0, 2000, 0, 1000}));
    EXPECT_EQ(leaf->findProjection(), outer->projection());
    EXPECT_EQ(s.root()->findProjection(), seen);

    SObject loose;
    EXPECT_EQ(loose.findProjection(), nullptr);
}

// The full 3-D matrix: the object's own matrix first, then each parent's, 2-D ones as flat 4 x 4
// matrices and 3-D layers by their transforms, up to the stage; a 2-D root has none.
TEST(ThreeDState, TheThreeDMatrixComposesTheChainUpToTheStage)
{
    Stage s(10);
    SObject* holder = s.place(s.root(), 5, 1);
    holder->setMatrix(MATRIX::scaleFloat(2, 2));
    holder->matrix.tx = 400;
    SObject* card = s.place(holder, 1, 1);
    // A quarter turn about y, moved 100 twips right and 60 deep.
    const float turned[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 100, 0, 60, 1};
    card->make3DLayer(turned);
    SObject* leaf = s.place(card, 1, 1);
    leaf->matrix.tx = 20;

    auto apply = [](const Matrix4& m, float x, float y) {
        const float point[3] = {x, y, 0};
        float out[4];
        Matrix4::transformPoint(m, point, out);
        return std::vector<float> {out[0], out[1], out[2]};
    };
    Matrix4 m;
    ASSERT_TRUE(leaf->get3DMatrix(m));
    // (10, 5) + 20 right = (30, 5) -> turned: (100, 5, 30) -> holder: (600, 10, 30).
    EXPECT_EQ(apply(m, 10, 5), (std::vector<float> {600, 10, 30}));
    // Stopped below the holder, and on into a projection's eye space: stage pixels around its
    // centre, scaled, the eye at depth 0.
    Matrix4::setDiagonal(m, 1);
    leaf->concatenated3DMatrix(m, nullptr, holder);
    EXPECT_EQ(apply(m, 10, 5), (std::vector<float> {100, 5, 30}));
    const PerspectiveProjection projection;
    ASSERT_TRUE(leaf->get3DMatrix(m, &projection));
    const std::vector<float> eye = apply(m, 10, 5);
    EXPECT_FLOAT_EQ(eye[0], (600.0f / 20 - projection.centre[0]) * projection.scale);
    EXPECT_FLOAT_EQ(eye[1], (10.0f / 20 - projection.centre[1]) * projection.scale);
    EXPECT_FLOAT_EQ(eye[2], 30.0f / 20 * projection.scale + projection.focalLength);

    // A device point must lie where the 3-D layers on the way show (edges inclusive); a layer not drawn as one at
    // the last render does not say.
    display::RenderRoot& cardRoot = *card->layer();
    cardRoot.layerBounds = {100, 200, 50, 80};
    struct PointCase {
        display::SPOINT point;
        bool layerLastRender;
        bool hits;
    };
    for (const PointCase& c : {PointCase{{150, 60}, true, true}, PointCase{{200, 80}, true, true},
                               PointCase{{201, 60}, true, false}, PointCase{{150, 49}, true, false},
                               PointCase{{201, 60}, false, true}}) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        cardRoot.previousOptions.flags = c.layerLastRender ? cardRoot.options.flags : 0;
        Matrix4::setDiagonal(m, 1);
        EXPECT_EQ(leaf->concatenated3DMatrix(m, nullptr, nullptr, &c.point), c.hits);
    }
    cardRoot.previousOptions.flags = cardRoot.options.flags;
    cardRoot.layerBounds.setEmpty();
    const display::SPOINT far {display::SRECT::emptyEdge, display::SRECT::emptyEdge};
    EXPECT_FALSE(leaf->concatenated3DMatrix(m, nullptr, nullptr, &far)) << "a layer shown nowhere";

    // A root: 2-D, with an auxiliary record but no layer root, it is no 3-D layer and has no matrix;
    // 3-D, its own transform.
    SObject loose;
    loose.setTabIndex(3);
    ASSERT_TRUE(loose.hasOwnAux());
    EXPECT_FALSE(loose.has3DMatrix());
    EXPECT_FALSE(loose.get3DMatrix(m));
    EXPECT_EQ(apply(m, 10, 5), (std::vector<float> {10, 5, 0}));
    loose.make3DLayer(turned);
    ASSERT_TRUE(loose.get3DMatrix(m));
    EXPECT_EQ(apply(m, 10, 5), (std::vector<float> {100, 5, 50}));
}

// Each object counts the 3-D transforms below it, so that the walk for 3-D layers inside others skips
// what holds none: the counts follow a layer made, moved between parents, removed and flattened.
TEST(ThreeDState, TheCountOfThreeDLayersBelowFollowsTheTree)
{
    Stage s(10);
    SObject* top = s.tree().mainList().root();
    SObject* left = s.place(s.root(), 5, 1);
    SObject* right = s.place(s.root(), 5, 2);
    SObject* holder = s.place(left, 5, 1);
    SObject* card = s.place(holder, 1, 1);
    auto counts = [&] {
        return std::vector<int32_t> {top->layers3DBelow, s.root()->layers3DBelow, left->layers3DBelow, right->layers3DBelow,
                                     holder->layers3DBelow};
    };
    EXPECT_EQ(counts(), (std::vector<int32_t> {0, 0, 0, 0, 0}));
    card->make3DLayer();
    EXPECT_EQ(counts(), (std::vector<int32_t> {1, 1, 1, 0, 1}));
    holder->make3DLayer();
    EXPECT_EQ(counts(), (std::vector<int32_t> {2, 2, 2, 0, 1}));

    ASSERT_EQ(s.tree().insertChildAt(holder, right, 0, false), DisplayTree::NoError);
    EXPECT_EQ(counts(), (std::vector<int32_t> {2, 2, 0, 2, 1}));
    s.tree().swapDepth(right, holder->depth, left, 7);
    EXPECT_EQ(holder->parent, left);
    EXPECT_EQ(counts(), (std::vector<int32_t> {2, 2, 2, 0, 1}));

    ASSERT_EQ(s.tree().removeObject(holder, false), DisplayTree::NoError);
    EXPECT_EQ(counts(), (std::vector<int32_t> {0, 0, 0, 0, 1}));
    ASSERT_EQ(s.tree().insertChildAt(holder, right, 0, false), DisplayTree::NoError);
    EXPECT_EQ(counts(), (std::vector<int32_t> {2, 2, 0, 2, 1}));
    card->drop3DTransform();
    EXPECT_EQ(counts(), (std::vector<int32_t> {1, 1, 0, 1, 0}));

    // Placed 3-D content leaves with its object when the timeline removes it.
    SObject* placed = s.place(left, 1, 3);
    placed->make3DLayer();
    EXPECT_EQ(counts(), (std::vector<int32_t> {2, 2, 1, 1, 0}));
    EXPECT_TRUE(s.tree().removeObjectAtDepth(left, 3, nullptr));
    EXPECT_EQ(counts(), (std::vector<int32_t> {1, 1, 0, 1, 0}));
}

TEST(Bounds, TheRootStandsOnTheStageAndAnObjectOffEveryListStaysInTwips)
{
    Stage s(10);
    DisplayList& list = s.tree().mainList();
    list.layoutStage({0, 11000, 0, 8000}, {0, 1100, 0, 800}, 0, DisplayList::ShowAll);
    SObject* root = list.root();
    ASSERT_NE(root, nullptr);
    root->matrix = MATRIX::translation(40, 0, false);
    MATRIX device;
    ASSERT_TRUE(root->deviceMatrix(device));
    EXPECT_EQ(device.transformPoint({100, 0}), list.stageMatrix().transformPoint({100, 0}));

    SObject parent;
    SObject child;
    parent.matrix = MATRIX::scaleFixed(0x20000, 0x20000);
    child.parent = &parent;
    parent.firstChild = &child;
    child.matrix = MATRIX::translation(100, 0, false);
    MATRIX out;
    ASSERT_TRUE(child.concatenatedMatrix(out));
    EXPECT_EQ(out.tx, 200);
    EXPECT_EQ(out.getA(), 2.0);
    parent.firstChild = nullptr;
}

TEST(Scale9, CellsKeepTheCornersUnscaled)
{
    Stage s(7);
    SObject* shape = s.place(s.root(), 6, 1);
    ASSERT_FALSE(shape->aux().scale9Grid.isEmpty());
    shape->matrix = MATRIX::scaleFixed(0x20000, 0x20000);
    Scale9Grid grid;
    ASSERT_NE(shape->scale9GridFor(MATRIX(), grid, nullptr), nullptr);
    const int32_t expected[][2] = {{0, 0}, {200, 200}, {1800, 3800}, {2000, 4000}, {1000, 2000}};
    for (const auto& e : expected)
        EXPECT_EQ(grid.mapPoint({e[0], e[0]}), (SPOINT {e[1], e[1]})) << e[0];
    EXPECT_EQ(grid.cellOf({500, 200}), 1);
    float x, y;
    grid.mapPointFloat(1800.4f, 100.0f, x, y);
    EXPECT_FLOAT_EQ(x, 3800.4f);
    EXPECT_FLOAT_EQ(y, 100.0f);
    EXPECT_EQ(grid.mapRect({0, 2000, 1000, 1000}), (SRECT {0, 4000, 2000, 2000}));

    shape->matrix = MATRIX::scaleFixed(6554, 6554);
    ASSERT_NE(shape->scale9GridFor(MATRIX(), grid, nullptr), nullptr);
    EXPECT_EQ(grid.mapPoint({200, 200}).x, 100);
    EXPECT_EQ(grid.mapPoint({1800, 1800}).x, 100);
    EXPECT_EQ(grid.mapPoint({2000, 2000}).x, 200);

    shape->matrix = MATRIX::rotationFixed(45 << 16);
    EXPECT_EQ(shape->scale9GridFor(MATRIX(), grid, nullptr), nullptr);
    shape->matrix = MATRIX();
    shape->setScale9Grid({0, 1800, 200, 1800});
    EXPECT_EQ(shape->scale9GridFor(MATRIX(), grid, nullptr), nullptr);
}

TEST(Scale9, ShapeChildrenInheritTheGridSpritesDoNot)
{
    Stage s(7);
    SObject* clip = s.place(s.root(), 5, 1);
    s.place(clip, 6, 1);
    clip->setScale9Grid({200, 1800, 200, 1800});
    clip->matrix = MATRIX::scaleFixed(0x20000, 0x20000);
    Scale9Grid owner;
    const Scale9Grid* applied = clip->scale9GridFor(MATRIX(), owner, nullptr);
    ASSERT_NE(applied, nullptr);
    SObject* shape = s.place(clip, 1, 2);
    shape->matrix.tx = 1800;
    SObject* sprite = s.place(clip, 5, 3);
    Scale9Grid inherited;
    const Scale9Grid* forShape = shape->scale9GridFor(MATRIX(), inherited, applied);
    ASSERT_NE(forShape, nullptr);
    EXPECT_EQ(forShape->mapPoint({0, 0}).x, 3800);
    EXPECT_TRUE(shape->hasScale9Grid());
    EXPECT_EQ(sprite->scale9GridFor(MATRIX(), inherited, applied), nullptr);
    EXPECT_FALSE(sprite->hasScale9Grid());
}

TEST(LegacyProperties, MasksAndCacheAsBitmap)
{
    Stage s(9);
    SObject* a = s.place(s.root(), 1, 1);
    SObject* b = s.place(s.root(), 1, 2);
    SObject* c = s.place(s.root(), 1, 3);
    EXPECT_EQ(a->setMask(a), 0);
    EXPECT_EQ(a->maskPartner(), nullptr);
    EXPECT_EQ(b->setMask(a), 1);
    EXPECT_EQ(b->maskPartner(), a);
    EXPECT_TRUE(a->flags & SObject::IsMask);
    c->setMask(a);
    EXPECT_EQ(b->maskPartner(), nullptr);
    EXPECT_EQ(c->maskPartner(), a);
    EXPECT_EQ(a->maskPartner(), c);
    EXPECT_TRUE(b->flags & SObject::ForcedUpdate);

    s.tree().setLegacyCacheAsBitmap(b, true);
    EXPECT_TRUE(DisplayTree::legacyCacheAsBitmap(b));
    EXPECT_TRUE(b->flags & SObject::ScriptOwnedTransform);
    b->flags &= ~SObject::Changed;
    s.tree().setLegacyCacheAsBitmap(b, true);
    EXPECT_FALSE(b->flags & SObject::Changed);
}

TEST(Bounds, StrokesGrowDeviceBounds)
{
    RecordingPlayer player;
    ScriptPlayer movie {&player};
    player.root = &movie;
    MovieWriter writer(10);
    writer.setFrameRect(0, 11000, 0, 8000);
    for (uint32_t strokes : {1u, 2u})
        writer.tag(83, TagBody().u16(strokes).rect(-100, 300, -100, 300).rect(0, 200, 0, 200).u8(strokes).u8(0).u8(0).u8(0));
    writer.showFrame();
    writer.end();
    deliver(movie, writer.build(MovieWriter::Compression::None));
    PlacementRecord record;
    record.flags = PlacementRecord::HasCharacter;
    record.character = movie.findCharacter(1);
    record.depth = 1;
    SObject* scaling = player.tree.placeObject(movie.displayObject(), record);
    record.character = movie.findCharacter(2);
    record.depth = 2;
    SObject* nonScaling = player.tree.placeObject(movie.displayObject(), record);

    // Half of the 200-twip stroke on every side, and half a pixel more right and below.
    EXPECT_EQ(scaling->computeDeviceBounds(MATRIX()), (SRECT {-100, 301, -100, 301}));
    const MATRIX rotated = MATRIX::rotationFixed(45 << 16);
    const SRECT fill = rotated.transformRect({0, 200, 0, 200});
    const SRECT grown = scaling->computeDeviceBounds(rotated);
    EXPECT_EQ(grown.xmin, fill.xmin - 142);
    EXPECT_EQ(grown.ymax, fill.ymax + 143);

    // Non-scaling strokes keep their device width under a shrinking matrix.
    const MATRIX half = MATRIX::scaleFixed(0x8000, 0x8000);
    EXPECT_EQ(scaling->computeDeviceBounds(half), (SRECT {-50, 151, -50, 151}));
    EXPECT_EQ(nonScaling->computeDeviceBounds(half), (SRECT {-50, 151, -50, 151}));
    // At 16 sub-pixels a pixel, a non-scaling stroke keeps 5 pixels (80 units) where a scaling one shrinks.
    player.tree.mainList().renderRoot()->raster.pixelScale = 16;
    const MATRIX small = MATRIX::scaleFixed(0x2000, 0x2000);
    EXPECT_EQ(scaling->computeDeviceBounds(small), (SRECT {-13, 46, -13, 46}));
    EXPECT_EQ(nonScaling->computeDeviceBounds(small), (SRECT {-80, 113, -80, 113}));
}

TEST(Calc, ChangedObjectsGetBoundsAndDirtyAreas)
{
    Stage s(8);
    DisplayList& list = s.tree().mainList();
    SObject* shown = s.place(s.root(), 1, 1);
    SObject* hidden = s.place(s.root(), 1, 2);
    hidden->flags &= ~SObject::Visible;
    hidden->matrix.tx = 1000;
    RenderRoot& rr = *list.renderRoot();
    rr.regionEnabled = true;
    rr.clearDirty();
    const int32_t d = 2 * list.pixelScale();
    ASSERT_TRUE(list.needsCalc);
    list.calc();
    EXPECT_FALSE(list.needsCalc);
    EXPECT_EQ(shown->deviceBounds, (SRECT {0, 200, 0, 200}));
    EXPECT_EQ(hidden->deviceBounds, (SRECT {1000, 1200, 0, 200}));
    ASSERT_EQ(rr.dirtyCount, 1) << "the hidden object adds nothing";
    EXPECT_EQ(rr.dirtyRects[0], (SRECT {0, 200 + d, 0, 200 + d})) << "grown by two pixels, clipped to the stage";
    EXPECT_FALSE(shown->flags & (SObject::ChangedSet | SObject::DescendantChanged));
    EXPECT_FALSE(s.root()->flags & SObject::DescendantChanged);

    // A drawn object that moves invalidates where it was and where it goes.
    list.renderRoot()->clearDirty();
    shown->flags |= SObject::Drawn;
    shown->matrix.tx = 100;
    shown->modified(SObject::Changed);
    list.calc();
    ASSERT_EQ(rr.dirtyCount, 1) << "the old and new places overlap enough to merge";
    EXPECT_EQ(rr.dirtyRects[0], (SRECT {0, 300 + d, 0, 200 + d}));
}

TEST(Dump, OneLinePerNode)
{
    Stage s(8);
    s.place(s.root(), 5, 2);
    const std::string dump = DisplayTree::dumpTree(s.tree().mainList().root());
    EXPECT_NE(dump.find("  0 - kind 98"), std::string::npos) << dump;
    EXPECT_NE(dump.find("    2 instance1 kind 6"), std::string::npos) << dump;
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 3);
}

} // namespace
} // namespace displaytest
