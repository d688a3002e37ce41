#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "BitmapDataFixture.h"
#include "display/ColorTransform.h"
#include "display/SObject.h"
#include "display/bitmap/BitmapCache.h"
#include "gc/CollectorSettings.h"
#include "gc/GC.h"
#include "gc/GCBitmapObserver.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "render/soft/bitmapdata/BitmapDataRef.h"
#include "render/soft/raster/BitmapSurface.h"
#include "tests/display/bitmap/BitmapTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace render {
namespace {

using display::SRECT;

class PlayerBitmapDataTest : public ::testing::Test, public testing::BitmapDataFixture {};

TEST_F(PlayerBitmapDataTest, RefusedSizesMakeNoSurface)
{
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 5}, {8192, 1}, {4096, 4097}}) {
        PlayerBitmapData& bitmap = make(w, h, true, 0);
        EXPECT_FALSE(bitmap.isValid()) << w << " x " << h;
        EXPECT_EQ(bitmap.surface(), nullptr);
        EXPECT_EQ(bitmap.width(), 0);
    }
    EXPECT_TRUE(make(8191, 1, false, 0).isValid());
}

TEST_F(PlayerBitmapDataTest, FillColourIsStoredByKind)
{
    EXPECT_EQ(make(2, 2, false, 0x00FF0000).pixelRow(1)[1], 0xFFFF0000u);
    EXPECT_EQ(make(2, 2, true, 0x80FF0000).pixelRow(0)[0], 0x80800000u);
    PlayerBitmapData& clear = make(1, 1, true, 0);
    clear.setPixel32(0, 0, 0x00123456);
    EXPECT_EQ(clear.pixelRow(0)[0], 0u);
    clear.setPixel32(0, 0, 0x80FF0000);
    EXPECT_EQ(clear.getPixel32(0, 0), 0x80FF0000u);
    clear.setPixel(0, 0, 0x0000FF);
    EXPECT_EQ(clear.pixelRow(0)[0], 0x80000080u);
    EXPECT_EQ(clear.getPixel32(1, 0), 0u);
    EXPECT_EQ(clear.getPixel32(-1, 0), 0u);
}

TEST_F(PlayerBitmapDataTest, PixelBlocksAreClippedAndStraight)
{
    PlayerBitmapData& bitmap = make(3, 2, true, 0);
    const uint32_t colours[] = {0xFFFF0000, 0x80FFFFFF, 0x00123456, 0xFF0000FF, 0x40000000};
    // Clipped to columns 1-2: five colours fill four pixels.
    EXPECT_EQ(bitmap.writePixels(SRECT{1, 9, -4, 2}, colours, 5), 4);
    EXPECT_EQ(bitmap.pixelRow(0)[2], 0x80808080u);
    EXPECT_EQ(bitmap.pixelRow(1)[1], 0u);
    EXPECT_EQ(bitmap.pixelRow(0)[0], 0u);
    uint32_t out[4] = {};
    bitmap.readPixels(SRECT{1, 9, -4, 2}, out);
    EXPECT_EQ(out[0], 0xFFFF0000u);
    EXPECT_EQ(out[1], 0x80FFFFFFu);
    EXPECT_EQ(out[2], 0u);
    EXPECT_EQ(out[3], 0xFF0000FFu);
    // A short supply stops where it ends; outside the bitmap nothing is written.
    EXPECT_EQ(bitmap.writePixels(SRECT{0, 3, 0, 2}, colours, 1), 1);
    EXPECT_EQ(bitmap.pixelRow(0)[0], 0xFFFF0000u);
    EXPECT_EQ(bitmap.pixelRow(0)[1], 0xFFFF0000u);
    EXPECT_EQ(bitmap.writePixels(SRECT{5, 9, 0, 2}, colours, 5), 0);
    EXPECT_EQ(bitmap.clipToBounds(SRECT{5, 9, 0, 2}), (SRECT{0, 0, 0, 0}));
    EXPECT_EQ(bitmap.clipToBounds(SRECT()), (SRECT{0, 0, 0, 0}));
}

TEST_F(PlayerBitmapDataTest, ChangesGrowTheUsersDirtyRectangleUnlessLocked)
{
    PlayerBitmapData& bitmap = make(10, 10, true, 0);
    display::SObject shown, plain;
    BitmapDataRef reference(&bitmap, &shown, nullptr);
    bitmap.addUser(&plain);
    EXPECT_EQ(bitmap.refCount(), 3);
    shown.flags = plain.flags = 0;
    bitmap.setPixel32(5, 5, 0xFFFFFFFF);
    EXPECT_EQ(reference.dirty, (SRECT{4, 7, 4, 7}));
    EXPECT_TRUE(shown.flags & 0x8000000);
    EXPECT_TRUE(plain.flags & 1);

    reference.dirty.setEmpty();
    shown.flags = plain.flags = 0;
    bitmap.setLocked(true);
    bitmap.setPixel32(1, 1, 0xFFFFFFFF);
    EXPECT_TRUE(reference.dirty.isEmpty());
    EXPECT_EQ(shown.flags, 0u);
    EXPECT_EQ(plain.flags, 0u);
    bitmap.removeUser(&plain);
    EXPECT_EQ(bitmap.refCount(), 2);
}

// One object may show a bitmap through two references (two bitmap fills of one drawing, or a drawing
// copied over one that had such a fill): it hears of changes until the last of them goes.
TEST_F(PlayerBitmapDataTest, AnObjectWithTwoReferencesStaysAUserUntilBothGo)
{
    PlayerBitmapData& bitmap = make(10, 10, true, 0);
    display::SObject user;
    auto first = std::make_unique<BitmapDataRef>(&bitmap, &user, nullptr);
    BitmapDataRef second(&bitmap, &user, nullptr);
    first.reset();
    user.flags = 0;
    bitmap.setPixel32(5, 5, 0xFFFFFFFF);
    EXPECT_NE(user.flags, 0u);
    EXPECT_EQ(second.dirty, (SRECT{4, 7, 4, 7}));

    // Handing a reference to the object it already serves changes nothing.
    second.setUser(&user);
    second.dirty.setEmpty();
    user.flags = 0;
    bitmap.setPixel32(0, 0, 0xFFFFFFFF);
    EXPECT_NE(user.flags, 0u);
    EXPECT_EQ(second.dirty, (SRECT{-1, 2, -1, 2}));
    EXPECT_EQ(bitmap.refCount(), 2);

    // Moved to another object, it leaves this one alone.
    display::SObject other;
    second.setUser(&other);
    user.flags = 0;
    bitmap.setPixel32(1, 1, 0xFFFFFFFF);
    EXPECT_EQ(user.flags, 0u);
    EXPECT_NE(other.flags, 0u);
}

TEST_F(PlayerBitmapDataTest, LastReferenceFreesAndDisposeKeepsTheObject)
{
    auto* bitmap = new PlayerBitmapData(services, 4, 4, false, 0);
    {
        display::SObject user;
        BitmapDataRef reference(bitmap, &user, nullptr);
        bitmap->dispose();
        EXPECT_FALSE(bitmap->isValid());
        EXPECT_EQ(bitmap->width(), 0);
        EXPECT_EQ(bitmap->height(), 0);
        bitmap->removeUser(nullptr);
        EXPECT_EQ(bitmap->refCount(), 1);
    }
    // The reference's release freed it; a reference without a user keeps the count balanced too.
    auto* other = new PlayerBitmapData(services, 1, 1, false, 0);
    {
        BitmapDataRef reference(other, nullptr, nullptr);
        display::SObject user;
        reference.setUser(&user);
        EXPECT_EQ(other->refCount(), 2);
        other->removeUser(nullptr);
    }
}

// The heap's bitmap observer as a memory profiler would see it.
struct RecordingObserver final : gc::GCBitmapObserver {
    void bitmapMemoryChanged(const void* bitmap) override { events.push_back({'m', bitmap}); }
    void bitmapDestroyed(const void* bitmap) override { events.push_back({'d', bitmap}); }
    void bitmapOwned(const void* owner, const void* bitmap) override { events.push_back({'o', bitmap, owner}); }

    struct Event {
        char what;
        const void* bitmap;
        const void* owner = nullptr;
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> events;
};

class BitmapAccountingTest : public PlayerBitmapDataTest {
protected:
    BitmapAccountingTest()
    {
        if (!gc::GCHeap::instance())
            gc::GCHeap::create(gc::HeapSettings());
        collector = std::make_unique<gc::GC>(gc::GCHeap::instance(), gc::CollectorSettings());
        scope = std::make_unique<gc::GCEnterScope>(collector.get());
        collector->setBitmapObserver(&observer);
        services.setCollector(collector.get());
    }
    ~BitmapAccountingTest() override
    {
        owned.clear();
        scope.reset();
        collector.reset();
    }

    uint64_t counted() const { return collector->externalBytes(1); }

    RecordingObserver observer;
    std::unique_ptr<gc::GC> collector;
    std::unique_ptr<gc::GCEnterScope> scope;
};

TEST_F(BitmapAccountingTest, AccountedBytesFollowTheSurfacesAndTheObserverHearsOfThem)
{
    PlayerBitmapData& bitmap = make(10, 4, true, 0);
    EXPECT_EQ(counted(), 0u);
    observer.events.clear();
    bitmap.setAccounted(true);
    EXPECT_EQ(counted(), 160u);
    EXPECT_EQ(services.memoryBytes(BitmapDataServices::kScriptBitmaps), 160u) << "the player's bitmap category";
    EXPECT_EQ(services.memoryBytes(BitmapDataServices::kAllBitmaps), 160u);
    EXPECT_EQ(observer.events, (std::vector<RecordingObserver::Event>{{'m', &bitmap}}));
    bitmap.dispose();
    EXPECT_EQ(counted(), 0u);
    EXPECT_EQ(services.memoryBytes(BitmapDataServices::kScriptBitmaps), 0u);
    EXPECT_EQ(observer.events.back(), (RecordingObserver::Event{'m', &bitmap}));

    PlayerBitmapData& kept = make(2, 2, false, 0);
    kept.setAccounted(true);
    EXPECT_EQ(counted(), 16u);
    // A scaled copy counts while it is kept; one dropped for another size no longer does.
    ASSERT_NE(kept.scaledCopy(4, 4, 1), nullptr);
    EXPECT_EQ(counted(), 16u + 64u);
    EXPECT_EQ(kept.scaledCopy(0, 0, 1), nullptr);
    EXPECT_EQ(counted(), 16u);

    // Destroyed while still accounted, it returns its bytes and is reported gone, not changed.
    const void* keptAddress = &kept;
    owned.pop_back();
    EXPECT_EQ(counted(), 0u);
    EXPECT_EQ(observer.events.back(), (RecordingObserver::Event{'d', keptAddress}));
}

// Bitmaps outlive their player's record and its collector: the record forgets the collector as it ends, and
// a retired record lives on until its last bitmap goes (ASan catches a freed record or collector being used).
TEST_F(BitmapAccountingTest, BitmapsOutliveTheirPlayersRecordAndCollector)
{
    BitmapDataServices* record = BitmapDataServices::create();
    record->setCollector(collector.get());
    auto* held = new PlayerBitmapData(*record, 4, 4, true, 0);
    held->setAccounted(true);
    auto* kept = new PlayerBitmapData(*record, 2, 2, true, 0);
    kept->setAccounted(true);
    EXPECT_EQ(counted(), 80u);

    record->retire();
    held->removeUser(nullptr);
    EXPECT_EQ(counted(), 16u) << "a retired record still counts against a collector that lives";
    EXPECT_EQ(record->references(), 1);

    observer.events.clear();
    scope.reset();
    collector.reset();
    EXPECT_EQ(record->collector(), nullptr);
    kept->removeUser(nullptr);
    EXPECT_TRUE(observer.events.empty());

    // A record that goes before its collector leaves nothing behind for the collector's end to tell.
    collector = std::make_unique<gc::GC>(gc::GCHeap::instance(), gc::CollectorSettings());
    BitmapDataServices* early = BitmapDataServices::create();
    early->setCollector(collector.get());
    early->retire();
}

TEST_F(PlayerBitmapDataTest, CloneCopiesPixelsAndSharedCoresBecomeWritableOnDemand)
{
    PlayerBitmapData& source = make(3, 2, true, 0x80FF0000);
    source.setPixel32(2, 1, 0xFF00FF00);
    PlayerBitmapData& copy = adopt(PlayerBitmapData::clone(source));
    EXPECT_TRUE(copy.transparent());
    EXPECT_EQ(copy.pixelRow(1)[2], 0xFF00FF00u);
    EXPECT_EQ(copy.pixelRow(0)[0], 0x80800000u);

    auto* core = new display::SBitmapCore();
    core->createPixels(display::SBitmapCore::Premultiplied32, 2, 2, nullptr, false, false);
    core->setHasAlpha(false);
    core->lockBits(true);
    for (int32_t i = 0; i < 4; ++i)
        reinterpret_cast<uint32_t*>(core->pixels())[i] = 0x00112233u + uint32_t(i);
    core->unlockBits();
    auto* handle = new display::BitmapHandle(core);
    PlayerBitmapData& shared = adopt(new PlayerBitmapData(services, *handle));
    PlayerBitmapData& sharedClone = adopt(PlayerBitmapData::clone(shared));
    EXPECT_EQ(handle->refCount(), 3);
    EXPECT_TRUE(shared.isValid());
    EXPECT_EQ(shared.width(), 2);
    EXPECT_EQ(shared.surface(), nullptr);
    display::SObject user;
    shared.addUser(&user);
    user.flags = 0;
    shared.makeWritable();
    EXPECT_EQ(handle->refCount(), 2);
    EXPECT_EQ(shared.sharedSource(), nullptr);
    ASSERT_NE(shared.surface(), nullptr);
    EXPECT_FALSE(shared.transparent());
    // An opaque core's pixels gain alpha 0xFF.
    EXPECT_EQ(shared.pixelRow(1)[1], 0xFF112236u);
    EXPECT_TRUE(user.flags & 1);
    shared.removeUser(&user);
    EXPECT_EQ(sharedClone.sharedSource(), handle);
    owned.clear();
    handle->release(false);
}

// A movie bitmap decoded from its tag, registered in the player's bitmap cache, shared by bitmap data.
class SharedCoreTest : public PlayerBitmapDataTest {
protected:
    SharedCoreTest() : movie(display::testing::bitmapFixture("lossless36.tag"))
    {
        core = movie.bitmap().release();
        handle = new display::BitmapHandle(core);
        EXPECT_TRUE(core->decodeNow(player, false));
    }
    ~SharedCoreTest() override
    {
        owned.clear();
        handle->release(false);
    }

    PlayerBitmapData& share() { return adopt(new PlayerBitmapData(services, *handle)); }
    display::BitmapCacheItem& item() const { return *core->cacheItem(); }
    display::BitmapCache& cache() { return player.cache; }
    // Frames pass without anyone using the movie bitmap.
    void age(uint32_t frames) { cache().setUseStamp(item().lastUse() + frames); }

    display::testing::TestBitmapServices player;
    display::testing::TagMovie movie;
    display::SBitmapCore* core = nullptr;
    display::BitmapHandle* handle = nullptr;
};

// Taking its own pixels, a bitmap lets go of the shared decoded pixels at once when the cache's age purge
// would take them (nothing used them for its age limit of frames), unless they are in use (locked, or pinned by another sharer).
TEST_F(SharedCoreTest, WritingGivesUpSharedPixelsLeftUnusedPastTheAgeLimit)
{
    enum Hold { Nothing, Lock, OtherSharer };
    const struct {
        uint32_t frames;
        Hold hold;
        bool released;
    } cases[] = {{0, Nothing, false}, {299, Nothing, false}, {300, Nothing, true}, {300, Lock, false},
                 {300, OtherSharer, false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(core->decodeNow(player, false));
        PlayerBitmapData& bitmap = share();
        if (c.hold == OtherSharer)
            share();
        if (c.hold == Lock)
            core->lockBits(false);
        age(c.frames);
        bitmap.makeWritable();
        const std::string label = std::to_string(c.frames) + " frames, hold " + std::to_string(c.hold);
        EXPECT_EQ(core->hasPixels(), !c.released) << label;
        EXPECT_EQ(core->pinCount(), c.hold == OtherSharer ? 1 : 0) << label;
        EXPECT_EQ(item().lastUse(), cache().useStamp()) << label;
        EXPECT_NE(bitmap.surface(), nullptr) << label;
        if (c.hold == Lock)
            core->unlockBits();
        owned.clear();
    }
}

TEST_F(SharedCoreTest, WrittenPixelsEqualTheDecodedOnes)
{
    PlayerBitmapData& bitmap = share();
    std::vector<uint32_t> decoded(20 * 12);
    core->lockBits(false);
    for (int32_t y = 0; y < 12; ++y)
        std::memcpy(&decoded[std::size_t(y) * 20], core->pixels() + y * core->rowBytes(), 20 * 4);
    core->unlockBits();
    bitmap.makeWritable();
    ASSERT_TRUE(bitmap.transparent());
    for (int32_t y = 0; y < 12; ++y)
        EXPECT_EQ(std::memcmp(bitmap.pixelRow(y), &decoded[std::size_t(y) * 20], 20 * 4), 0) << "row " << y;
}

// Dispose gives the shared pixels up whatever their age; the destructor leaves them and their stamp alone.
TEST_F(SharedCoreTest, DisposePurgesTheSharedPixelsAndDestructionLeavesThem)
{
    PlayerBitmapData& disposed = share();
    disposed.dispose();
    EXPECT_FALSE(core->hasPixels());
    EXPECT_EQ(handle->refCount(), 1);

    ASSERT_TRUE(core->decodeNow(player, false));
    share();
    age(1000);
    const uint32_t lastUse = item().lastUse();
    owned.clear();
    EXPECT_TRUE(core->hasPixels());
    EXPECT_EQ(item().lastUse(), lastUse);
    EXPECT_EQ(core->pinCount(), 0);
}

// Reading a bitmap that still shares its pixels, by drawing or copying from it, is a use of the movie bitmap.
TEST_F(SharedCoreTest, ReadingASharedBitmapMarksTheMovieBitmapUsed)
{
    const struct {
        const char* read;
        void (*work)(PlayerBitmapData& target, PlayerBitmapData& source);
    } reads[] = {
        {"drawBitmap",
         [](PlayerBitmapData& target, PlayerBitmapData& source) {
             display::ColorTransform identity;
             target.drawBitmap(source, display::MATRIX::scaleFloat(0.5f, 0.5f), identity, SRECT{0, 20, 0, 12}, false, 1);
         }},
        {"copyPixels",
         [](PlayerBitmapData& target, PlayerBitmapData& source) {
             target.copyPixels(source, SRECT{0, 20, 0, 12}, display::SPOINT{0, 0}, nullptr, nullptr, false);
         }},
    };
    for (const auto& r : reads) {
        PlayerBitmapData& source = share();
        PlayerBitmapData& target = make(20, 12, true, 0);
        auto other = movie.bitmap();
        ASSERT_TRUE(other->decodeNow(player, false));
        ASSERT_NE(cache().head(), &item());
        age(100);
        r.work(target, source);
        EXPECT_EQ(cache().head(), &item()) << r.read;
        EXPECT_EQ(item().lastUse(), cache().useStamp()) << r.read;
        EXPECT_EQ(source.surface(), nullptr) << r.read;
        EXPECT_NE(target.getPixel32(0, 0), 0u) << r.read;
    }
}

TEST_F(PlayerBitmapDataTest, ScrollFillAndColourTransformWorkOnTheOwnSurface)
{
    PlayerBitmapData& bitmap = make(4, 1, false, 0);
    bitmap.fillRect(SRECT{0, 1, 0, 1}, 0x00FF0000);
    bitmap.scroll(2, 0);
    EXPECT_EQ(bitmap.pixelRow(0)[2], 0xFFFF0000u);
    display::ColorTransform invert;
    invert.flags = 3;
    invert.multiplier[display::ColorTransform::Red] = -256;
    invert.offset[display::ColorTransform::Red] = 255;
    bitmap.colorTransform(SRECT{2, 3, 0, 1}, invert);
    EXPECT_EQ(bitmap.pixelRow(0)[2], 0xFF000000u);
}

TEST_F(PlayerBitmapDataTest, CopyWithinOneBitmapReadsTheOriginalRows)
{
    PlayerBitmapData& bitmap = make(3, 4, false, 0);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 3; ++x)
            bitmap.pixelRow(y)[x] = 0xFF000000u | uint32_t(y * 3 + x);
    bitmap.copyPixels(bitmap, SRECT{0, 3, 0, 3}, display::SPOINT{1, 1}, nullptr, nullptr, false);
    for (int32_t y = 1; y < 4; ++y)
        for (int32_t x = 1; x < 3; ++x)
            EXPECT_EQ(bitmap.pixelRow(y)[x], 0xFF000000u | uint32_t((y - 1) * 3 + x - 1)) << x << ", " << y;
    EXPECT_EQ(bitmap.pixelRow(0)[2], 0xFF000002u);
}

TEST_F(PlayerBitmapDataTest, ScaledCopyIsKeptUntilThePixelsChange)
{
    PlayerBitmapData& bitmap = make(2, 2, false, 0x0000FF);
    bitmap.setPixel32(1, 1, 0xFFFF0000);
    BitmapSurface* copy = bitmap.scaledCopy(4, 4, 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(copy->pixel(3, 3), 0xFFFF0000u);
    EXPECT_EQ(bitmap.scaledCopy(4, 4, 1), copy);
    bitmap.setPixel32(0, 0, 0xFF00FF00);
    ASSERT_EQ(bitmap.scaledCopy(4, 4, 1), copy);
    EXPECT_EQ(copy->pixel(0, 0), 0xFF00FF00u);
    BitmapSurface* other = bitmap.scaledCopy(3, 3, 1);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->width(), 3);
}

// The player's bitmap cache counts every surface a bitmap makes, by what it is for.
class SurfaceCountingTest : public PlayerBitmapDataTest {
protected:
    SurfaceCountingTest() { services.bitmapCache = &cache; }
    ~SurfaceCountingTest() override { owned.clear(); }

    // A 2 x 2 movie bitmap the bitmap data shares until its first write.
    display::BitmapHandle* sharedCore()
    {
        auto* core = new display::SBitmapCore();
        core->createPixels(display::SBitmapCore::Premultiplied32, 2, 2, nullptr, false, false);
        core->setHasAlpha(true);
        return new display::BitmapHandle(core);
    }

    display::BitmapCache cache{2};
};

TEST_F(SurfaceCountingTest, SurfacesAreCountedByUseFromMakingToDisposal)
{
    using Item = display::BitmapCacheItem;
    PlayerBitmapData* first = nullptr;
    PlayerBitmapData* copy = nullptr;
    PlayerBitmapData* shared = nullptr;
    display::BitmapHandle* handle = sharedCore();
    const struct {
        const char* step;
        std::function<void()> work;
        uint32_t own, ownBytes, scaled, scaledBytes, clones, cloneBytes;
    } steps[] = {
        {"make 4 x 3", [&] { first = &make(4, 3, true, 0); }, 1, 48, 0, 0, 0, 0},
        {"refused size", [&] { make(0, 5, true, 0); }, 1, 48, 0, 0, 0, 0},
        {"clone", [&] { copy = &adopt(PlayerBitmapData::clone(*first)); }, 1, 48, 0, 0, 1, 48},
        {"scaled 8 x 6", [&] { first->scaledCopy(8, 6, 1); }, 1, 48, 1, 192, 1, 48},
        {"scaled again after a change",
         [&] {
             first->setPixel32(0, 0, 0xFFFFFFFF);
             first->scaledCopy(8, 6, 1);
         },
         1, 48, 1, 192, 1, 48},
        {"scaled copy replaced", [&] { first->scaledCopy(2, 2, 1); }, 1, 48, 1, 16, 1, 48},
        {"share", [&] { shared = &adopt(new PlayerBitmapData(services, *handle)); }, 1, 48, 1, 16, 1, 48},
        {"shared made writable", [&] { shared->makeWritable(); }, 2, 64, 1, 16, 1, 48},
        {"clone disposed", [&] { copy->dispose(); }, 2, 64, 1, 16, 0, 0},
        {"disposed again", [&] { copy->dispose(); }, 2, 64, 1, 16, 0, 0},
        {"disposed with its scaled copy", [&] { first->dispose(); }, 1, 16, 0, 0, 0, 0},
        {"freed", [&] { owned.clear(); }, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& s : steps) {
        s.work();
        EXPECT_EQ(cache.count(Item::BitmapData), s.own) << s.step;
        EXPECT_EQ(cache.bytes(Item::BitmapData), s.ownBytes) << s.step;
        EXPECT_EQ(cache.count(Item::BitmapDataScaled), s.scaled) << s.step;
        EXPECT_EQ(cache.bytes(Item::BitmapDataScaled), s.scaledBytes) << s.step;
        EXPECT_EQ(cache.count(Item::BitmapDataClone), s.clones) << s.step;
        EXPECT_EQ(cache.bytes(Item::BitmapDataClone), s.cloneBytes) << s.step;
        EXPECT_EQ(cache.bytes(0), s.ownBytes + s.scaledBytes + s.cloneBytes) << s.step;
    }
    EXPECT_EQ(cache.head(), nullptr);
    handle->release(false);
}

// Their pixels are the only copy: neither the age purge nor a purge for room takes them, and a new surface
// is the most recent use at once.
TEST_F(SurfaceCountingTest, PurgesLeaveTheSurfaces)
{
    PlayerBitmapData& bitmap = make(4, 4, false, 0xFF0000);
    bitmap.scaledCopy(2, 2, 1);
    PlayerBitmapData& copy = adopt(PlayerBitmapData::clone(bitmap));
    ASSERT_NE(cache.head(), nullptr);
    EXPECT_EQ(cache.head()->kind(), display::BitmapCacheItem::BitmapDataClone);
    EXPECT_EQ(cache.head()->lastUse(), cache.useStamp());
    for (int32_t frame = 0; frame < 400; ++frame)
        cache.tick();
    EXPECT_EQ(cache.purgeOlderThan(0xFFFFFFFFu), 0u);
    EXPECT_EQ(cache.purgeBytes(1u << 20), 0u);
    EXPECT_EQ(cache.bytes(0), 64u + 16u + 64u);
    EXPECT_EQ(bitmap.getPixel32(3, 3), 0xFFFF0000u);
    EXPECT_EQ(copy.getPixel32(3, 3), 0xFFFF0000u);
    EXPECT_NE(bitmap.scaledCopy(2, 2, 1), nullptr);
}

// A bitmap freed while its player lives leaves the cache; one that outlives the player and its cache is let go
// of by the cache's end, and one made after the player is gone is counted nowhere (ASan catches a freed cache
// being used).
TEST(BitmapSurfaceCountingTest, BitmapsFreedBeforeOrAfterTheirPlayersCache)
{
    codecs::PlayerRules rules{10};
    auto cache = std::make_unique<display::BitmapCache>(2);
    BitmapDataServices* record = BitmapDataServices::create();
    record->rules = &rules;
    record->bitmapCache = cache.get();
    auto* early = new PlayerBitmapData(*record, 4, 4, true, 0);
    auto* late = new PlayerBitmapData(*record, 2, 2, true, 0);
    late->scaledCopy(4, 4, 1);
    PlayerBitmapData* lateClone = PlayerBitmapData::clone(*late);
    EXPECT_EQ(cache->bytes(0), 64u + 16u + 64u + 16u);
    early->removeUser(nullptr);
    EXPECT_EQ(cache->bytes(0), 16u + 64u + 16u);

    record->retire();
    EXPECT_EQ(record->bitmapCache, nullptr);
    cache.reset();
    auto* afterwards = new PlayerBitmapData(*record, 2, 2, true, 0);
    EXPECT_TRUE(afterwards->isValid());
    late->setPixel32(0, 0, 0xFFFFFFFF);
    EXPECT_NE(late->scaledCopy(2, 2, 1), nullptr);
    late->dispose();
    late->removeUser(nullptr);
    lateClone->removeUser(nullptr);
    afterwards->removeUser(nullptr);
}

TEST_F(PlayerBitmapDataTest, IdentityDrawCopiesExactlyAndAnyScaleTakesTheRasterizer)
{
    // An opaque source at identity replaces the pixels with its own words; so does a transparent one drawn
    // over nothing.
    PlayerBitmapData& opaque = make(4, 4, false, 0x336699);
    opaque.setPixel32(2, 1, 0xFF102030);
    PlayerBitmapData& source = make(4, 4, true, 0);
    source.setPixel32(1, 1, 0x80336699);
    display::ColorTransform identity;
    const SRECT whole{0, 4, 0, 4};
    for (PlayerBitmapData* drawn : {&opaque, &source}) {
        PlayerBitmapData& copied = make(4, 4, true, drawn == &opaque ? 0xFFFF0000 : 0);
        copied.drawBitmap(*drawn, display::MATRIX(), identity, whole, false, 4);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                EXPECT_EQ(copied.pixelRow(y)[x], drawn->pixelRow(y)[x]) << x << ", " << y;
    }

    // A transparent source over an opaque red destination composites, at identity as at any other scale
    // and whatever the clip: drawn row by row it gives what it gives drawn whole.
    PlayerBitmapData& over = make(4, 4, true, 0xFFFF0000);
    over.drawBitmap(source, display::MATRIX(), identity, whole, false, 4);
    EXPECT_EQ(over.pixelRow(0)[0], 0xFFFF0000u);
    EXPECT_EQ(over.pixelRow(1)[1] >> 24, 0xFFu) << "red shows through half the source's alpha";
    EXPECT_NEAR(int32_t(over.getPixel32(1, 1) >> 16 & 0xFF), (0x33 + 0xFF) / 2, 1);
    PlayerBitmapData& byRows = make(4, 4, true, 0xFFFF0000);
    for (int32_t y = 0; y < 4; ++y)
        byRows.drawBitmap(source, display::MATRIX(), identity, SRECT{0, 4, y, y + 1}, false, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(over.pixelRow(y)[x], byRows.pixelRow(y)[x]) << x << ", " << y;

    PlayerBitmapData& rastered = make(4, 4, true, 0xFFFF0000);
    display::MATRIX nearly = display::MATRIX::scaleFloat(1.0001f, 1.0001f);
    display::SObject user;
    BitmapDataRef reference(&rastered, &user, nullptr);
    rastered.drawBitmap(source, nearly, identity, whole, false, 4);
    EXPECT_EQ(rastered.pixelRow(0)[0], 0xFFFF0000u);
    EXPECT_FALSE(reference.dirty.isEmpty());

    // Scaled by two at sub-pixel scale 1 without smoothing: each source pixel covers 2 x 2.
    PlayerBitmapData& opaqueSource = make(2, 2, false, 0x0000FF);
    opaqueSource.setPixel32(1, 0, 0xFF00FF00);
    PlayerBitmapData& doubled = make(4, 4, false, 0);
    doubled.drawBitmap(opaqueSource, display::MATRIX::scaleFloat(2, 2), identity, whole, false, 1);
    EXPECT_EQ(doubled.pixelRow(0)[3], 0xFF00FF00u);
    EXPECT_EQ(doubled.pixelRow(1)[2], 0xFF00FF00u);
    EXPECT_EQ(doubled.pixelRow(3)[0], 0xFF0000FFu);
}

} // namespace
// A bitmap drawn into itself draws the pixels it had: moved by two rows (or one column), the rows (or
// columns) it moves over are not drawn again from what the draw just put there.
TEST_F(PlayerBitmapDataTest, ABitmapDrawnIntoItselfDrawsThePixelsItHad)
{
    constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
    struct Case {
        const char* what;
        int32_t dx, dy;
    };
    for (const Case& c : {Case{"down two rows", 0, 2}, Case{"right one column", 1, 0}}) {
        SCOPED_TRACE(c.what);
        PlayerBitmapData& bitmap = make(4, 8, false, kBlue);
        // Red where the move starts: the first two rows, or the first column.
        bitmap.fillRect(c.dy ? SRECT{0, 4, 0, 2} : SRECT{0, 1, 0, 8}, kRed);
        display::ColorTransform identity;
        bitmap.drawBitmap(bitmap, display::MATRIX::translation(c.dx * 20, c.dy * 20, false), identity,
                          SRECT{0, 4, 0, 8}, false, 1);
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 4; ++x) {
                const bool red = c.dy ? y < 4 : x < 2;
                EXPECT_EQ(bitmap.getPixel32(x, y), red ? kRed : kBlue) << x << ", " << y;
            }
        }
    }
}

// "best" adds high-quality downscaling to smoothing: shrunk to 0.6, a white column among black ones is averaged
// over each pixel's whole footprint, darker than the smoothed sample at it; without smoothing it adds nothing.
TEST_F(PlayerBitmapDataTest, HighQualityDownscalingAveragesTheFootprintOfSmoothedDraws)
{
    PlayerBitmapData& stripes = make(8, 8, false, 0);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; x += 4)
            stripes.setPixel32(x, y, 0xFFFFFFFF);
    display::ColorTransform identity;
    auto shrunk = [&](int32_t flags) {
        PlayerBitmapData& target = make(4, 4, false, 0);
        target.drawBitmap(stripes, display::MATRIX::scaleFloat(0.6f, 0.6f), identity, SRECT{0, 4, 0, 4}, flags, 1);
        return int32_t(target.getPixel32(0, 1) & 0xFF);
    };
    const int32_t smoothed = shrunk(PlayerBitmapData::kSmooth);
    EXPECT_LT(shrunk(PlayerBitmapData::kSmooth | PlayerBitmapData::kHighQualityDownscale), smoothed - 32);
    EXPECT_EQ(shrunk(PlayerBitmapData::kHighQualityDownscale), shrunk(0));
}

} // namespace render
