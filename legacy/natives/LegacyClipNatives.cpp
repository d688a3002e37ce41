// Movie clip methods of first-generation content (class 900) that read and set a clip's depth,
// bounds, tab index, filters and blend mode.
#include "display/Geometry.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacyDisplayNatives.h"
#include "legacy/natives/LegacyNativeHost.h"

#include <algorithm>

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
    display::MATRIX toStage, fromStage, targetToStage;
    if (!clip->concatenatedMatrix(toStage) || !target->concatenatedMatrix(targetToStage) || !targetToStage.invert(fromStage, false))
        return boundsObject(host, own);
    const SPOINT corners[] = {{own.xmin, own.ymin}, {own.xmax, own.ymin}, {own.xmin, own.ymax}, {own.xmax, own.ymax}};
    SRECT mapped;
    for (const SPOINT& corner : corners) {
        const SPOINT at = fromStage.transformPoint(toStage.transformPoint(corner));
        display::rectIncludePoint(mapped, at);
    }
    return boundsObject(host, mapped);
}

}  // namespace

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
    case 10:
        call.result = host.number(clip->depth - kDepthOffset);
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
