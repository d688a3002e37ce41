// BitmapData objects of first-generation content (class 1100): each holds one use of a bitmap of
// the software rasterizer. Every argument is converted before the bitmaps are looked up again,
// since a conversion can run script; a bitmap a native is working on refuses re-entrant calls.
#include "codecs/PlayerRules.h"
#include "display/ColorTransform.h"
#include "display/DisplayList.h"
#include "display/Geometry.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyFilterObjects.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacyDisplayNatives.h"
#include "legacy/natives/LegacyGeometry.h"
#include "legacy/natives/LegacyNativeHost.h"
#include "render/soft/bitmapdata/ImageCopy.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/filters/PlayerFilter.h"
#include "render/soft/raster/BitmapSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace legacy {

namespace {

using display::SPOINT;
using display::SRECT;
using render::PlayerBitmapData;

// Bitmaps a native call of this thread is working on.
thread_local std::vector<const PlayerBitmapData*> busyBitmaps;

bool isBusy(const PlayerBitmapData* bitmap)
{
    return std::find(busyBitmaps.begin(), busyBitmaps.end(), bitmap) != busyBitmaps.end();
}

bool usable(const PlayerBitmapData* bitmap)
{
    return bitmap && (bitmap->surface() || bitmap->sharedSource());
}

bool validSurface(const PlayerBitmapData* bitmap)
{
    return bitmap && bitmap->surface() && bitmap->isValid();
}

PlayerBitmapData* heldBitmap(const ScriptObject* object)
{
    if (!object || object->kind() != ScriptObject::kBitmapData)
        return nullptr;
    return static_cast<PlayerBitmapData*>(object->aux().nativeData);
}

void holdBitmap(ScriptObject& object, PlayerBitmapData* bitmap)
{
    object.setKind(ScriptObject::kBitmapData);
    object.setNativeData(bitmap, &releaseLegacyBitmapData);
    bitmap->setAccounted(true);
}

// The call's arguments, converted by the player's rules; absent ones give the defaults.
class Arguments {
public:
    Arguments(LegacyNativeHost& host, const LegacyNativeCall& call) : host_(host), call_(call) {}
    int count() const { return call_.argumentCount; }
    bool has(int index) const { return index < call_.argumentCount; }
    ScriptAtom at(int index) const { return has(index) ? call_.arguments[index] : ScriptAtom::undefined(); }
    int32_t integer(int index, int32_t otherwise = 0) const { return has(index) ? host_.toInteger(at(index)) : otherwise; }
    uint32_t colour(int index, uint32_t otherwise = 0) const { return static_cast<uint32_t>(integer(index, static_cast<int32_t>(otherwise))); }
    double number(int index, double otherwise = 0) const { return has(index) ? host_.toNumber(at(index), false) : otherwise; }
    bool flag(int index, bool otherwise = false) const { return has(index) ? host_.toBooleanValue(at(index)) : otherwise; }
    bool rectangle(int index, SRECT& out) const { return has(index) && host_.readRectXYWH(at(index), out); }
    bool point(int index, SPOINT& out) const
    {
        int32_t xy[2];
        if (!has(index) || !host_.readPoint(at(index), xy))
            return false;
        out = {xy[0], xy[1]};
        return true;
    }

private:
    LegacyNativeHost& host_;
    const LegacyNativeCall& call_;
};

// The source triple, read as numbers first and resolved to a bitmap last: -2 no bitmap, -3 one
// without pixels, -4 no rectangle.
struct SourceTriple {
    PlayerBitmapData* bitmap = nullptr;
    SRECT rect;
    SPOINT point{0, 0};
};

int32_t readSourceTriple(LegacyNativeHost& host, const Arguments& arguments, SourceTriple& out)
{
    const bool hasRect = arguments.rectangle(1, out.rect);
    if (!arguments.point(2, out.point))
        out.point = {0, 0};
    out.bitmap = bitmapFromValue(host, arguments.at(0), true);
    if (!out.bitmap)
        return -2;
    if (!validSurface(out.bitmap))
        return -3;
    return hasRect ? 0 : -4;
}

SRECT movedTo(const SRECT& rect, SPOINT point)
{
    return {point.x, point.x + (rect.xmax - rect.xmin), point.y, point.y + (rect.ymax - rect.ymin)};
}

void invalidate(PlayerBitmapData& bitmap, const SRECT& rect)
{
    const SRECT clipped = bitmap.clipToBounds(rect);
    if (!clipped.isEmpty())
        bitmap.invalidate(clipped, true);
}

SRECT wholeOf(const PlayerBitmapData& bitmap)
{
    return {0, bitmap.width(), 0, bitmap.height()};
}

const codecs::PlayerRules* rulesOf(LegacyNativeHost& host)
{
    render::BitmapDataServices* services = host.displayHost().bitmapDataServices();
    return services ? services->rules : nullptr;
}

bool sizeAllowed(LegacyNativeHost& host, int32_t width, int32_t height)
{
    const codecs::PlayerRules* rules = rulesOf(host);
    return !rules || rules->isBitmapSizeAllowed(width, height);
}

ScriptAtom rectangleObject(LegacyNativeHost& host, const SRECT& rect)
{
    return makeLegacyRectangle(host, rect.xmin, rect.ymin, rect.xmax - rect.xmin, rect.ymax - rect.ymin);
}

// Method 0: `this` becomes a BitmapData of the size, or undefined.
void constructBitmap(LegacyNativeCall& call)
{
    LegacyNativeHost& host = nativeHost(call);
    ScriptObject* self = call.thisObject;
    if (!call.construct || !self->isPlainObject())
        return;
    const Arguments arguments(host, call);
    if (arguments.count() < 2) {
        call.thisObject = nullptr;
        return;
    }
    const int32_t width = arguments.integer(0), height = arguments.integer(1);
    const bool transparent = arguments.flag(2, true);
    const uint32_t fill = arguments.colour(3, 0xFFFFFFFF);
    render::BitmapDataServices* services = host.displayHost().bitmapDataServices();
    // The size is checked before anything is allocated.
    if (!services || width < 1 || height < 1 || !sizeAllowed(host, width, height) || !self->isPlainObject()) {
        call.thisObject = nullptr;
        return;
    }
    auto* bitmap = new PlayerBitmapData(*services, width, height, transparent, fill);
    if (!bitmap->isValid()) {
        bitmap->removeUser(nullptr);
        call.thisObject = nullptr;
        return;
    }
    holdBitmap(*self, bitmap);
}

// Method 40 on the class: a BitmapData holding a copy of the image the calling movie exports
// under the name, of the class's prototype.
void bitmapOfExport(LegacyNativeCall& call)
{
    LegacyNativeHost& host = nativeHost(call);
    if (call.argumentCount < 1)
        return;
    const std::string name = host.toText(call.arguments[0]);
    ScriptAtom prototype;
    ScriptObject* classObject = call.thisObject;
    host.readMember(classObject, "prototype", prototype);
    const display::SCharacter* image = host.exportedCharacter(name);
    render::BitmapDataServices* services = host.displayHost().bitmapDataServices();
    if (!image || image->kind != display::SCharacter::Bitmap || !image->bitmapCore || !services)
        return;
    PlayerBitmapData* bitmap = render::copyOfImage(*services, *image->bitmapCore);
    if (!bitmap)
        return;
    ScriptObject* made = host.newPlainObject();
    made->setProto(LegacyContext::asObject(prototype));
    holdBitmap(*made, bitmap);
    call.result = LegacyContext::objectAtom(made);
}

// copyPixels: a copy within one bitmap whose destination lies after the rectangle's corner reads
// from a temporary copy of the rectangle.
int32_t copyPixels(LegacyNativeHost& host, const Arguments& arguments, ScriptObject* self)
{
    SourceTriple source;
    int32_t code = readSourceTriple(host, arguments, source);
    SPOINT alphaPoint{0, 0};
    const bool alphaGiven = arguments.count() >= 5;
    if (alphaGiven && !arguments.point(4, alphaPoint))
        alphaPoint = {0, 0};
    const bool mergeAlpha = arguments.count() >= 6 && arguments.flag(5);
    if (code != 0)
        return code;
    PlayerBitmapData* bitmap = heldBitmap(self);
    PlayerBitmapData* alpha = alphaGiven ? bitmapFromValue(host, arguments.at(3), true) : nullptr;
    if (alpha && !(validSurface(alpha) && alpha->width() > 0 && alpha->height() > 0 && alpha->transparent()))
        alpha = nullptr;
    if (!validSurface(bitmap) || !validSurface(source.bitmap = bitmapFromValue(host, arguments.at(0), true)))
        return -1;
    LegacyBitmapBusyMark alphaMark(alpha != bitmap ? alpha : nullptr);
    if (alpha && alpha != bitmap && !alphaMark.taken())
        return -1;
    const SRECT& rect = source.rect;
    const SPOINT to = source.point;
    const bool overlapsAhead = source.bitmap == bitmap && to.x >= rect.xmin && to.x <= rect.xmax && to.y >= rect.ymin &&
                               to.y <= rect.ymax && (to.y > rect.ymin || (to.y == rect.ymin && to.x > rect.xmin));
    if (overlapsAhead) {
        const int32_t width = rect.xmax - rect.xmin, height = rect.ymax - rect.ymin;
        render::BitmapDataServices* services = host.displayHost().bitmapDataServices();
        if (!services || width < 1 || height < 1)
            return -4;
        auto* temporary = new PlayerBitmapData(*services, width, height, bitmap->transparent(), 0);
        if (!temporary->isValid()) {
            temporary->removeUser(nullptr);
            return -4;
        }
        temporary->copyPixels(*bitmap, rect, {0, 0}, nullptr, nullptr, false);
        bitmap->copyPixels(*temporary, {0, width, 0, height}, to, alpha, alpha ? &alphaPoint : nullptr, mergeAlpha);
        temporary->removeUser(nullptr);
    } else {
        bitmap->copyPixels(*source.bitmap, rect, to, alpha, alpha ? &alphaPoint : nullptr, mergeAlpha);
    }
    invalidate(*bitmap, movedTo(rect, to));
    return 0;
}

int32_t applyFilter(LegacyNativeHost& host, const Arguments& arguments, ScriptObject* self)
{
    SourceTriple source;
    const int32_t code = readSourceTriple(host, arguments, source);
    if (code != 0)
        return code;
    render::PlayerFilter* filter = LegacyFilterObjects::filterOf(LegacyContext::asObject(arguments.at(3)));
    if (!filter)
        return -5;
    PlayerBitmapData* bitmap = heldBitmap(self);
    if (!validSurface(bitmap))
        return -1;
    const SRECT sourceBounds = wholeOf(*source.bitmap);
    SRECT output;
    filter->growBounds(sourceBounds, source.rect, output, 1, render::PlayerFilter::Scale{});
    const int32_t width = output.xmax - output.xmin, height = output.ymax - output.ymin;
    if (output.isEmpty() || width <= 0 || height <= 0 || !sizeAllowed(host, width, height))
        return -6;
    const int32_t left = source.point.x + (output.xmin - source.rect.xmin);
    const int32_t top = source.point.y + (output.ymin - source.rect.ymin);
    const SRECT inGrown = filter->destinationIn(source.rect, output);
    const SRECT target{inGrown.xmin + left, inGrown.xmax + left, inGrown.ymin + top, inGrown.ymax + top};
    render::BitmapDataServices* services = host.displayHost().bitmapDataServices();
    if (!filter->apply(source.bitmap->surface(), source.rect, bitmap->surface(), target, sourceBounds,
                       render::PlayerFilter::Scale{}, services ? &services->raster : nullptr))
        return -6;
    invalidate(*bitmap, {left, left + width, top, top + height});
    return 0;
}

// Method 8: a bitmap source is drawn; a display object source is not drawn here (-2).
int32_t draw(LegacyNativeHost& host, const Arguments& arguments, ScriptObject* self)
{
    display::MATRIX matrix = display::MATRIX::identity(false);
    if (arguments.count() >= 2 && !host.readMatrix(arguments.at(1), matrix))
        return -4;
    display::ColorTransform transform;
    if (arguments.count() >= 3) {
        if (const double* values = legacyColorTransformValues(LegacyContext::asObject(arguments.at(2)))) {
            double block[8];
            std::copy(values, values + 8, block);
            transform = colorTransformFromDoubles(block);
        }
    }
    uint8_t blendMode = 1;
    if (arguments.count() >= 4 && !blendModeFromValue(host, arguments.at(3), blendMode))
        blendMode = 1;
    double edges[4];
    bool edgeGiven[4] = {};
    if (arguments.count() >= 5) {
        ScriptObject* area = LegacyContext::asObject(arguments.at(4));
        const char* names[] = {"x", "y", "width", "height"};
        for (int i = 0; i < 4; ++i) {
            ScriptAtom value;
            if (area && host.readMember(area, names[i], value)) {
                edges[i] = host.toNumber(value, false);
                edgeGiven[i] = true;
            }
        }
    }
    const bool smoothing = arguments.count() >= 6 && arguments.flag(5);
    PlayerBitmapData* bitmap = heldBitmap(self);
    if (!validSurface(bitmap))
        return -1;
    SRECT clip = wholeOf(*bitmap);
    const auto whole = [](double value) { return static_cast<int32_t>(std::clamp(std::isnan(value) ? 0.0 : value, -1e9, 1e9)); };
    if (edgeGiven[0])
        clip.xmin = whole(edges[0]);
    if (edgeGiven[1])
        clip.ymin = whole(edges[1]);
    if (edgeGiven[2])
        clip.xmax = clip.xmin + whole(edges[2]);
    if (edgeGiven[3])
        clip.ymax = clip.ymin + whole(edges[3]);
    PlayerBitmapData* source = bitmapFromValue(host, arguments.at(0), false);
    if (!source) {
        display::SObject* node = displayObjectFromValue(host, arguments.at(0));
        // Finding the object may have run script: the bitmap is looked up again.
        if (!node)
            return -2;
        if (!validSurface(bitmap = heldBitmap(self)))
            return -1;
        return host.displayHost().drawObject(*bitmap, *node, matrix, transform, blendMode, bitmap->clipToBounds(clip));
    }
    if (!usable(source) || !source->isValid())
        return -3;
    const display::DisplayList* list = host.displayHost().stageList();
    const int32_t subPixelScale = list ? list->pixelScale() : 1;
    bitmap->drawBitmap(*source, matrix, transform, bitmap->clipToBounds(clip), smoothing ? PlayerBitmapData::kSmooth : 0,
                       subPixelScale, blendMode == 1 ? 0 : blendMode);
    return 0;
}

void perlinNoise(LegacyNativeHost& host, const Arguments& arguments, LegacyNativeCall& call, ScriptObject* self)
{
    if (arguments.count() < 6)
        return;
    const double baseX = arguments.number(0), baseY = arguments.number(1);
    const int32_t octaves = std::clamp(arguments.integer(2), 0, 30);
    const int32_t seed = arguments.integer(3);
    const bool stitch = arguments.flag(4), fractal = arguments.flag(5);
    const int32_t channels = arguments.integer(6, 7);
    const bool grey = arguments.flag(7);
    std::vector<double> xOffsets(octaves + 1, 0.0), yOffsets(octaves + 1, 0.0);
    if (ScriptObject* offsets = LegacyContext::asObject(arguments.at(8))) {
        ScriptAtom x, y;
        if (host.readMember(offsets, "x", x) && host.readMember(offsets, "y", y)) {
            const double ox = host.toNumber(x, false), oy = host.toNumber(y, false);
            std::fill(xOffsets.begin(), xOffsets.end(), ox);
            std::fill(yOffsets.begin(), yOffsets.end(), oy);
        } else if (offsets->kind() == ScriptObject::kArray) {
            const int32_t count = std::min(offsets->getLength(), octaves);
            for (int32_t i = 0; i < count; ++i) {
                ScriptObject* offset = LegacyContext::asObject(offsets->getIndexedMember(i));
                if (offset && host.readMember(offset, "x", x))
                    xOffsets[i] = host.toNumber(x, false);
                if (offset && host.readMember(offset, "y", y))
                    yOffsets[i] = host.toNumber(y, false);
            }
        }
    }
    PlayerBitmapData* bitmap = heldBitmap(self);
    if (!validSurface(bitmap))
        return;
    if (!bitmap->perlinNoise(wholeOf(*bitmap), octaves, seed, stitch, fractal, channels, grey, baseX, baseY, xOffsets.data(),
                             yOffsets.data()))
        return;
    bitmap->invalidateAll();
    call.result = host.number(0);
}

// 1 or 0 for a hit or none, else a negative code.
int32_t hitTest(const Arguments& arguments, ScriptObject* self)
{
    SPOINT first;
    if (!arguments.point(0, first))
        return -2;
    const auto threshold = static_cast<uint32_t>(std::clamp(arguments.integer(1), 0, 255));
    const auto secondThreshold = static_cast<uint32_t>(std::clamp(arguments.integer(4, 1), 0, 255));
    SRECT rect;
    SPOINT point;
    const bool isRect = arguments.rectangle(2, rect);
    const bool isPoint = !isRect && arguments.point(2, point);
    SPOINT secondPoint{0, 0};
    const bool secondPointGiven = arguments.count() >= 4;
    const bool secondPointRead = secondPointGiven && arguments.point(3, secondPoint);
    PlayerBitmapData* bitmap = heldBitmap(self);
    if (!validSurface(bitmap))
        return -1;
    if (isRect)
        return PlayerBitmapData::hitTestRect(*bitmap, threshold, first, rect);
    if (isPoint)
        return PlayerBitmapData::hitTestPoint(*bitmap, threshold, first, point);
    PlayerBitmapData* other = heldBitmap(LegacyContext::asObject(arguments.at(2)));
    if (other)
        other->makeWritable();
    if (!validSurface(other))
        return -3;
    if (secondPointGiven && !secondPointRead)
        return -4;
    return PlayerBitmapData::hitTestBitmap(*bitmap, threshold, first, *other, secondThreshold, secondPoint);
}

void paletteMap(LegacyNativeHost& host, const Arguments& arguments, ScriptObject* self)
{
    if (arguments.count() < 4)
        return;
    std::vector<uint32_t> tables[4];
    for (int channel = 0; channel < 4; ++channel) {
        ScriptObject* values = LegacyContext::asObject(arguments.at(3 + channel));
        if (!values)
            continue;
        tables[channel].assign(256, 0);
        const int32_t length = std::min(values->getLength(), 256);
        for (int32_t i = 0; i < length; ++i)
            tables[channel][i] = static_cast<uint32_t>(host.toInteger(values->getIndexedMember(i)));
    }
    SourceTriple source;
    PlayerBitmapData* bitmap = heldBitmap(self);
    if (readSourceTriple(host, arguments, source) != 0 || !validSurface(bitmap))
        return;
    const auto table = [&](int channel) { return tables[channel].empty() ? nullptr : tables[channel].data(); };
    PlayerBitmapData::paletteMap(*source.bitmap, *bitmap, source.rect, source.point, table(0), table(1), table(2), table(3));
    invalidate(*bitmap, movedTo(source.rect, source.point));
}

// Methods 1 to 24 and 100 to 106, with `this` holding a bitmap marked busy.
void operate(LegacyNativeCall& call, ScriptObject* self, PlayerBitmapData& held)
{
    LegacyNativeHost& host = nativeHost(call);
    const Arguments arguments(host, call);
    const int version = host.effectiveContentVersion();
    // The bitmap is looked up again after the conversions; a dispose during them leaves none.
    const auto bitmap = [&]() -> PlayerBitmapData* {
        PlayerBitmapData* now = heldBitmap(self);
        return now == &held && validSurface(now) ? now : nullptr;
    };
    const auto answer = [&](double value) { call.result = host.number(value); };
    switch (call.word) {
    case 1:
    case 10: {
        if (arguments.count() < 2)
            return;
        const int32_t x = arguments.integer(0), y = arguments.integer(1);
        if (PlayerBitmapData* target = bitmap()) {
            const uint32_t pixel = target->getPixel32(x, y);
            answer(call.word == 1 ? pixel & 0xFFFFFF : pixel);
        }
        return;
    }
    case 2:
    case 11: {
        if (arguments.count() < 3)
            return;
        const int32_t x = arguments.integer(0), y = arguments.integer(1);
        const uint32_t colour = arguments.colour(2);
        PlayerBitmapData* target = bitmap();
        if (!target)
            return;
        if (call.word == 2) {
            target->setPixel(x, y, colour);
        } else {
            target->setPixel32(x, y, colour);
            invalidate(*target, {x, x + 1, y, y + 1});
        }
        answer(0);
        return;
    }
    case 3: {
        SRECT rect;
        if (arguments.count() < 2 || !arguments.rectangle(0, rect))
            return;
        const uint32_t colour = arguments.colour(1);
        if (PlayerBitmapData* target = bitmap()) {
            target->fillRect(rect, colour);
            invalidate(*target, rect);
            answer(0);
        }
        return;
    }
    case 4:
        if (arguments.count() >= 3)
            answer(copyPixels(host, arguments, self));
        return;
    case 5:
        if (arguments.count() >= 4)
            answer(applyFilter(host, arguments, self));
        return;
    case 6: {
        if (arguments.count() < 2)
            return;
        const int32_t dx = arguments.integer(0), dy = arguments.integer(1);
        if (PlayerBitmapData* target = bitmap()) {
            target->scroll(dx, dy);
            target->invalidateAll();
            answer(0);
        }
        return;
    }
    case 7: {
        if (arguments.count() < 5)
            return;
        static const char* const kOperations[] = {"<", ">", "==", "!=", "<=", ">="};
        const std::string operation = host.toText(arguments.at(3));
        int32_t code = 0;
        for (int32_t i = 0; i < 6; ++i) {
            if (operation == kOperations[i])
                code = i;
        }
        const auto threshold = static_cast<uint32_t>(arguments.integer(4));
        uint32_t colour = arguments.colour(5, 0);
        const uint32_t mask = arguments.colour(6, 0xFFFFFFFF);
        const bool copySource = arguments.flag(7);
        SourceTriple source;
        const int32_t failed = readSourceTriple(host, arguments, source);
        PlayerBitmapData* target = bitmap();
        if (failed || !target)
            return answer(failed ? failed : -1);
        if (version >= 9)
            colour = PlayerBitmapData::storedColor(colour, true);
        answer(PlayerBitmapData::threshold(*source.bitmap, *target, source.rect, source.point, threshold, colour, mask, code,
                                           copySource));
        invalidate(*target, movedTo(source.rect, source.point));
        return;
    }
    case 8:
        if (arguments.count() >= 1)
            answer(draw(host, arguments, self));
        return;
    case 9: {
        if (arguments.count() < 5)
            return;
        const int32_t seed = arguments.integer(3), count = arguments.integer(4);
        const uint32_t fill = arguments.colour(5, 0);
        SourceTriple source;
        const int32_t failed = readSourceTriple(host, arguments, source);
        PlayerBitmapData* target = bitmap();
        if (failed || !target)
            return answer(failed ? failed : -1);
        answer(PlayerBitmapData::pixelDissolve(*source.bitmap, source.rect, *target, source.point, seed, count,
                                               target->storedColor(fill)));
        invalidate(*target, movedTo(source.rect, source.point));
        return;
    }
    case 12: {
        if (arguments.count() < 3)
            return;
        const int32_t x = arguments.integer(0), y = arguments.integer(1);
        const uint32_t colour = arguments.colour(2);
        PlayerBitmapData* target = bitmap();
        if (!target)
            return;
        answer(0);
        SRECT changed;
        if (target->floodFill(wholeOf(*target), x, y, target->storedColor(colour), changed) && !changed.isEmpty()) {
            invalidate(*target, changed);
            answer(1);
        }
        return;
    }
    case 13: {
        if (arguments.count() < 2)
            return;
        const uint32_t mask = arguments.colour(0), colour = arguments.colour(1);
        const bool findColour = arguments.flag(2, true);
        PlayerBitmapData* target = bitmap();
        SRECT found;
        if (target && target->colorBoundsRect(wholeOf(*target), mask, target->storedColor(colour), findColour, found))
            call.result = rectangleObject(host, found);
        return;
    }
    case 14:
        perlinNoise(host, arguments, call, self);
        return;
    case 15: {
        SRECT rect;
        if (!arguments.rectangle(0, rect))
            return answer(-2);
        const double* values = legacyColorTransformValues(LegacyContext::asObject(arguments.at(1)));
        if (!values)
            return answer(-3);
        double block[8];
        std::copy(values, values + 8, block);
        if (PlayerBitmapData* target = bitmap()) {
            const SRECT area = target->clipToBounds(rect);
            target->colorTransform(area, colorTransformFromDoubles(block));
            invalidate(*target, area);
        }
        return;
    }
    case 16: {
        const int32_t hit = hitTest(arguments, self);
        call.result = hit < 0 ? host.number(hit) : ScriptAtom::makeBool(hit == 1);
        return;
    }
    case 17:
        paletteMap(host, arguments, self);
        return;
    case 18: {
        if (arguments.count() < 6)
            return;
        int32_t multipliers[4];
        for (int i = 0; i < 4; ++i)
            multipliers[i] = std::clamp(arguments.integer(3 + i, 256), 0, 256);
        SourceTriple source;
        PlayerBitmapData* target = nullptr;
        if (readSourceTriple(host, arguments, source) != 0 || !(target = bitmap()))
            return;
        PlayerBitmapData::merge(*target, *source.bitmap, source.rect, source.point, multipliers[0], multipliers[1], multipliers[2],
                                multipliers[3]);
        invalidate(*target, movedTo(source.rect, source.point));
        return;
    }
    case 19: {
        if (arguments.count() < 1)
            return;
        const int32_t seed = arguments.integer(0);
        const int32_t low = std::clamp(arguments.integer(1, 0), 0, 255);
        const int32_t high = std::clamp(arguments.integer(2, 255), low, 255);
        const int32_t channels = arguments.integer(3, 7);
        const bool grey = arguments.flag(4);
        if (PlayerBitmapData* target = bitmap()) {
            target->noise(wholeOf(*target), seed, low, high, channels, grey);
            target->invalidateAll();
            answer(0);
        }
        return;
    }
    case 20: {
        if (arguments.count() < 5)
            return;
        const int32_t from = arguments.integer(3), to = arguments.integer(4);
        SourceTriple source;
        PlayerBitmapData* target = nullptr;
        if (readSourceTriple(host, arguments, source) != 0 || !(target = bitmap()))
            return;
        PlayerBitmapData::copyChannel(*target, *source.bitmap, source.rect, source.point, from, to);
        invalidate(*target, movedTo(source.rect, source.point));
        return;
    }
    case 21: {
        PlayerBitmapData* copy = PlayerBitmapData::clone(held);
        if (!copy || !copy->isValid()) {
            if (copy)
                copy->removeUser(nullptr);
            return;
        }
        ScriptObject* made = host.newPlainObject();
        made->setProto(self->getProto());
        holdBitmap(*made, copy);
        call.result = LegacyContext::objectAtom(made);
        return;
    }
    case 22:
        if (held.surface())
            held.invalidateAll();
        held.dispose();
        return;
    case 23: {
        SRECT rect;
        if (!arguments.rectangle(0, rect))
            return answer(-1);
        render::PlayerFilter* filter = LegacyFilterObjects::filterOf(LegacyContext::asObject(arguments.at(1)));
        if (!filter)
            return answer(-2);
        if (heldBitmap(self) != &held)
            return;
        const SRECT bounds = wholeOf(held);
        const SRECT area = held.clipToBounds(rect);
        SRECT output{0, 0, 0, 0};
        if (!area.isEmpty() && area.xmax > area.xmin && area.ymax > area.ymin)
            filter->growBounds(bounds, area, output, 1, render::PlayerFilter::Scale{});
        call.result = rectangleObject(host, output);
        return;
    }
    case 24: {
        PlayerBitmapData* other = bitmapFromValue(host, arguments.at(0), true);
        PlayerBitmapData* target = bitmap();
        if (!target)
            return;
        if (!validSurface(other))
            return answer(-2);
        if (other->width() != target->width())
            return answer(-3);
        if (other->height() != target->height())
            return answer(-4);
        PlayerBitmapData* difference = PlayerBitmapData::compare(*target, other);
        if (!difference)
            return answer(0);
        call.result = wrapLegacyBitmapData(host, difference);
        return;
    }
    case 100:
        return answer(held.width());
    case 102:
        return answer(held.height());
    case 104:
        call.result = makeLegacyRectangle(host, 0, 0, held.width(), held.height());
        return;
    case 106:
        call.result = ScriptAtom::makeBool(held.surface() && held.transparent());
        return;
    default:
        return;
    }
}

}  // namespace

LegacyBitmapBusyMark::LegacyBitmapBusyMark(const PlayerBitmapData* bitmap)
{
    if (bitmap && !isBusy(bitmap)) {
        busyBitmaps.push_back(bitmap);
        bitmap_ = bitmap;
    }
}

LegacyBitmapBusyMark::~LegacyBitmapBusyMark()
{
    if (bitmap_)
        busyBitmaps.erase(std::find(busyBitmaps.begin(), busyBitmaps.end(), bitmap_));
}

PlayerBitmapData* bitmapFromValue(LegacyNativeHost& host, ScriptAtom value, bool writable)
{
    (void)host;
    PlayerBitmapData* bitmap = heldBitmap(LegacyContext::asObject(value));
    if (bitmap && writable)
        bitmap->makeWritable();
    return bitmap;
}

display::SObject* displayObjectFromValue(LegacyNativeHost& host, ScriptAtom value)
{
    switch (value.resolved().kind()) {
    case ScriptAtom::kDisplayObject:
    case ScriptAtom::kString:
    case ScriptAtom::kName:
        return host.clipOfTarget(value);
    default:
        return nullptr;
    }
}

void releaseLegacyBitmapData(void* bitmap)
{
    auto* held = static_cast<PlayerBitmapData*>(bitmap);
    held->setAccounted(false);
    held->removeUser(nullptr);
}

ScriptAtom wrapLegacyBitmapData(LegacyNativeHost& host, PlayerBitmapData* bitmap)
{
    const double size[] = {1, 1};
    const ScriptAtom made = host.constructClass("skellan.display.BitmapData", size, 2);
    ScriptObject* object = LegacyContext::asObject(made);
    PlayerBitmapData* own = heldBitmap(object);
    if (!own || isBusy(own)) {
        bitmap->removeUser(nullptr);
        return ScriptAtom::undefined();
    }
    holdBitmap(*object, bitmap);
    return made;
}

void LegacyBitmapData::dispatch(LegacyNativeCall& call)
{
    ScriptObject* self = call.thisObject;
    if (!self)
        return;
    if (call.word == 0)
        return constructBitmap(call);
    if (call.word == 40)
        return bitmapOfExport(call);
    LegacyNativeHost& host = nativeHost(call);
    call.result = host.number(-1);
    const bool writable = call.word != 100 && call.word != 102 && call.word != 104 && call.word != 22 && call.word != 23;
    PlayerBitmapData* bitmap = bitmapFromValue(host, LegacyContext::objectAtom(self), writable);
    if (!usable(bitmap))
        return;
    LegacyBitmapBusyMark mark(bitmap);
    if (!mark.taken())
        return;
    operate(call, self, *bitmap);
}

}  // namespace legacy
