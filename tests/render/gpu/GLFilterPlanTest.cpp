// Blur, glow and drop shadow on the GL renderer, on a layer that keeps its filtered picture and on one filtered in
// place, against the filters' pass plan evaluated here in double precision: the radii and halvings, the box or
// Gaussian weights and every pass's rectangles, each pass sampled as GL samples (at pixel centres, nearest or
// linear, clamped to the texture's edge) in rows from the bottom, as the renderer's targets hold them.

#include "tests/display/render/LayerTestSupport.h"
#include "tests/display/render/RenderMovie.h"
#include "tests/render/gpu/RendererFixture.h"
#include "tests/render/soft/layers/LayerStage.h"

#include "display/DisplayList.h"
#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "render/gpu/GLLayerSurface.h"
#include "render/gpu/GLRenderer.h"
#include "render/soft/filters/PlayerBlurFilter.h"
#include "render/soft/filters/ShadowFamilyFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace render::testing {
namespace {

using Pixel = std::array<double, 4>;

// Premultiplied red, green, blue and alpha in 0..1, row 0 first.
struct Image {
    int w = 0, h = 0;
    std::vector<Pixel> px;

    Image(int width, int height) : w(width), h(height), px(size_t(std::max(width, 0) * std::max(height, 0))) {}
    Pixel& at(int x, int y) { return px[size_t(y * w + x)]; }
    Pixel fetch(int x, int y) const { return px[size_t(std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1))]; }
    // (u, v) in texels: nearest takes the texel it falls in, linear mixes the four whose centres surround it.
    Pixel sample(double u, double v, bool linear) const
    {
        if (!linear)
            return fetch(int(std::floor(u)), int(std::floor(v)));
        const double x = u - 0.5, y = v - 0.5;
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const double fx = x - x0, fy = y - y0;
        Pixel out{};
        const Pixel a = fetch(x0, y0), b = fetch(x0 + 1, y0), c = fetch(x0, y0 + 1), d = fetch(x0 + 1, y0 + 1);
        for (int k = 0; k < 4; ++k)
            out[k] = (a[k] * (1 - fx) + b[k] * fx) * (1 - fy) + (c[k] * (1 - fx) + d[k] * fx) * fy;
        return out;
    }
};

struct Rect {
    double x0, y0, x1, y1;
    double w() const { return x1 - x0; }
    double h() const { return y1 - y0; }
};

// Draws the quad dest into target: each pixel whose centre lies in it becomes shade(u, v) of the point that dest maps
// to in source.
template <typename Shade>
void drawQuad(Image& target, const Rect& dest, const Rect& source, Shade shade)
{
    for (int y = 0; y < target.h; ++y) {
        const double cy = y + 0.5;
        if (cy < dest.y0 || cy >= dest.y1)
            continue;
        for (int x = 0; x < target.w; ++x) {
            const double cx = x + 0.5;
            if (cx < dest.x0 || cx >= dest.x1)
                continue;
            target.at(x, y) = shade(source.x0 + (cx - dest.x0) * source.w() / dest.w(), source.y0 + (cy - dest.y0) * source.h() / dest.h());
        }
    }
}

// Copies source's rectangle into a target of width x height at dest.
Image copied(const Image& source, const Rect& from, int width, int height, const Rect& dest, bool linear)
{
    Image out(width, height);
    drawQuad(out, dest, from, [&](double u, double v) { return source.sample(u, v, linear); });
    return out;
}

double qualityFactor(int quality)
{
    static constexpr double factors[11] = {0, 1.0, 2.1, 2.7, 3.1, 3.5, 3.8, 4.0, 4.2, 4.4, 4.6};
    return quality <= 10 ? factors[quality] : quality / 2;
}

// One axis of the kernel: its radius, halvings, the factor they scale by, and the taps.
struct Axis {
    double radius = 0;
    int steps = 0;
    double factor = 1;
    int taps = 0;
};

Axis axisOf(int quality, double blur, int size)
{
    Axis a;
    a.radius = std::max(blur - 1 + 1, 1.0) * qualityFactor(quality) * 0.5;
    if (a.radius <= 1)
        a.radius = 0;
    // The radius left after the halvings decides them; the taps and weights go by the whole radius in halved pixels.
    for (double left = a.radius; left > 4 && size >= 1; left /= 2) {
        const int halved = (size + 1) / 2;
        a.factor *= double(size) / halved;
        ++a.steps;
        size = halved;
    }
    const double q = a.radius / a.factor;
    a.taps = q == 0 ? 0 : q <= 2 ? 3 : q <= 4 ? 5 : q <= 6 ? 7 : 9;
    return a;
}

// The weights w0 .. wn-1 of one side, normalised over both.
std::vector<double> weightsOf(const Axis& a, bool box)
{
    const int n = std::min(a.taps, 9);
    std::vector<double> w(size_t(n), 1.0);
    const double covered = std::max(a.radius / a.factor - 0.5, 0.0);
    for (int i = 1; i < n; ++i) {
        if (box)
            w[size_t(i)] = covered >= i ? 1 : covered > i - 1 ? covered - (i - 1) : 0;
        else
            w[size_t(i)] = std::exp(-std::pow(i * a.factor, 2) / (2 * std::pow(a.radius / 3, 2)));
    }
    double total = 1;
    for (int i = 1; i < n; ++i)
        total += 2 * w[size_t(i)];
    for (double& x : w)
        x /= total;
    return w;
}

// A separable pass over the whole image, in place where it lies (destination and source the same rectangle).
Image tapped(const Image& in, const Axis& a, bool box, bool across)
{
    if (a.taps < 3)
        return in;
    const std::vector<double> w = weightsOf(a, box);
    Image out(in.w, in.h);
    for (int y = 0; y < in.h; ++y) {
        for (int x = 0; x < in.w; ++x) {
            Pixel sum{};
            for (int i = -int(w.size()) + 1; i < int(w.size()); ++i) {
                const Pixel p = across ? in.fetch(x + i, y) : in.fetch(x, y + i);
                for (int k = 0; k < 4; ++k)
                    sum[k] += w[size_t(std::abs(i))] * p[k];
            }
            out.at(x, y) = sum;
        }
    }
    return out;
}

constexpr int kMargin = 16;

// The halvings from an image at the origin (the first pass's copy included as pass 0 when copy is set), the last of
// them placing the result kMargin in from each edge of a margin cleared around it.
Image halved(Image cur, const Axis& ax, const Axis& ay, bool firstIsCopy, bool linearFirst)
{
    const int halvings = std::max(ax.steps, ay.steps);
    for (int pass = firstIsCopy ? 0 : 1; pass <= halvings; ++pass) {
        const int w = pass > 0 && pass <= ax.steps ? (cur.w + 1) / 2 : cur.w;
        const int h = pass > 0 && pass <= ay.steps ? (cur.h + 1) / 2 : cur.h;
        const bool last = pass == halvings;
        const double m = last ? kMargin : 0;
        cur = copied(cur, {0, 0, double(cur.w), double(cur.h)}, w + int(2 * m), h + int(2 * m), {m, m, m + w, m + h}, pass > 0 || linearFirst);
    }
    return cur;
}

// A filter's result: its pixels and where its corner lies against the input's, in the rows it was made in.
struct Filtered {
    Image image;
    int dx, dy;
    Image input;
};

Filtered blurred(const Image& input, const PlayerBlurFilter& f)
{
    const int W0 = input.w, H0 = input.h;
    const Axis ax = axisOf(f.quality, f.blurX, W0), ay = axisOf(f.quality, f.blurY, H0);
    if (f.quality == 0)
        return {input, 0, 0, input};
    Image cur = halved(input, ax, ay, true, false);
    cur = tapped(tapped(cur, ax, f.quality == 1, true), ay, f.quality == 1, false);
    const int cx = int(std::ceil(ax.radius)), cy = int(std::ceil(ay.radius));
    const double w = cur.w - 2 * kMargin, h = cur.h - 2 * kMargin;
    const double gx = cx * w / W0, gy = cy * h / H0;
    const Rect from{kMargin - gx, kMargin - gy, kMargin + w + gx, kMargin + h + gy};
    const int outW = W0 + 2 * cx, outH = H0 + 2 * cy;
    return {copied(cur, from, outW, outH, {0, 0, double(outW), double(outH)}, true), -cx, -cy, input};
}

// Drop shadow and glow (outer, not knocked out, the object drawn): rows from the bottom, so a shadow going down the
// stage goes down the rows.
Filtered shadowed(const Image& input, const ShadowFamilyFilter& f)
{
    const int W = input.w, H = input.h;
    const int ox = int(std::floor(std::cos(f.angle) * f.distance + 0.5));
    const int oy = -int(std::floor(std::sin(f.angle) * f.distance + 0.5));
    const Axis ax = axisOf(f.quality, f.blurX, W), ay = axisOf(f.quality, f.blurY, H);
    const int cx = int(std::ceil(ax.radius)), cy = int(std::ceil(ay.radius));
    const int left = ox < ax.radius ? cx - ox : 0, right = ox + ax.radius > 0 ? ox + cx : 0;
    const int top = oy < ay.radius ? cy - oy : 0, bottom = oy + ay.radius > 0 ? oy + cy : 0;
    // The object set aside inside a transparent pixel; its alpha as the mask.
    const Image object = copied(input, {0, 0, double(W), double(H)}, W + 2, H + 2, {1, 1, W + 1.0, H + 1.0}, false);
    Image mask(W, H);
    drawQuad(mask, {0, 0, double(W), double(H)}, {1, 1, W + 1.0, H + 1.0}, [&](double u, double v) {
        const double a = object.sample(u, v, false)[3];
        return Pixel{a, a, a, a};
    });
    mask = halved(mask, ax, ay, std::max(ax.steps, ay.steps) == 0, false);
    // Blurred across inside an 8-pixel band, cleared, then down.
    const Image across = tapped(mask, ax, f.quality == 1, true);
    Image band(mask.w - 8, mask.h - 8);
    drawQuad(band, {8, 8, band.w + 0.0, band.h + 0.0}, {8, 8, band.w + 0.0, band.h + 0.0},
             [&](double u, double v) { return across.sample(u, v, false); });
    mask = tapped(band, ay, f.quality == 1, false);
    const Rect bounds{8, 8, double(mask.w), double(mask.h)};
    const double fx = ax.factor, fy = ay.factor;
    const Rect from{bounds.x0 + 8 - left / fx, bounds.y0 + 8 - top / fy, bounds.x1 - 8 + right / fx, bounds.y1 - 8 + bottom / fy};
    const Rect second{1.0 - left, 1.0 - top, W + 1.0 + right, H + 1.0 + bottom};
    const int outW = W + left + right, outH = H + top + bottom;
    const double a = (f.color >> 24) / 255.0;
    const Pixel colour{(f.color >> 16 & 0xff) / 255.0 * a, (f.color >> 8 & 0xff) / 255.0 * a, (f.color & 0xff) / 255.0 * a, a};
    Image out(outW, outH);
    const Rect dest{0, 0, double(outW), double(outH)};
    drawQuad(out, dest, from, [&](double u, double v) {
        // The same pixel centre in the object's copy.
        const double s = (u - from.x0) / from.w(), t = (v - from.y0) / from.h();
        const Pixel o = object.sample(second.x0 + s * second.w(), second.y0 + t * second.h(), true);
        const double mu = std::clamp(u - ox / fx, bounds.x0, bounds.x1), mv = std::clamp(v - oy / fy, bounds.y0, bounds.y1);
        const double shadow = std::min(1.0, mask.sample(mu, mv, true)[0] * f.strength / 256.0);
        Pixel p;
        for (int k = 0; k < 4; ++k)
            p[k] = o[k] + shadow * colour[k] * (1 - o[3]);
        return p;
    });
    return {out, -left, -top, input};
}

constexpr int kSize = 200;
constexpr uint32_t kBackground = 0x40a060;

// Two opaque boxes of odd sizes on whole pixels, 3 pixels apart, in a sprite: its layer's content is exactly them.
std::vector<uint8_t> boxesMovie()
{
    return displaytest::describedMovie(R"(version 10
stage 200 200
shape boxes
  fill solid #0050c0
  fill solid #00e060
  use fill0 1
  move 0 0
  line 740 0
  line 0 460
  line -740 0
  line 0 -460
  use fill0 2
  move 800 100
  line 220 0
  line 0 300
  line -220 0
  line 0 -300
end
sprite group
  place boxes 1
  showframe
end
place group 1 at 1240 1460
showframe
)");
}

// The boxes' corner on the stage, and the pixels they cover.
constexpr int kContentX = 62, kContentY = 73, kBoxesW = 51, kBoxesH = 23;

// A layer's content: the two boxes in its rendering of width x height from their corner, in the stage's rows.
Image content(int width = kBoxesW, int height = kBoxesH)
{
    Image image(width, height);
    for (int y = 0; y < std::min(height, kBoxesH); ++y) {
        for (int x = 0; x < std::min(width, kBoxesW); ++x) {
            if (x < 37)
                image.at(x, y) = {0, 0x50 / 255.0, 0xc0 / 255.0, 1};
            else if (x >= 40 && y >= 5 && y < 20)
                image.at(x, y) = {0, 0xe0 / 255.0, 0x60 / 255.0, 1};
        }
    }
    return image;
}

Image flipped(const Image& image)
{
    Image out(image.w, image.h);
    for (int y = 0; y < image.h; ++y)
        for (int x = 0; x < image.w; ++x)
            out.at(x, y) = image.px[size_t((image.h - 1 - y) * image.w + x)];
    return out;
}

// The stage as the plan paints it, 0xRRGGBB: the filtered content over the background.
std::vector<uint32_t> expectedFrame(const Filtered& filtered, bool flipY)
{
    // Back in the stage's rows; the corner moves by the offset in the rows it was made in.
    const Image out = flipY ? flipped(filtered.image) : filtered.image;
    const int x0 = kContentX + filtered.dx;
    const int y0 = flipY ? kContentY + filtered.input.h - filtered.dy - out.h : kContentY + filtered.dy;
    std::vector<uint32_t> frame(size_t(kSize * kSize));
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const bool inside = x >= x0 && x < x0 + out.w && y >= y0 && y < y0 + out.h;
            const Pixel p = inside ? out.px[size_t((y - y0) * out.w + (x - x0))] : Pixel{};
            uint32_t rgb = 0;
            for (int k = 0; k < 3; ++k) {
                const double bg = (kBackground >> (16 - 8 * k) & 0xff) / 255.0;
                const double v = std::clamp(p[k] + bg * (1 - p[3]), 0.0, 1.0);
                rgb |= uint32_t(std::lround(v * 255)) << (16 - 8 * k);
            }
            frame[size_t(y * kSize + x)] = rgb;
        }
    }
    return frame;
}

struct FilterCase {
    const char* kind;
    int quality;
    double blur;
};

std::unique_ptr<PlayerFilter> filterOf(const FilterCase& c)
{
    const std::string kind = c.kind;
    if (kind == "blur") {
        auto blur = std::make_unique<PlayerBlurFilter>();
        blur->blurX = c.blur;
        blur->blurY = c.blur * 0.75;
        blur->quality = c.quality;
        return blur;
    }
    auto shadow = std::make_unique<ShadowFamilyFilter>(kind == "glow" ? PlayerFilter::Glow : PlayerFilter::DropShadow);
    shadow->blurX = c.blur;
    shadow->blurY = c.blur * 0.75;
    shadow->quality = c.quality;
    if (kind == "glow") {
        shadow->color = 0xffff00c0;
        shadow->strength = 256;
    } else {
        shadow->color = 0xc0102040;
        shadow->distance = 6;
        shadow->angle = 0.8;
    }
    return shadow;
}

// The plan run over the layer's content as its rendering of width x height holds it.
Filtered planned(const FilterCase& c, bool flipY, int width, int height)
{
    const std::unique_ptr<PlayerFilter> filter = filterOf(c);
    const Image input = flipY ? flipped(content(width, height)) : content(width, height);
    if (std::string(c.kind) == "blur")
        return blurred(input, static_cast<const PlayerBlurFilter&>(*filter));
    return shadowed(input, static_cast<const ShadowFamilyFilter&>(*filter));
}

struct Stage : displaytest::MovieStage {
    Stage() : MovieStage(boxesMovie(), nullptr) {}
    ~Stage() { list().gpuRenderer = nullptr; }
    display::SObject* group() { return at(1); }
    GLLayerSurface* kept()
    {
        const display::RenderRoot* root = group()->layer();
        return root ? static_cast<GLLayerSurface*>(root->gpuSurfaces.get()) : nullptr;
    }
};

int largestDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int& at)
{
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            const int d = std::abs(int(a[i] >> shift & 0xff) - int(b[i] >> shift & 0xff));
            if (d > largest) {
                largest = d;
                at = int(i);
            }
        }
    }
    return largest;
}

class GLFilterPlanTest : public RendererFixture
{
protected:
    GLFilterPlanTest() : RendererFixture(kSize) {}

    void SetUp() override
    {
        RendererFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        renderer->setFrameTarget(target.get(), nullptr);
    }

    // The stage drawn and read back as 0xRRGGBB.
    std::vector<uint32_t> frame(Stage& stage)
    {
        stage.list().backgroundColor = kBackground;
        stage.list().gpuRenderer = renderer.get();
        stage.list().invalidateAll();
        stage.list().render();
        std::vector<uint32_t> out = target->pixels();
        for (uint32_t& p : out)
            p = (p & 0xff) << 16 | (p & 0xff00) | (p >> 16 & 0xff);
        return out;
    }
};

TEST_F(GLFilterPlanTest, KeptAndInPlaceFilteredLayersPaintWhatThePassPlanPaints)
{
    // Without filters the layer's content is exactly the two boxes.
    {
        Stage plain;
        const std::vector<uint32_t> shown = frame(plain);
        const std::vector<uint32_t> expected = expectedFrame({content(), 0, 0, content()}, false);
        int at = 0;
        ASSERT_EQ(largestDifference(shown, expected, at), 0) << "at " << at % kSize << ", " << at / kSize;
    }
    std::vector<FilterCase> cases;
    for (const char* kind : {"blur", "glow", "drop shadow"})
        for (int quality : {1, 2, 3})
            for (double blur : {3.0, 9.0, 24.0})
                cases.push_back({kind, quality, blur});
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " quality " + std::to_string(c.quality) + " blur " + std::to_string(int(c.blur)));
        Stage kept, inPlace;
        for (Stage* stage : {&kept, &inPlace}) {
            std::vector<std::unique_ptr<PlayerFilter>> filters;
            filters.push_back(filterOf(c));
            displaytest::setFilters(stage->group(), std::move(filters));
        }
        // A colour beyond alpha goes under the filters: the layer is filtered in place. The content has no red.
        displaytest::recolour(inPlace.group(), display::ColorTransform::Red, 255, 0);
        const std::vector<uint32_t> keptFrame = frame(kept), inPlaceFrame = frame(inPlace);
        ASSERT_NE(kept.kept(), nullptr);
        EXPECT_EQ(kept.kept()->filterRuns, 1u);
        EXPECT_EQ(inPlace.kept(), nullptr);
        // The filters run over the layer's rendering of its content, which takes in every pixel the boxes touch.
        const display::RenderRoot& root = *kept.group()->layer();
        const int s = kept.list().pixelScale();
        ASSERT_EQ(root.surfaceOriginX, kContentX * s);
        ASSERT_EQ(root.surfaceOriginY, kContentY * s);
        ASSERT_GE(root.surfaceWidth, kBoxesW);
        ASSERT_GE(root.surfaceHeight, kBoxesH);
        const std::vector<uint32_t> expected =
            expectedFrame(planned(c, renderer->flipY(), root.surfaceWidth, root.surfaceHeight), renderer->flipY());
        EXPECT_NE(expected, expectedFrame({content(), 0, 0, content()}, false));
        // The targets keep 8 bits a channel between passes: their rounding, not a pixel's shift, is what may differ.
        int at = 0;
        EXPECT_LE(largestDifference(keptFrame, expected, at), 2) << "kept, at " << at % kSize << ", " << at / kSize;
        EXPECT_LE(largestDifference(inPlaceFrame, expected, at), 2) << "in place, at " << at % kSize << ", " << at / kSize;
        EXPECT_LE(largestDifference(keptFrame, inPlaceFrame, at), 2) << "apart, at " << at % kSize << ", " << at / kSize;
    }
}

} // namespace
} // namespace render::testing

