#include "codecs/JobPool.h"
#include "display/SwfReader.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/FilterRenderer.h"
#include "render/soft/filters/PlayerFilter.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/RasterServices.h"

#include <gtest/gtest.h>

#include <vector>

namespace render {
namespace {

using display::SRECT;

// A small kind for the shared machinery: it grows by its amount and records the bands it filters.
class TestFilter : public PlayerFilter {
 public:
    struct Band {
        SRECT source, destination, origin;
        bool onCaller;
    };

    TestFilter(int32_t kindId, double amount) : kindId_(kindId), amount(amount) {}

    int32_t kind() const override { return kindId_; }
    void growBounds(const SRECT&, const SRECT& rect, SRECT& out, int32_t unitsPerPixel, const Scale& scale) const override
    {
        const int32_t grow = int32_t(amount * scale.x) * unitsPerPixel;
        out = SRECT{rect.xmin - grow, rect.xmax + grow, rect.ymin - grow, rect.ymax + grow};
    }
    bool apply(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination, const SRECT& destinationRect,
               const SRECT& sourceBounds, const Scale& scale, const RasterServices* services) override
    {
        if (!source || !destination)
            return false;
        SRECT origin = destinationRect;
        return applyInBands(*source, sourceRect, *destination, destinationRect, sourceBounds, scale, nullptr, &origin,
                            services);
    }
    bool applyBand(BitmapSurface&, const SRECT& sourceBand, BitmapSurface&, const SRECT& destinationBand, const SRECT&,
                   const Scale&, void*, const SRECT* originBand) override
    {
        bands.push_back({sourceBand, destinationBand, originBand ? *originBand : SRECT(), !inJob});
        return true;
    }
    const char* scriptClassName() const override { return "skellan.filters.TestFilter"; }
    std::unique_ptr<PlayerFilter> clone() const override { return std::make_unique<TestFilter>(kindId_, amount); }
    bool equals(const PlayerFilter& other) const override
    {
        return other.kind() == kindId_ && static_cast<const TestFilter&>(other).amount == amount;
    }

    int32_t kindId_;
    double amount;
    std::vector<Band> bands;
    static inline bool inJob = false;
};

// Grants a fixed number of threads and runs each job when it is waited for.
struct RecordingPool : codecs::JobPool {
    int reserveThreads(int n, int* threads, bool) override
    {
        ++reserveCalls;
        const int granted = std::min(n, available);
        for (int i = 0; i < granted; ++i)
            threads[i] = i;
        return granted;
    }
    void startJob(int thread, JobBody body, void* data) override { started.push_back({thread, body, data}); }
    void waitDone(int thread) override
    {
        for (auto& job : started)
            if (job.thread == thread && job.body) {
                TestFilter::inJob = true;
                job.body(job.data);
                TestFilter::inJob = false;
                job.body = nullptr;
            }
    }
    struct Job {
        int thread;
        JobBody body;
        void* data;
    };
    int available = 3;
    int reserveCalls = 0;
    std::vector<Job> started;
};

struct RecordingRenderer : FilterRenderer {
    struct Counterpart : GpuFilter {
        explicit Counterpart(int* alive) : alive(alive) { ++*alive; }
        ~Counterpart() override { --*alive; }
        int* alive;
    };
    GpuFilter* createFilter(PlayerFilter&) override
    {
        ++created;
        return new Counterpart(&alive);
    }
    GpuResourceList* resourceList() override { return &list; }
    GpuResourceList list;
    int created = 0;
    int alive = 0;
};

TEST(FilterModelTest, BandsSplitAboveFourThousandPixels)
{
    RecordingPool pool;
    RasterServices services;
    services.jobPool = &pool;
    services.useWorkerThreads = true;
    BitmapSurface source(2, 401, 10), destination(2, 401, 10);
    TestFilter filter(PlayerFilter::Blur, 1);

    ASSERT_TRUE(filter.apply(&source, SRECT{0, 400, 0, 10}, &destination, SRECT{0, 400, 0, 10}, SRECT{}, {}, &services));
    EXPECT_EQ(pool.reserveCalls, 0);
    ASSERT_EQ(filter.bands.size(), 1u);
    EXPECT_TRUE(filter.bands[0].onCaller);

    filter.bands.clear();
    ASSERT_TRUE(filter.apply(&source, SRECT{0, 401, 0, 10}, &destination, SRECT{0, 401, 0, 10}, SRECT{}, {}, &services));
    EXPECT_EQ(pool.reserveCalls, 1);
    ASSERT_EQ(filter.bands.size(), 4u);
    // The caller's band is recorded first: the background bands run when they are waited for.
    EXPECT_TRUE(filter.bands[0].onCaller);
    EXPECT_EQ(filter.bands[0].destination, (SRECT{0, 401, 6, 10}));
    EXPECT_EQ(filter.bands[0].origin, (SRECT{0, 401, 6, 10}));
    for (int32_t i = 0; i < 3; ++i) {
        const TestFilter::Band& band = filter.bands[std::size_t(i) + 1];
        EXPECT_FALSE(band.onCaller);
        EXPECT_EQ(band.destination, (SRECT{0, 401, 2 * i, 2 * i + 2}));
        EXPECT_EQ(band.source, band.destination);
    }
    EXPECT_EQ(source.lockCount(), 0);
    EXPECT_EQ(destination.lockCount(), 0);

    // Without worker threads, or when a surface does not lock, nothing is split.
    services.useWorkerThreads = false;
    filter.bands.clear();
    filter.apply(&source, SRECT{0, 401, 0, 10}, &destination, SRECT{0, 401, 0, 10}, SRECT{}, {}, &services);
    EXPECT_EQ(filter.bands.size(), 1u);
    destination.failLocks(true);
    EXPECT_FALSE(filter.apply(&source, SRECT{0, 4, 0, 1}, &destination, SRECT{0, 4, 0, 1}, SRECT{}, {}, &services));
    EXPECT_EQ(source.lockCount(), 0);
}

TEST(FilterModelTest, PassFactors)
{
    EXPECT_EQ(PlayerFilter::passFactor(0), 0.0f);
    EXPECT_EQ(PlayerFilter::passFactor(1), 1.0f);
    EXPECT_EQ(PlayerFilter::passFactor(2), 2.1f);
    EXPECT_EQ(PlayerFilter::passFactor(10), 4.6f);
    EXPECT_EQ(PlayerFilter::passFactor(15), 7.0f);
    EXPECT_EQ(PlayerFilter::passFactor(11), 5.0f);
}

TEST(FilterModelTest, GpuCounterpartIsMadeOnceAndNeverCloned)
{
    RecordingRenderer renderer;
    {
        TestFilter filter(PlayerFilter::Glow, 2);
        GpuFilter* counterpart = filter.getGpuFilter(renderer);
        EXPECT_NE(counterpart, nullptr);
        EXPECT_EQ(filter.getGpuFilter(renderer), counterpart);
        EXPECT_EQ(renderer.created, 1);
        EXPECT_EQ(renderer.list.head, &filter);
        EXPECT_EQ(filter.owningList(), &renderer.list);

        std::unique_ptr<PlayerFilter> copy = filter.clone();
        EXPECT_EQ(copy->gpuFilter(), nullptr);
        EXPECT_EQ(copy->owningList(), nullptr);
        EXPECT_TRUE(copy->equals(filter));

        TestFilter second(PlayerFilter::Blur, 1);
        second.getGpuFilter(renderer);
        EXPECT_EQ(renderer.list.head, &second);
        EXPECT_EQ(renderer.list.tail, &filter);
        filter.releaseGpuResources();
        EXPECT_EQ(filter.gpuFilter(), nullptr);
        EXPECT_EQ(renderer.list.head, &second);
        EXPECT_EQ(renderer.list.tail, &second);
        EXPECT_EQ(renderer.alive, 1);
    }
    EXPECT_EQ(renderer.alive, 0);
    EXPECT_EQ(renderer.list.head, nullptr);
    EXPECT_EQ(renderer.list.tail, nullptr);
}

std::unique_ptr<PlayerFilter> testMovieFilter(int32_t id, display::SwfReader& reader)
{
    if (id != 1)
        return nullptr;
    return std::make_unique<TestFilter>(PlayerFilter::Blur, reader.readU8());
}

TEST(FilterListTest, AppendAssignAndCompare)
{
    FilterList a, b;
    a.append(std::make_unique<TestFilter>(PlayerFilter::Blur, 4));
    b.append(std::make_unique<TestFilter>(PlayerFilter::Blur, 4));
    EXPECT_TRUE(a.equals(b));
    b.keep = true;
    b.append(std::make_unique<TestFilter>(PlayerFilter::Blur, 4));
    b.clear();
    EXPECT_EQ(b.count(), 1);
    b.keep = false;

    FilterList glow;
    glow.append(std::make_unique<TestFilter>(PlayerFilter::Glow, 4));
    EXPECT_FALSE(a.equals(glow));
    a.append(std::make_unique<TestFilter>(PlayerFilter::Glow, 1));
    EXPECT_FALSE(a.equals(b));

    b.assign(a);
    EXPECT_TRUE(b.equals(a));
    EXPECT_EQ(b.count(), 2);
    EXPECT_NE(b.head(), a.head());
    EXPECT_EQ(b.tail()->previousFilter, b.head());
    b.assign(b);
    EXPECT_EQ(b.count(), 2);
}

TEST(FilterListTest, ReadsPlacementRecords)
{
    // Count 3: a blur of amount 7, the unknown id 9 (its own byte only), a blur of amount 5; then a trailer.
    const uint8_t record[] = {3, 1, 7, 9, 1, 5, 0xAA};
    display::SwfReader reader;
    reader.init(record, 0, sizeof record);
    FilterList list;
    EXPECT_EQ(list.readFromMovie(reader, testMovieFilter), 6);
    EXPECT_FALSE(reader.error());
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(static_cast<TestFilter*>(list.head())->amount, 7);
    EXPECT_EQ(static_cast<TestFilter*>(list.tail())->amount, 5);

    const uint8_t truncated[] = {4, 1, 2};
    display::SwfReader shortReader;
    shortReader.init(truncated, 0, sizeof truncated);
    FilterList partial;
    EXPECT_EQ(partial.readFromMovie(shortReader, testMovieFilter), 0);
    EXPECT_TRUE(shortReader.error());
    EXPECT_EQ(partial.count(), 1);

    display::SwfReader outside;
    outside.init(truncated, 5, sizeof truncated);
    EXPECT_EQ(partial.readFromMovie(outside, testMovieFilter), 5);
    EXPECT_TRUE(outside.error());
}

struct NumberList : NumberArraySource {
    int32_t length() const override { return int32_t(values.size()); }
    double numberAt(int32_t index) const override { return values[std::size_t(index)]; }
    std::vector<double> values;
};

TEST(FilterListTest, LegacyNumberArraysPadWithZeros)
{
    NumberList numbers;
    numbers.values = {1.5, -2, 3, 4};
    float out[20];
    std::fill(std::begin(out), std::end(out), 9.0f);
    ASSERT_TRUE(legacyNumberArrayToFloats(&numbers, out, 20));
    EXPECT_EQ(out[0], 1.5f);
    EXPECT_EQ(out[3], 4.0f);
    for (int32_t i = 4; i < 20; ++i)
        EXPECT_EQ(out[i], 0.0f);
    EXPECT_FALSE(legacyNumberArrayToFloats(nullptr, out, 20));
    EXPECT_TRUE(legacyNumberArrayToFloats(&numbers, out, 0));
}

} // namespace
} // namespace render
