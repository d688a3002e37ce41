#include "display/bitmap/BitmapDecodeJob.h"

#include "tests/display/bitmap/BitmapTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace display {
namespace {

using testing::TagMovie;
using testing::TestBitmapServices;
using testing::bitmapFixture;
using testing::longTag;

std::vector<uint8_t> deflate(const std::vector<uint8_t>& bytes)
{
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, bytes.data(), uLong(bytes.size())), Z_OK);
    out.resize(size);
    return out;
}

// Premultiplied BGRA bytes of a bitmap's rows, without row padding.
std::vector<uint8_t> lanesOf(SBitmapCore& bitmap)
{
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < bitmap.height(); ++y)
        for (int32_t x = 0; x < bitmap.width(); ++x) {
            const LanePixel p = bitmap.fetch(x, y);
            out.insert(out.end(), {uint8_t(p.b), uint8_t(p.g), uint8_t(p.r), uint8_t(p.a)});
        }
    return out;
}

// ImageMagick's unpremultiplied RGBA as the decoders store it: premultiplied BGRA, (c x a) >> 8.
std::vector<uint8_t> premultipliedBgra(const std::vector<uint8_t>& rgba)
{
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const uint32_t a = rgba[i + 3];
        auto c = [a](uint32_t v) { return uint8_t(a == 255 ? v : (v * a) >> 8); };
        out.insert(out.end(), {c(rgba[i + 2]), c(rgba[i + 1]), c(rgba[i]), uint8_t(a)});
    }
    return out;
}

// djpeg's PPM as opaque BGRA.
std::vector<uint8_t> ppmAsBgra(const std::vector<uint8_t>& ppm)
{
    std::size_t pos = 0;
    for (int fields = 0; fields < 4; ++pos) {
        if (std::isspace(ppm[pos]) && !std::isspace(ppm[pos - 1]))
            ++fields;
    }
    std::vector<uint8_t> out;
    for (std::size_t i = pos; i + 2 < ppm.size(); i += 3)
        out.insert(out.end(), {ppm[i + 2], ppm[i + 1], ppm[i], 255});
    return out;
}

int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    EXPECT_EQ(a.size(), b.size());
    int worst = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

TEST(BitmapTags, LosslessPaletteWithCountZeroHasOneColour)
{
    TestBitmapServices services;
    // Format 3, 5 x 2, colour count byte 0; rows of 5 indices padded to 8 bytes.
    std::vector<uint8_t> stream = {0x11, 0x22, 0x33};
    for (int row = 0; row < 2; ++row)
        stream.insert(stream.end(), {0, 0, 0, 0, 0, 0xEE, 0xEE, 0xEE});
    std::vector<uint8_t> body = {1, 0, 3, 5, 0, 2, 0, 0};
    const std::vector<uint8_t> packed = deflate(stream);
    body.insert(body.end(), packed.begin(), packed.end());
    TagMovie movie(longTag(20, body));
    auto bitmap = movie.bitmap();
    ASSERT_TRUE(bitmap->decodeNow(services, false));
    EXPECT_EQ(bitmap->format(), SBitmapCore::Indexed8);
    EXPECT_EQ(bitmap->rowBytes(), 8);
    EXPECT_FALSE(bitmap->hasAlpha());
    EXPECT_EQ(bitmap->colorTable()[0], 1u);
    EXPECT_EQ(bitmap->fetch(4, 1).packed(), 0xFF112233u);
}

TEST(BitmapTags, LosslessAndPngPixelsEqualImageMagicks)
{
    TestBitmapServices services;
    const std::vector<uint8_t> alphaImage = premultipliedBgra(bitmapFixture("alpha.rgba"));
    struct Case {
        const char* tag;
        std::vector<uint8_t> expected;
        int32_t decoder;
        bool hasAlpha;
        int tolerance;
    };
    const Case cases[] = {
        // The lossless tag was premultiplied by python with division by 255, the PNG codec shifts.
        {"lossless36.tag", alphaImage, BitmapDecodeJob::Lossless, true, 1},
        {"png21.tag", alphaImage, BitmapDecodeJob::Png, true, 0},
        {"lossless20.tag", bitmapFixture("palette.rgba"), BitmapDecodeJob::Lossless, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        TagMovie movie(bitmapFixture(c.tag));
        auto bitmap = movie.bitmap();
        BitmapDecodeJob job(*bitmap, services);
        job.begin(false);
        EXPECT_EQ(job.decoderKind(), c.decoder);
        job.run();
        job.finish();
        ASSERT_FALSE(job.failed());
        EXPECT_EQ(bitmap->hasAlpha(), c.hasAlpha);
        std::vector<uint8_t> expected = c.expected;
        if (c.decoder == BitmapDecodeJob::Lossless && !c.hasAlpha)
            expected = premultipliedBgra(expected);
        EXPECT_LE(maxDifference(lanesOf(*bitmap), expected), c.tolerance);
        EXPECT_TRUE(bitmap->cacheItem()->linked());
    }
    EXPECT_EQ(services.badContent, 0);
}

TEST(BitmapTags, JpegPixelsEqualDjpegs)
{
    TestBitmapServices services;
    const std::vector<uint8_t> reference = ppmAsBgra(bitmapFixture("photo.ref.ppm"));
    TagMovie plain(bitmapFixture("jpeg21.tag"));
    auto bitmap = plain.bitmap();
    ASSERT_TRUE(bitmap->decodeNow(services, false));
    EXPECT_EQ(bitmap->width(), 48);
    EXPECT_FALSE(bitmap->hasAlpha());
    EXPECT_LE(maxDifference(lanesOf(*bitmap), reference), 1);

    // Code 35: colour lowered to the alpha plane.
    TagMovie withAlpha(bitmapFixture("jpeg35.tag"));
    auto alphaBitmap = withAlpha.bitmap();
    ASSERT_TRUE(alphaBitmap->hasAlphaChannel(services));
    ASSERT_TRUE(alphaBitmap->decodeNow(services, false));
    std::vector<uint8_t> expected = reference;
    const std::vector<uint8_t> alpha = bitmapFixture("photo.alpha");
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        for (int k = 0; k < 3; ++k)
            expected[4 * i + k] = std::min(expected[4 * i + k], alpha[i]);
        expected[4 * i + 3] = alpha[i];
    }
    EXPECT_LE(maxDifference(lanesOf(*alphaBitmap), expected), 1);
}

TEST(BitmapTags, SharedTablesDecodeOnlyWhenTheMovieHasThem)
{
    TestBitmapServices services;
    TagMovie withTables(bitmapFixture("jpeg6.tag"), bitmapFixture("tables.bin"));
    auto bitmap = withTables.bitmap();
    ASSERT_TRUE(bitmap->decodeNow(services, false));
    EXPECT_TRUE(bitmap->sharesJpegTables());
    EXPECT_LE(maxDifference(lanesOf(*bitmap), ppmAsBgra(bitmapFixture("photo.ref.ppm"))), 1);
    // Shared-table pixels stay while pinned.
    bitmap->pin();
    services.cache.purgeOlderThan(0xFFFFFFFF);
    EXPECT_TRUE(bitmap->hasPixels());
    bitmap->unpin();

    TagMovie withoutTables(bitmapFixture("jpeg6.tag"));
    auto bare = withoutTables.bitmap();
    EXPECT_FALSE(bare->decodeNow(services, false));
    EXPECT_FALSE(bare->hasPixels());
    EXPECT_EQ(services.badContent, 0);
}

TEST(BitmapTags, BadLengthsAreReportedOnce)
{
    TestBitmapServices services;
    TagMovie movie(bitmapFixture("jpeg35-badlength.tag"));
    auto bitmap = movie.bitmap();
    BitmapDecodeJob job(*bitmap, services);
    job.begin(false);
    job.run();
    job.finish();
    EXPECT_TRUE(job.badData());
    EXPECT_TRUE(job.failed());
    EXPECT_FALSE(bitmap->hasPixels());
    EXPECT_EQ(bitmap->fetch(0, 0), LanePixel::opaqueBlack());
    EXPECT_EQ(services.badContent, 1);
}

// Every prefix of every fixture tag decodes or fails without reading outside it.
TEST(BitmapTags, TruncatedTagsFailCleanly)
{
    TestBitmapServices services;
    for (const char* name : {"lossless20.tag", "lossless36.tag", "jpeg21.tag", "jpeg35.tag", "png21.tag", "jpeg6.tag"}) {
        const std::vector<uint8_t> whole = bitmapFixture(name);
        for (std::size_t length = 0; length < whole.size(); length += 1 + length / 8) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(length));
            // A copy of exactly the prefix, so that the sanitizer sees any read past it (a tag that uses
            // the shared tables has them behind it).
            const std::vector<uint8_t> prefix(whole.begin(), whole.begin() + std::ptrdiff_t(length));
            TagMovie movie(prefix, std::string(name) == "jpeg6.tag" ? bitmapFixture("tables.bin") : std::vector<uint8_t>());
            SBitmapCore bitmap(movie.source());
            bitmap.decodeNow(services, false);
            if (bitmap.hasPixels()) {
                EXPECT_GT(bitmap.width(), 0);
            }
        }
    }
}

TEST(BitmapTags, ReducedDecodes)
{
    TestBitmapServices services;
    // Only 2, 4 and 8.
    TagMovie lossless(bitmapFixture("levels.tag"));
    auto top = lossless.bitmap();
    ASSERT_TRUE(top->decodeNow(services, true));
    SBitmapCore level;
    EXPECT_FALSE(decodeReduced(level, *top, 3));
    EXPECT_TRUE(decodeReduced(level, *top, 8));
    EXPECT_EQ(level.width(), 8);

    // A PNG inside a JPEG tag has no reduced decode: the level comes from the decoded image.
    TagMovie png(bitmapFixture("png21.tag"));
    auto pngTop = png.bitmap();
    ASSERT_TRUE(pngTop->decodeNow(services, true));
    SBitmapCore pngLevel;
    EXPECT_FALSE(decodeReduced(pngLevel, *pngTop, 2));
    SBitmapCore* half = pngTop->nextLevelOf(services);
    ASSERT_NE(half, nullptr);
    EXPECT_TRUE(half->regenerateLevel(nullptr));
    EXPECT_TRUE(pngTop->hasPixels());
    EXPECT_EQ(half->width(), 10);

    // JPEG at half size straight from the codec.
    TagMovie jpeg(bitmapFixture("jpeg35.tag"));
    auto jpegTop = jpeg.bitmap();
    ASSERT_TRUE(jpegTop->decodeNow(services, true));
    SBitmapCore* jpegHalf = jpegTop->nextLevelOf(services);
    ASSERT_TRUE(jpegHalf->regenerateLevel(nullptr));
    EXPECT_FALSE(jpegTop->hasPixels());
    EXPECT_EQ(jpegHalf->width(), 24);
    EXPECT_TRUE(jpegHalf->hasAlpha());
}

// Services whose decoder rules, asked for in the middle of a decode, hold the worker there until
// the test lets it go.
class HeldDecodeServices final : public TestBitmapServices {
public:
    const codecs::PlayerRules& decoderRules() const override
    {
        if (std::this_thread::get_id() != playerThread) {
            std::unique_lock<std::mutex> guard(mutex);
            inside = true;
            changed.notify_all();
            changed.wait(guard, [this] { return released; });
        }
        return rules;
    }
    void waitUntilInside()
    {
        std::unique_lock<std::mutex> guard(mutex);
        changed.wait(guard, [this] { return inside; });
    }
    void release()
    {
        std::lock_guard<std::mutex> guard(mutex);
        released = true;
        changed.notify_all();
    }

    std::thread::id playerThread = std::this_thread::get_id();
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    mutable bool inside = false;
    bool released = false;
};

class OneJobQueue final : public BackgroundDecodeQueue {
public:
    void enqueue(BackgroundDecodeJob* job) override { queued = job; }
    BackgroundDecodeJob* queued = nullptr;
};

class CountingListener final : public DecodeListener {
public:
    void contentReady(SBitmapCore&) override { ++ready; }
    int ready = 0;
};

TEST(BackgroundDecode, StartsOnlyForLoadedImagesWithoutAPendingDecode)
{
    TestBitmapServices services;
    TagMovie movie(bitmapFixture("jpeg21.tag"));
    auto bitmap = movie.bitmap();
    EXPECT_EQ(startBackgroundDecode(services, *bitmap, 2, nullptr), nullptr) << "no worker";
    OneJobQueue queue;
    services.queue = &queue;
    EXPECT_EQ(startBackgroundDecode(services, *bitmap, 1, nullptr), nullptr) << "not an image type";
    SBitmapCore untagged;
    EXPECT_EQ(startBackgroundDecode(services, untagged, 2, nullptr), nullptr);
    BackgroundDecodeJob* job = startBackgroundDecode(services, *bitmap, 256, nullptr);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(startBackgroundDecode(services, *bitmap, 2, nullptr), nullptr) << "already pending";
    // The worker shuts down before the job ran: the bitmap is not left waiting for it.
    job->cancel();
    delete job;
    EXPECT_FALSE(bitmap->backgroundDecodePending());
    EXPECT_TRUE(bitmap->decodeNow(services, false));
}

TEST(BackgroundDecode, ReleaseDuringTheDecodeFreesAfterItEnds)
{
    HeldDecodeServices services;
    OneJobQueue queue;
    services.queue = &queue;
    CountingListener listener;
    TagMovie movie(bitmapFixture("jpeg21.tag"));
    auto bitmap = movie.bitmap();
    BackgroundDecodeJob* job = startBackgroundDecode(services, *bitmap, 2, &listener);
    ASSERT_NE(job, nullptr);
    std::thread worker([job] { job->run(); });
    services.waitUntilInside();
    bitmap->releasePixels(true);
    services.release();
    worker.join();
    // The decode made its pixels; the deferred release runs in the finish on the player thread.
    EXPECT_TRUE(bitmap->hasPixels());
    job->complete();
    delete job;
    EXPECT_FALSE(bitmap->hasPixels());
    EXPECT_EQ(listener.ready, 1);
    EXPECT_FALSE(bitmap->backgroundDecodePending());
    // Used again, it decodes again.
    bitmap->lockBits(false);
    EXPECT_NE(bitmap->pixels(), nullptr);
    bitmap->unlockBits();
}

} // namespace
} // namespace display
