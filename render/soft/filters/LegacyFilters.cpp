#include "render/soft/filters/LegacyFilters.h"

#include "render/soft/filters/FilterClamps.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/PlayerBlurFilter.h"
#include "render/soft/filters/PlayerColorMatrixFilter.h"
#include "render/soft/filters/PlayerConvolutionFilter.h"
#include "render/soft/filters/PlayerDisplacementMapFilter.h"
#include "render/soft/filters/PlayerGradientFilter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <initializer_list>

namespace render {

namespace {

using Step = std::function<void(int32_t index)>;

// Each argument in order, up to the first one missing.
void takeArguments(const LegacyArguments& arguments, std::initializer_list<Step> steps)
{
    int32_t index = 0;
    for (const Step& step : steps) {
        if (index >= arguments.count())
            return;
        step(index++);
    }
}

// The player's integer conversion of an array element: modulo 2^32, NaN and infinities 0.
int32_t elementInteger(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int32_t(uint32_t(int64_t(std::fmod(std::trunc(value), 4294967296.0))));
}

// "inner" puts the effect inside, "outer" outside; anything else on top of the object.
void setType(ShadowFamilyFilter& filter, const std::string& type)
{
    filter.inner = type == "inner";
    filter.onTop = type != "inner" && type != "outer";
}

// The steps shared by the shadow family, bound to the filter being built.
Step toDistance(ShadowFamilyFilter& f, const LegacyArguments& a)
{
    return [f = &f, a = &a](int32_t i) { f->distance = a->number(i); };
}
Step toAngle(ShadowFamilyFilter& f, const LegacyArguments& a)
{
    return [f = &f, a = &a](int32_t i) { f->angle = FilterClamps::radians(a->number(i)); };
}
Step toBlurX(ShadowFamilyFilter& f, const LegacyArguments& a)
{
    return [f = &f, a = &a](int32_t i) { f->blurX = FilterClamps::blur(a->number(i)); };
}
Step toBlurY(ShadowFamilyFilter& f, const LegacyArguments& a)
{
    return [f = &f, a = &a](int32_t i) { f->blurY = FilterClamps::blur(a->number(i)); };
}
Step toStrength(ShadowFamilyFilter& f, const LegacyArguments& a)
{
    return [f = &f, a = &a](int32_t i) { f->strength = FilterClamps::strength(a->number(i)); };
}
Step toQuality(ShadowFamilyFilter& f, const LegacyArguments& a)
{
    return [f = &f, a = &a](int32_t i) { f->quality = FilterClamps::quality(a->integer(i)); };
}
Step toInner(ShadowFamilyFilter& f, const LegacyArguments& a)
{
    return [f = &f, a = &a](int32_t i) { f->inner = a->flag(i); };
}
Step toKnockout(ShadowFamilyFilter& f, const LegacyArguments& a)
{
    return [f = &f, a = &a](int32_t i) { f->knockout = a->flag(i); };
}
Step toType(ShadowFamilyFilter& f, const LegacyArguments& a)
{
    return [f = &f, a = &a](int32_t i) { setType(*f, a->text(i)); };
}
// Colour words: an argument's low 24 bits, an alpha's byte.
Step toColor(uint32_t& word, const LegacyArguments& a)
{
    return [word = &word, a = &a](int32_t i) { *word = FilterClamps::withColor(*word, uint32_t(a->integer(i))); };
}
Step toOpaqueColor(uint32_t& word, const LegacyArguments& a)
{
    return [word = &word, a = &a](int32_t i) { *word = 0xFF000000u | (uint32_t(a->integer(i)) & 0xFFFFFFu); };
}
Step toAlpha(uint32_t& word, const LegacyArguments& a)
{
    return [word = &word, a = &a](int32_t i) { *word = FilterClamps::withAlpha(*word, a->number(i)); };
}

// Numbers truncated to integers within int32; NaN gives 0.
int32_t truncated(double value)
{
    return std::isnan(value) ? 0 : FilterClamps::clampedInt(value, INT32_MIN, INT32_MAX);
}

std::unique_ptr<PlayerFilter> dropShadow(const LegacyArguments& a)
{
    auto f = std::make_unique<ShadowFamilyFilter>(PlayerFilter::DropShadow);
    ShadowFamilyFilter& s = *f;
    takeArguments(a, {toDistance(s, a), toAngle(s, a), toColor(s.color, a), toAlpha(s.color, a), toBlurX(s, a), toBlurY(s, a),
                      toStrength(s, a), toQuality(s, a), toInner(s, a), toKnockout(s, a),
                      [&](int32_t i) { s.compositeSource = !a.flag(i); }});
    return f;
}

std::unique_ptr<PlayerFilter> glow(const LegacyArguments& a)
{
    auto f = std::make_unique<ShadowFamilyFilter>(PlayerFilter::Glow);
    ShadowFamilyFilter& s = *f;
    takeArguments(a, {toColor(s.color, a), toAlpha(s.color, a), toBlurX(s, a), toBlurY(s, a), toStrength(s, a), toQuality(s, a),
                      toInner(s, a), toKnockout(s, a)});
    return f;
}

std::unique_ptr<PlayerFilter> bevel(const LegacyArguments& a)
{
    auto f = std::make_unique<ShadowFamilyFilter>(PlayerFilter::Bevel);
    ShadowFamilyFilter& s = *f;
    takeArguments(a, {toDistance(s, a), toAngle(s, a), toColor(s.color, a), toAlpha(s.color, a), toColor(s.secondColor, a),
                      toAlpha(s.secondColor, a), toBlurX(s, a), toBlurY(s, a), toStrength(s, a), toQuality(s, a), toType(s, a),
                      toKnockout(s, a)});
    return f;
}

std::unique_ptr<PlayerFilter> gradient(bool twoSided, const LegacyArguments& a)
{
    auto f = std::make_unique<PlayerGradientFilter>(twoSided);
    PlayerGradientFilter& g = *f;
    auto colours = [&](int32_t i) {
        const NumberArraySource* colours = a.numbers(i);
        if (!colours)
            return;
        g.stopCount = uint8_t(std::clamp(colours->length(), 0, 16));
        for (int32_t stop = 0; stop < g.stopCount; ++stop)
            g.colors[stop] = uint32_t(elementInteger(colours->numberAt(stop))) & 0xFFFFFFu;
    };
    auto alphas = [&](int32_t i) {
        const NumberArraySource* alphas = a.numbers(i);
        if (!alphas || g.stopCount == 0)
            return;
        for (int32_t stop = 0; stop < g.stopCount; ++stop) {
            const uint32_t byte = stop < alphas->length()
                                      ? uint32_t(FilterClamps::clampedInt(alphas->numberAt(stop) * 255 + 0.5, 0, 255))
                                      : 255;
            g.colors[stop] = (g.colors[stop] & 0xFFFFFFu) | byte << 24;
        }
    };
    auto ratios = [&](int32_t i) {
        const NumberArraySource* ratios = a.numbers(i);
        if (!ratios)
            return;
        g.stopCount = uint8_t(std::min<int32_t>(g.stopCount, std::max(ratios->length(), 0)));
        for (int32_t stop = 0; stop < g.stopCount; ++stop)
            g.ratios[stop] = uint8_t(std::clamp(elementInteger(ratios->numberAt(stop)), 0, 255));
    };
    takeArguments(a, {toDistance(g, a), toAngle(g, a), colours, alphas, ratios, toBlurX(g, a), toBlurY(g, a), toStrength(g, a),
                      toQuality(g, a), toType(g, a), toKnockout(g, a)});
    if (a.count() < 3)
        g.stopCount = 0;
    if (a.count() > 0)
        g.rebuildRamp();
    return f;
}

std::unique_ptr<PlayerFilter> blur(const LegacyArguments& a)
{
    auto f = std::make_unique<PlayerBlurFilter>();
    PlayerBlurFilter& b = *f;
    takeArguments(a, {[&](int32_t i) { b.blurX = FilterClamps::blur(a.number(i)); },
                      [&](int32_t i) { b.blurY = FilterClamps::blur(a.number(i)); },
                      [&](int32_t i) { b.quality = FilterClamps::quality(a.integer(i)); }});
    return f;
}

std::unique_ptr<PlayerFilter> convolution(const LegacyArguments& a)
{
    auto f = std::make_unique<PlayerConvolutionFilter>();
    PlayerConvolutionFilter& c = *f;
    // The dimensions are at most 15 x 15, far below the refused sizes.
    auto dimension = [&](int32_t i) { return std::clamp(a.integer(i), 0, 15); };
    auto cells = [&](int32_t i) {
        const NumberArraySource* values = a.numbers(i);
        for (int32_t cell = 0; cell < c.cellCount(); ++cell)
            c.matrix()[cell] = values && cell < values->length() ? float(values->numberAt(cell)) : 0.0f;
    };
    takeArguments(a, {[&](int32_t i) { c.resizeMatrix(dimension(i), c.matrixY); }, [&](int32_t i) { c.resizeMatrix(c.matrixX, dimension(i)); },
                      cells, [&](int32_t i) { c.divisor = float(a.number(i)); }, [&](int32_t i) { c.bias = float(a.number(i)); },
                      [&](int32_t i) { c.preserveAlpha = a.flag(i); }, [&](int32_t i) { c.clamp = a.flag(i); },
                      toOpaqueColor(c.color, a), toAlpha(c.color, a)});
    if (a.count() < 4) {
        float sum = 0;
        for (int32_t cell = 0; cell < c.cellCount(); ++cell)
            sum += c.matrix()[cell];
        c.divisor = sum;
    }
    return f;
}

std::unique_ptr<PlayerFilter> colourMatrix(const LegacyArguments& a)
{
    auto f = std::make_unique<PlayerColorMatrixFilter>();
    if (a.count() == 0)
        return f;
    if (const NumberArraySource* values = a.numbers(0))
        for (int32_t i = 0; i < 20; ++i)
            f->matrix[i] = i < values->length() ? float(values->numberAt(i)) : 0.0f;
    f->prepareFixedPoint();
    return f;
}

std::unique_ptr<PlayerFilter> displacement(const LegacyArguments& a)
{
    auto f = std::make_unique<PlayerDisplacementMapFilter>();
    PlayerDisplacementMapFilter& d = *f;
    auto mapPoint = [&](int32_t i) {
        double x = 0, y = 0;
        if (!a.point(i, x, y))
            return;
        d.mapPointX = truncated(x);
        d.mapPointY = truncated(y);
    };
    auto scale = [&](int32_t i) {
        const double value = a.number(i);
        return float(std::isnan(value) ? 0.0 : std::clamp(value, -65535.0, 65535.0));
    };
    takeArguments(a, {[&](int32_t i) { d.setMapBitmap(a.bitmapData(i)); }, mapPoint, [&](int32_t i) { d.componentX = a.integer(i); },
                      [&](int32_t i) { d.componentY = a.integer(i); }, [&](int32_t i) { d.scaleX = scale(i); },
                      [&](int32_t i) { d.scaleY = scale(i); },
                      [&](int32_t i) { d.mode = PlayerDisplacementMapFilter::parseDisplacementMode(a.text(i)); },
                      toOpaqueColor(d.color, a), toAlpha(d.color, a)});
    return f;
}

} // namespace

std::unique_ptr<PlayerFilter> makeLegacyFilter(int32_t kind, const LegacyArguments& arguments)
{
    switch (kind) {
    case PlayerFilter::DropShadow: return dropShadow(arguments);
    case PlayerFilter::Blur: return blur(arguments);
    case PlayerFilter::Glow: return glow(arguments);
    case PlayerFilter::Bevel: return bevel(arguments);
    case PlayerFilter::GradientGlow: return gradient(false, arguments);
    case PlayerFilter::Convolution: return convolution(arguments);
    case PlayerFilter::ColorMatrix: return colourMatrix(arguments);
    case PlayerFilter::GradientBevel: return gradient(true, arguments);
    case PlayerFilter::DisplacementMap: return displacement(arguments);
    default: return nullptr;
    }
}

} // namespace render
