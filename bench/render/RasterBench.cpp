// A 1024 × 768 frame at factor 4 of 200 mixed shapes on 1 and N threads, against an image-backend
// vector library on the same paths and a memset floor; surface blit, fill and colour transform in
// bytes per second against memcpy; a scaled bilinear bitmap fill against a compositing library.

#include "codecs/BackgroundThreadManager.h"
#include "display/ColorTransform.h"
#include "render/soft/layers/SurfaceOperations.h"
#include "render/soft/raster/BitmapFill.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/GradientFill.h"
#include "render/soft/raster/RColor.h"
#include "render/soft/raster/REdge.h"
#include "render/soft/raster/RasterContext.h"
#include "display/bitmap/SBitmapCore.h"

#include <benchmark/benchmark.h>

#ifdef RENDER_BENCH_BASELINES
#include <cairo.h>
#include <pixman.h>
#endif

#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace render;

constexpr int32_t frameWidth = 1024;
constexpr int32_t frameHeight = 768;
constexpr int32_t factor = 4;

// One shape in pixels: a triangle or a quadratic blob, with its paint.
struct Shape {
    enum Paint { solid, translucent, gradient, bitmap } paint;
    bool curved;
    float x[3], y[3];
    uint32_t colour;
};

std::vector<Shape> makeShapes()
{
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> px(-50, frameWidth + 50), py(-50, frameHeight + 50), size(20, 220);
    std::vector<Shape> shapes;
    for (int i = 0; i < 200; ++i) {
        Shape s;
        s.paint = Shape::Paint(i % 4);
        s.curved = i % 3 == 0;
        float cx = px(random), cy = py(random), r = size(random);
        for (int k = 0; k < 3; ++k) {
            s.x[k] = cx + r * std::cos(float(k) * 2.1f + float(i));
            s.y[k] = cy + r * std::sin(float(k) * 2.1f + float(i));
        }
        s.colour = random() | 0xff000000u;
        shapes.push_back(s);
    }
    return shapes;
}

// An opaque 32-bit bitmap of the given size, each pixel from the function.
template <typename PixelAt>
void fillCore(SBitmapCore& bitmap, int32_t width, int32_t height, PixelAt pixelAt)
{
    bitmap.createPixels(SBitmapCore::Premultiplied32, width, height, nullptr, false, false);
    bitmap.lockBits(true);
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(bitmap.pixels() + std::ptrdiff_t(y) * bitmap.rowBytes());
        for (int32_t x = 0; x < width; ++x)
            row[x] = pixelAt(x, y);
    }
    bitmap.unlockBits();
}

struct Frame {
    explicit Frame(int threads)
        : surface(FormatOpaque32, frameWidth, frameHeight)
    {
        if (threads > 1) {
            pool = std::make_unique<codecs::BackgroundThreadManager>(threads);
            services.jobPool = pool.get();
            services.useWorkerThreads = true;
        }
        services.processorCount = threads;
        context = std::make_unique<RasterContext>(services);
        context->attachTarget(&surface, nullptr, factor);
        context->quality = 1;
        fillCore(bitmap, 64, 64, [](int32_t x, int32_t y) { return 0xff000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4); });
        for (const Shape& s : makeShapes())
            addShape(s);
    }

    void addShape(const Shape& s)
    {
        auto fill = std::make_unique<RColor>();
        uint32_t c = s.colour;
        switch (s.paint) {
        case Shape::solid:
            fill->setSolidColour(nullptr, int32_t(c >> 16 & 0xff), int32_t(c >> 8 & 0xff), int32_t(c & 0xff), 255);
            break;
        case Shape::translucent:
            fill->setSolidColour(nullptr, int32_t(c >> 16 & 0xff), int32_t(c >> 8 & 0xff), int32_t(c & 0xff), 160);
            break;
        case Shape::gradient: {
            GradientStops stops;
            stops.count = 2;
            stops.ratios[1] = 255;
            stops.colours[0] = c;
            stops.colours[1] = ~c | 0xff000000u;
            setGradientFill(*fill, nullptr, true, spreadReflect, 0, display::MATRIX(), stops);
            static_cast<GradientData*>(fill->data)->inverse.a = 0x1000000;
            break;
        }
        case Shape::bitmap:
            setBitmapFill(*fill, nullptr, &bitmap, display::MATRIX(), false, true);
            static_cast<BitmapFillData*>(fill->data)->inverse.a = 0x9000;
            static_cast<BitmapFillData*>(fill->data)->inverse.d = 0x9000;
            break;
        }
        fill->layerKey = 0;
        std::vector<REdge> edges;
        for (int k = 0; k < 3; ++k) {
            int n = (k + 1) % 3;
            int32_t x0 = int32_t(s.x[k] * factor), y0 = int32_t(s.y[k] * factor);
            int32_t x1 = int32_t(s.x[n] * factor), y1 = int32_t(s.y[n] * factor);
            REdge e = REdge::line(x0, y0, x1, y1, fill.get(), ruleEvenOdd, 1);
            if (s.curved) {
                // Bulge outwards with the control kept between the ends vertically.
                e.isLine = 0;
                e.cx = e.cx + (x1 - x0) / 4 + (y1 - y0) / 3;
            }
            edges.push_back(e);
        }
        shapes.push_back({std::move(fill), std::move(edges)});
    }

    void draw()
    {
        context->beginPass();
        context->setBackground(0xffffff, false, nullptr, 0);
        for (auto& [fill, edges] : shapes) {
            buildCache(*fill, context.get());
            for (std::size_t i = 0; i + 1 < edges.size(); ++i)
                edges[i].next = &edges[i + 1];
            fill->next = nullptr;
            context->addColors(edges.data(), fill.get());
        }
        context->paint();
    }

    BitmapSurface surface;
    SBitmapCore bitmap;
    RasterServices services;
    std::unique_ptr<codecs::BackgroundThreadManager> pool;
    std::unique_ptr<RasterContext> context;
    std::vector<std::pair<std::unique_ptr<RColor>, std::vector<REdge>>> shapes;
};

void BM_RasterFrame(benchmark::State& state)
{
    Frame frame(int(state.range(0)));
    for (auto _ : state) {
        frame.draw();
        benchmark::DoNotOptimize(frame.surface.pixels());
    }
    // The goal is 8 ms of one core per frame: at least 125 frames for each second of processor time
    // (with helper threads the figure would count the calling thread's time only).
    // A change that keeps this the same keeps every pixel of the frame.
    uint32_t checksum = 2166136261u;
    const uint8_t* pixels = frame.surface.pixels();
    for (int32_t y = 0; y < frameHeight; ++y)
        for (int32_t i = 0; i < frameWidth * 4; ++i)
            checksum = (checksum ^ pixels[std::ptrdiff_t(y) * frame.surface.rowBytes() + i]) * 16777619u;
    state.counters["checksum"] = double(checksum);
    if (state.range(0) == 1) {
        state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["goal frames/s"] = 125;
    }
}
BENCHMARK(BM_RasterFrame)->Arg(1)->Arg(int(std::max(2u, std::thread::hardware_concurrency())))->Unit(benchmark::kMillisecond);

void BM_MemsetFloor(benchmark::State& state)
{
    std::vector<uint32_t> frame(std::size_t(frameWidth) * frameHeight);
    for (auto _ : state) {
        std::memset(frame.data(), 0xff, frame.size() * 4);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_MemsetFloor)->Unit(benchmark::kMillisecond);

constexpr int32_t copyWidth = 2048;
constexpr int32_t copyHeight = 1024;
constexpr int64_t copyBytes = int64_t(copyWidth) * copyHeight * 4;

void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint32_t> a(std::size_t(copyWidth) * copyHeight, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), std::size_t(copyBytes));
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(state.iterations() * copyBytes);
}
BENCHMARK(BM_Memcpy);

void BM_BlitOver(benchmark::State& state)
{
    BitmapSurface source(FormatAlpha32, copyWidth, copyHeight), destination(FormatOpaque32, copyWidth, copyHeight);
    source.fill(0x80404040);
    BlitSource blit = BlitSource::fromSurface(source);
    for (auto _ : state)
        blitSurface(blit, destination, {0, copyWidth, 0, copyHeight}, {0, 0}, nullptr, nullptr, false, nullptr);
    state.SetBytesProcessed(state.iterations() * copyBytes);
}
BENCHMARK(BM_BlitOver);

void BM_FillRect(benchmark::State& state)
{
    BitmapSurface surface(FormatAlpha32, copyWidth, copyHeight);
    for (auto _ : state)
        fillSurfaceRect(surface, {0, copyWidth, 0, copyHeight}, 0xff336699);
    state.SetBytesProcessed(state.iterations() * copyBytes);
}
BENCHMARK(BM_FillRect);

void BM_ColorTransform(benchmark::State& state)
{
    BitmapSurface surface(FormatAlpha32, copyWidth, copyHeight);
    surface.fill(0xff808080);
    display::ColorTransform transform;
    transform.multiplier[display::ColorTransform::Red] = 200;
    transform.offset[display::ColorTransform::Green] = 10;
    transform.updateFlags();
    for (auto _ : state)
        applyColorTransform(surface, {0, copyWidth, 0, copyHeight}, transform);
    state.SetBytesProcessed(state.iterations() * copyBytes);
}
BENCHMARK(BM_ColorTransform);

// A 512 × 512 bitmap scaled by 1.7 onto a 1024 × 768 target, bilinear.
void BM_BilinearFill(benchmark::State& state)
{
    BitmapSurface surface(FormatAlpha32, frameWidth, frameHeight);
    SBitmapCore bitmap;
    fillCore(bitmap, 512, 512, [](int32_t x, int32_t y) { return 0xff000000u | uint32_t(x & 255) << 16 | uint32_t(y & 255); });
    RasterContext context(RasterServices{});
    context.attachTarget(&surface, nullptr, 1);
    context.quality = 1;
    RColor fill;
    setBitmapFill(fill, nullptr, &bitmap, display::MATRIX(), false, true);
    static_cast<BitmapFillData*>(fill.data)->inverse.a = int32_t(65536 / 1.7);
    static_cast<BitmapFillData*>(fill.data)->inverse.d = int32_t(65536 / 1.7);
    std::vector<REdge> edges = {REdge::line(0, 0, 0, frameHeight, &fill, ruleEvenOdd, 1),
                                REdge::line(frameWidth, 0, frameWidth, frameHeight, &fill, ruleEvenOdd, 1)};
    edges[0].next = &edges[1];
    for (auto _ : state) {
        context.beginPass();
        buildCache(fill, &context);
        context.addColors(edges.data(), &fill);
        context.paint();
        releaseCache(fill);
    }
    state.SetItemsProcessed(state.iterations() * frameWidth * frameHeight);
}
BENCHMARK(BM_BilinearFill)->Unit(benchmark::kMillisecond);

#ifdef RENDER_BENCH_BASELINES

void BM_BaselineVectorFrame(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, frameWidth, frameHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_surface_t* pattern = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
    std::vector<Shape> shapes = makeShapes();
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (const Shape& s : shapes) {
            cairo_new_path(cr);
            cairo_move_to(cr, s.x[0], s.y[0]);
            for (int k = 1; k <= 3; ++k) {
                int n = k % 3;
                if (s.curved) {
                    int p = k - 1;
                    double cx = (s.x[p] + s.x[n]) / 2 + (s.x[n] - s.x[p]) / 4 + (s.y[n] - s.y[p]) / 3;
                    double cy = (s.y[p] + s.y[n]) / 2;
                    cairo_curve_to(cr, cx, cy, cx, cy, s.x[n], s.y[n]);
                } else {
                    cairo_line_to(cr, s.x[n], s.y[n]);
                }
            }
            double r = (s.colour >> 16 & 0xff) / 255.0, g = (s.colour >> 8 & 0xff) / 255.0, b = (s.colour & 0xff) / 255.0;
            cairo_pattern_t* fill = nullptr;
            switch (s.paint) {
            case Shape::solid:
                cairo_set_source_rgb(cr, r, g, b);
                break;
            case Shape::translucent:
                cairo_set_source_rgba(cr, r, g, b, 160 / 255.0);
                break;
            case Shape::gradient:
                fill = cairo_pattern_create_linear(0, 0, 256, 0);
                cairo_pattern_add_color_stop_rgb(fill, 0, r, g, b);
                cairo_pattern_add_color_stop_rgb(fill, 1, 1 - r, 1 - g, 1 - b);
                cairo_pattern_set_extend(fill, CAIRO_EXTEND_REFLECT);
                cairo_set_source(cr, fill);
                break;
            case Shape::bitmap:
                cairo_save(cr);
                cairo_scale(cr, 1.8, 1.8);
                cairo_set_source_surface(cr, pattern, 0, 0);
                cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
                cairo_restore(cr);
                break;
            }
            cairo_fill(cr);
            if (fill)
                cairo_pattern_destroy(fill);
        }
        cairo_surface_flush(surface);
    }
    cairo_surface_destroy(pattern);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_BaselineVectorFrame)->Unit(benchmark::kMillisecond);

void BM_BaselineBilinearFill(benchmark::State& state)
{
    std::vector<uint32_t> source(512 * 512, 0xff336699), target(std::size_t(frameWidth) * frameHeight);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, 512, 512, source.data(), 512 * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, frameWidth, frameHeight, target.data(), frameWidth * 4);
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(1 / 1.7), pixman_double_to_fixed(1 / 1.7));
    pixman_image_set_transform(src, &transform);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NORMAL);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, frameWidth, frameHeight);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * frameWidth * frameHeight);
}
BENCHMARK(BM_BaselineBilinearFill)->Unit(benchmark::kMillisecond);

#endif

} // namespace

BENCHMARK_MAIN();
