// Movie clip methods of first-generation content (class 900): depths, bounds, coordinates, the
// mask, the timeline, the tab index, layers, filters and the blend mode of a clip.
#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/Geometry.h"
#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/ScriptThread.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacyDisplayNatives.h"
#include "legacy/natives/LegacyGeometry.h"
#include "legacy/natives/LegacyNativeHost.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace legacy {

namespace {

using display::SObject;
using display::SPOINT;
using display::SRECT;

// Stored depths hold script depths above this offset; from the reserved depth up none are made
// or matched here.
constexpr int32_t kDepthOffset = 16384;
constexpr int32_t kReservedDepth = 2130706429;

SObject* clipOf(const ScriptObject* object)
{
    return object ? static_cast<SObject*>(object->displayObject()) : nullptr;
}

// Method 22: one above the largest script depth of the children, at least 0.
int32_t nextFreeDepth(const SObject& clip)
{
    int32_t next = 0;
    for (const SObject* child = clip.firstChild; child; child = child->nextSibling) {
        if (child->depth < kReservedDepth)
            next = std::max(next, child->depth - kDepthOffset + 1);
    }
    return next;
}

// The clip's twips to the stage's through its parents' matrices.
display::MATRIX toStageMatrix(const SObject& clip)
{
    display::MATRIX matrix = clip.matrix;
    for (const SObject* parent = clip.parent; parent; parent = parent->parent) {
        display::MATRIX above = parent->matrix;
        matrix = display::MATRIX::concat(matrix, above);
    }
    return matrix;
}

ScriptAtom boundsObject(LegacyNativeHost& host, const SRECT& twips)
{
    ScriptObject* object = host.newPlainObject();
    object->setMemberByName("xMin", host.number(twips.xmin / 20.0));
    object->setMemberByName("xMax", host.number(twips.xmax / 20.0));
    object->setMemberByName("yMin", host.number(twips.ymin / 20.0));
    object->setMemberByName("yMax", host.number(twips.ymax / 20.0));
    return LegacyContext::objectAtom(object);
}

// Methods 5 and 26: the clip's bounds in its own coordinates, or mapped through the stage into the
// target's. An empty rectangle reads as its marker edges.
ScriptAtom bounds(LegacyNativeHost& host, LegacyNativeCall& call, const ScriptObject* self, bool strokes)
{
    SObject* target = call.argumentCount > 0 ? host.clipOfTarget(call.arguments[0]) : nullptr;
    SObject* clip = clipOf(self);
    if (!clip)
        return ScriptAtom::undefined();
    SRECT own = strokes ? clip->subtreeBounds(display::MATRIX::identity(false)) : clip->getBounds(false);
    if (!strokes) {
        for (const SObject* child = clip->firstChild; child; child = child->nextSibling)
            own = display::rectUnion(own, child->subtreeBounds(child->matrix));
    }
    if (own.isEmpty() || !target || target == clip)
        return boundsObject(host, own);
    display::MATRIX toStage = toStageMatrix(*clip), fromStage;
    if (!toStageMatrix(*target).invert(fromStage, false))
        return boundsObject(host, own);
    const SPOINT corners[] = {{own.xmin, own.ymin}, {own.xmax, own.ymin}, {own.xmin, own.ymax}, {own.xmax, own.ymax}};
    SRECT mapped;
    for (const SPOINT& corner : corners) {
        const SPOINT at = fromStage.transformPoint(toStage.transformPoint(corner));
        display::rectIncludePoint(mapped, at);
    }
    return boundsObject(host, mapped);
}

// The clip's layer, made when it has none; the tree then knows that layers are in use.
display::RenderRoot& layerOf(SObject& clip)
{
    if (!clip.layer())
        clip.set3DLayer(std::make_unique<display::RenderRoot>(clip.displayList()));
    if (display::DisplayList* list = clip.displayList(); list && list->player())
        list->player()->hasLayers = true;
    return *clip.layer();
}

bool isNumber(ScriptAtom value)
{
    const int kind = value.resolved().kind();
    return kind == ScriptAtom::kInteger || kind == ScriptAtom::kNumber;
}

// Methods 2 and 3: the point object's "x" and "y" from the clip's coordinates to the stage's, or back.
void convertPoint(LegacyNativeHost& host, LegacyNativeCall& call, const ScriptObject* self, bool toStage)
{
    ScriptObject* point = call.argumentCount == 1 ? LegacyContext::asObject(call.arguments[0]) : nullptr;
    ScriptAtom x, y;
    if (!point || !host.readMember(point, "x", x) || !host.readMember(point, "y", y) || !isNumber(x) || !isNumber(y))
        return;
    const auto twips = [&](ScriptAtom value) {
        const double scaled = host.toNumber(value, false) * 20;
        return static_cast<int32_t>(std::clamp(scaled, -2147483648.0, 2147483647.0));
    };
    const SPOINT at{twips(x), twips(y)};
    SObject* clip = clipOf(self);
    if (!clip)
        return;
    display::MATRIX matrix = toStageMatrix(*clip), inverse;
    if (!toStage && !matrix.invert(inverse, false))
        return;
    const SPOINT mapped = (toStage ? matrix : inverse).transformPoint(at);
    point->setMemberByName("x", host.number(mapped.x / 20.0));
    point->setMemberByName("y", host.number(mapped.y / 20.0));
}

// Method 11: the clip's mask from a target; null or undefined clears it.
void setMask(LegacyNativeHost& host, LegacyNativeCall& call, const ScriptObject* self)
{
    if (call.argumentCount < 1)
        return;
    const int kind = call.arguments[0].resolved().kind();
    const bool clears = kind == ScriptAtom::kUndefined || kind == ScriptAtom::kNull;
    SObject* mask = clears ? nullptr : host.clipOfTarget(call.arguments[0]);
    SObject* clip = clipOf(self);
    if (!clip)
        return;
    if (!clears && (!mask || mask == clip)) {
        call.result = ScriptAtom::makeBool(false);
        return;
    }
    clip->setMask(mask);
    call.result = ScriptAtom::makeBool(true);
}

}  // namespace

void legacyLayerProperty(LegacyNativeHost& host, LegacyNativeCall& call, const ScriptObject* self, int32_t method)
{
    using display::RenderRoot;
    const ScriptAtom first = call.argumentCount > 0 ? call.arguments[0] : ScriptAtom::undefined();
    bool flag = false;
    SRECT scroll;
    bool scrolls = false;
    // What the setters take is read before the clip is found again.
    if (method == 402)
        flag = host.toBooleanValue(first);
    else if (method == 406)
        scrolls = LegacyContext::asObject(first) && host.readRectXYWH(first, scroll);
    const int32_t background = method == 404 ? host.toInteger(first) : 0;
    SObject* clip = clipOf(self);
    if (!clip)
        return;
    RenderRoot& root = layerOf(*clip);
    const display::LayerOptions before = root.options;
    switch (method) {
    case 401:
        call.result = ScriptAtom::makeBool(display::DisplayTree::legacyCacheAsBitmap(clip));
        return;
    case 402:
        root.options.flags = flag ? root.options.flags | RenderRoot::CacheAsBitmap : root.options.flags & ~RenderRoot::CacheAsBitmap;
        break;
    case 403:
        if (root.paintsBackground())
            call.result = host.number(root.options.background & 0xFFFFFF);
        return;
    case 404: {
        const int kind = first.resolved().kind();
        if (kind == ScriptAtom::kInteger || kind == ScriptAtom::kNumber) {
            root.options.flags |= RenderRoot::OpaqueBackground;
            root.options.background = static_cast<uint32_t>(background) & 0xFFFFFF;
        } else {
            root.options.flags &= ~RenderRoot::OpaqueBackground;
        }
        break;
    }
    case 405:
        if (root.scrolls())
            call.result = makeLegacyRectangle(host, root.options.scrollX / 20, root.options.scrollY / 20, root.options.scrollWidth / 20,
                                              root.options.scrollHeight / 20);
        return;
    default:
        if (scrolls) {
            const auto twips = [](int64_t pixels) { return static_cast<int32_t>(std::clamp<int64_t>(pixels * 20, INT32_MIN, INT32_MAX)); };
            root.options.flags |= RenderRoot::ScrollRect;
            root.options.scrollX = twips(scroll.xmin);
            root.options.scrollY = twips(scroll.ymin);
            root.options.scrollWidth = std::max(0, twips(int64_t{scroll.xmax} - scroll.xmin));
            root.options.scrollHeight = std::max(0, twips(int64_t{scroll.ymax} - scroll.ymin));
        } else {
            root.options.flags &= ~RenderRoot::ScrollRect;
        }
        break;
    }
    if (root.options == before)
        return;
    root.needsRedraw = true;
    clip->modified(SObject::Changed);
    if (host.effectiveContentVersion() >= 9)
        clip->flags |= SObject::RedrawRequested;
}

void LegacyClip::dispatch(LegacyNativeCall& call)
{
    LegacyNativeHost& host = nativeHost(call);
    const ScriptObject* self = call.thisObject;
    SObject* clip = clipOf(self);
    if (!clip)
        return;
    const ScriptAtom* first = call.argumentCount > 0 ? &call.arguments[0] : nullptr;
    switch (call.word) {
    case 5:
    case 26:
        call.result = bounds(host, call, self, call.word == 5);
        return;
    case 2:
    case 3:
        convertPoint(host, call, self, call.word == 2);
        return;
    case 10:
        call.result = host.number(clip->depth - kDepthOffset);
        return;
    case 11:
        setMask(host, call, self);
        return;
    case 12:
    case 13:
    case 14:
    case 15:
        if (display::ScriptThread* timeline = clip->timeline) {
            if (call.word == 12)
                timeline->play(false);
            else if (call.word == 13)
                timeline->stop();
            else
                timeline->gotoFrame(timeline->currentFrame() + (call.word == 14 ? 1 : -1));
        }
        return;
    case 401:
    case 402:
    case 403:
    case 404:
    case 405:
    case 406:
        legacyLayerProperty(host, call, self, call.word);
        return;
    case 22:
        call.result = host.number(nextFreeDepth(*clip));
        return;
    case 200: {
        const int32_t index = clip->aux().tabIndex;
        if (index != -1)
            call.result = host.number(index);
        return;
    }
    case 201: {
        if (!first)
            return;
        const ScriptAtom::Kind kind = static_cast<ScriptAtom::Kind>(first->resolved().kind());
        const int32_t index = kind == ScriptAtom::kUndefined || kind == ScriptAtom::kNull ? -1 : host.toInteger(*first);
        if ((clip = clipOf(self)))
            clip->setTabIndex(index);
        return;
    }
    case 417:
        call.result = legacyFiltersOf(host, *clip);
        return;
    case 418:
        if (first)
            setLegacyFilters(host, self, *first);
        return;
    case 500:
        if (const uint8_t mode = clip->aux().blendMode; mode >= 1 && mode <= 14)
            call.result = host.string(blendModeName(mode));
        else if (mode == 15)
            call.result = host.string("");
        return;
    case 501: {
        uint8_t mode = 0;
        if (!first || !blendModeFromValue(host, *first, mode) || !(clip = clipOf(self)))
            return;
        if (mode != clip->aux().blendMode) {
            clip->setBlendMode(mode);
            clip->modified(SObject::Changed);
        }
        return;
    }
    default:
        return;
    }
}

}  // namespace legacy
