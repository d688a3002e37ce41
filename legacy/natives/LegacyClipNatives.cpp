// Movie clip methods of first-generation content (class 900): depths, bounds, coordinates, the
// mask, the timeline, the tab index, layers, filters and the blend mode of a clip.
#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/Geometry.h"
#include "display/RenderRoot.h"
#include "display/ScriptPlayer.h"
#include "display/SCharacter.h"
#include "display/PlacementRecord.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/ScriptThread.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacyDisplayNatives.h"
#include "legacy/natives/LegacyGeometry.h"
#include "legacy/natives/LegacyNativeHost.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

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

// The placeholder character of clips script creates empty, one per movie.
constexpr uint16_t kEmptyClipCharacter = 65530;
// The last stored depth a clip may be placed at.
constexpr int32_t kLastPlacementDepth = 2130706428;
// Removable clips' stored depths end here: for content of version 8 and lower, and later.
constexpr int32_t kRemovableClipDepthEnd8 = 1064960;
constexpr int32_t kRemovableClipDepthEnd9 = 2130706416;

int32_t storedDepth(LegacyNativeHost& host, ScriptAtom value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{host.toInteger(value)} + kDepthOffset, INT32_MIN, INT32_MAX));
}

// A new clip is a reference for content of version 6 and later, and when no action block runs.
ScriptAtom newClipResult(LegacyNativeHost& host, SObject* made)
{
    if (!made || (!host.outsideActions() && host.effectiveContentVersion() < 6))
        return ScriptAtom::undefined();
    return host.displayObjectReference(made);
}

// Method 19: a clip script placed leaves its parent, a level's root unloads its level.
void removeScriptClip(LegacyNativeHost& host, SObject* clip)
{
    const int32_t end = host.effectiveContentVersion() >= 9 ? kRemovableClipDepthEnd9 : kRemovableClipDepthEnd8;
    const bool levelRoot = clip->parent && !clip->parent->parent;
    if (levelRoot || (clip->depth >= kDepthOffset && clip->depth < end))
        host.removeClip(clip);
}

// Method 1: a number is a script depth, a text names a sibling whose depth is taken.
void swapClipDepths(LegacyNativeHost& host, LegacyNativeCall& call, const ScriptObject* self)
{
    if (call.argumentCount < 1)
        return;
    const ScriptAtom value = call.arguments[0];
    int32_t target = 0;
    if (isNumber(value)) {
        target = storedDepth(host, value);
    } else {
        SObject* other = host.clipOfTarget(value);
        SObject* clip = clipOf(self);
        if (!other || !clip || other->parent != clip->parent)
            return;
        target = other->depth;
    }
    SObject* clip = clipOf(self);
    if (!clip || !clip->parent || clip->depth >= kReservedDepth || target < 0 || target >= kReservedDepth)
        return;
    host.displayHost().swapDepths(clip->parent, clip->depth, target);
}

// Method 4: a point in the root's coordinates (pixels) against the clip's stage bounds or, with
// the shape flag, its shapes; or the clip's stage bounds against a target's.
ScriptAtom hitTest(LegacyNativeHost& host, LegacyNativeCall& call, const ScriptObject* self)
{
    if (call.argumentCount >= 2) {
        const auto twips = [&](ScriptAtom value) {
            return static_cast<int32_t>(std::clamp(host.toNumber(value, false) * 20, -2147483648.0, 2147483647.0));
        };
        SPOINT point{twips(call.arguments[0]), twips(call.arguments[1])};
        const bool shape = call.argumentCount >= 3 && host.toBooleanValue(call.arguments[2]);
        SObject* clip = clipOf(self);
        if (!clip)
            return ScriptAtom::makeBool(false);
        SObject* root = clip;
        while (root->parent && root->parent->parent)
            root = root->parent;
        point = toStageMatrix(*root).transformPoint(point);
        if (shape) {
            const display::MATRIX above = clip->parent ? toStageMatrix(*clip->parent) : display::MATRIX::identity(false);
            // The mask form of the test answers the clip itself on a hit.
            return ScriptAtom::makeBool(clip->hitTestWinding(above, point, true) == clip);
        }
        const SRECT area = clip->subtreeBounds(toStageMatrix(*clip));
        return ScriptAtom::makeBool(!area.isEmpty() && point.x >= area.xmin && point.x <= area.xmax && point.y >= area.ymin &&
                                    point.y <= area.ymax);
    }
    if (call.argumentCount != 1)
        return ScriptAtom::makeBool(false);
    SObject* target = host.clipOfTarget(call.arguments[0]);
    SObject* clip = clipOf(self);
    if (!clip || !target)
        return ScriptAtom::makeBool(false);
    const SRECT mine = clip->subtreeBounds(toStageMatrix(*clip));
    const SRECT theirs = target->subtreeBounds(toStageMatrix(*target));
    return ScriptAtom::makeBool(!mine.isEmpty() && !theirs.isEmpty() && mine.xmin <= theirs.xmax && theirs.xmin <= mine.xmax &&
                                mine.ymin <= theirs.ymax && theirs.ymin <= mine.ymax);
}

// Method 20: lock flag, then an optional constraint rectangle (left, top, right, bottom).
void startClipDrag(LegacyNativeHost& host, LegacyNativeCall& call, const ScriptObject* self)
{
    const bool lock = call.argumentCount > 0 && host.toBooleanValue(call.arguments[0]);
    const bool bounded = call.argumentCount > 1 && call.arguments[1] != ScriptAtom::undefined();
    int32_t edges[4] = {0, 0, 0, 0};
    for (int i = 0; bounded && i < 4 && i + 1 < call.argumentCount; ++i)
        edges[i] = host.toInteger(call.arguments[i + 1]);
    if (SObject* clip = clipOf(self)) {
        host.displayHost().startDrag(clip, lock, bounded, edges[0], edges[1], edges[2], edges[3]);
        clip->modified(SObject::Changed);
    }
}

// Method 25: bitmap, depth, optional snapping text, optional smoothing flag.
void attachBitmap(LegacyNativeHost& host, LegacyNativeCall& call, const ScriptObject* self)
{
    if (call.argumentCount < 2)
        return;
    const int32_t depth = storedDepth(host, call.arguments[1]);
    int32_t snapping = 2;
    if (call.argumentCount > 2) {
        const std::string text = host.toText(call.arguments[2]);
        snapping = text == "never" ? 0 : text == "always" ? 1 : 2;
    }
    const bool smoothing = call.argumentCount > 3 && host.toBooleanValue(call.arguments[3]);
    // The conversions may have run script: the clip and the bitmap are found again.
    SObject* clip = clipOf(self);
    render::PlayerBitmapData* bitmap = bitmapFromValue(host, call.arguments[0], false);
    if (!clip || !bitmap || !bitmap->isValid() || depth < 0)
        return;
    LegacyBitmapBusyMark mark(bitmap);
    if (mark.taken())
        host.displayHost().attachBitmap(clip, depth, *bitmap, snapping, smoothing);
}

}  // namespace

ScriptAtom createLegacyClip(LegacyNativeHost& host, LegacyNativeCall& call, const ScriptObject* self, bool attach)
{
    const int needed = attach ? 3 : 2;
    if (call.argumentCount < needed)
        return ScriptAtom::undefined();
    const int nameAt = attach ? 1 : 0;
    const std::string exportName = attach ? host.toText(call.arguments[0]) : std::string();
    const std::string name = host.toText(call.arguments[nameAt]);
    const int32_t depth = storedDepth(host, call.arguments[nameAt + 1]);
    ScriptObject* initObject = attach && call.argumentCount > 3 ? LegacyContext::asObject(call.arguments[3]) : nullptr;
    if ((depth < 0 && (host.outsideActions() || host.effectiveContentVersion() >= 6)) || depth > kLastPlacementDepth)
        return ScriptAtom::undefined();
    SObject* clip = clipOf(self);
    display::ScriptPlayer* movie = clip && clip->character ? clip->character->movie : nullptr;
    if (!movie)
        return ScriptAtom::undefined();
    display::SCharacter* character = nullptr;
    if (attach) {
        character = clip->timeline ? display::ScriptPlayer::findExport(*clip->timeline, exportName) : movie->findExportIn(exportName);
        for (int hops = 0; character && character->kind == display::SCharacter::ImportAlias && hops < 256; ++hops)
            character = host.effectiveContentVersion() >= 6 ? character->aliasTarget : nullptr;
    } else {
        character = movie->findCharacter(kEmptyClipCharacter);
        if (!character)
            character = movie->defineCharacter(kEmptyClipCharacter, display::SCharacter::Sprite);
    }
    if (!character)
        return ScriptAtom::undefined();
    SObject* made = placeScriptChild(host, clip, character, depth, name);
    if (made && initObject)
        host.applyVariables(made, initObject);
    return newClipResult(host, made);
}

SObject* placeScriptChild(LegacyNativeHost& host, SObject* clip, display::SCharacter* character, int32_t depth, const std::string& name)
{
    display::PlacementRecord placement;
    placement.flags = display::PlacementRecord::HasCharacter | display::PlacementRecord::HasMatrix |
                      display::PlacementRecord::HasColorTransform | display::PlacementRecord::HasName |
                      display::PlacementRecord::ScriptCreated;
    placement.depth = depth;
    placement.character = character;
    placement.matrix = display::MATRIX::identity(false);
    placement.name = name;
    placement.movieVersion = clip->character->movie->version();
    if (const uint16_t clipDepth = clip->clipDepth()) {
        placement.flags |= display::PlacementRecord::HasClipDepth;
        placement.clipDepth = clipDepth;
    }
    host.displayHost().removeChildAtDepth(clip, depth);
    return host.displayHost().placeChild(clip, placement);
}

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
    case 0:
        call.result = createLegacyClip(host, call, self, true);
        return;
    case 1:
        swapClipDepths(host, call, self);
        return;
    case 4:
        call.result = hitTest(host, call, self);
        return;
    case 8: {
        // First-generation content has no net stream objects: the only source is a microphone.
        const bool object = first && first->resolved().kind() == ScriptAtom::kObject;
        host.displayHost().attachAudio(clip, object ? LegacyContext::asObject(first->resolved()) : nullptr);
        return;
    }
    case 6:
    case 7: {
        using display::ScriptPlayer;
        display::ScriptThread* timeline = clip->timeline;
        ScriptPlayer* movie = clip->character ? clip->character->movie : nullptr;
        constexpr int32_t kImageKinds = ScriptPlayer::Jpeg | ScriptPlayer::Png | ScriptPlayer::Gif | ScriptPlayer::JpegXr | ScriptPlayer::QtfTexture;
        // Loaded content that is no movie counts the bytes its loader saw.
        if (movie && (movie->contentKind() & kImageKinds)) {
            call.result = host.number(call.word == 6 ? movie->bytesTotal() : movie->bytesReceived());
            return;
        }
        if (!timeline || !movie)
            return;
        const bool movieRoot = timeline == movie;
        if (call.word == 6)
            call.result = host.number(movieRoot ? std::max(movie->declaredLength(), 0) : clip->character->data.length);
        else
            call.result = host.number(timeline->bytesLoaded());
        return;
    }
    case 16:
    case 17: {
        if (!first)
            return;
        const std::string frameText = host.toText(*first);
        int32_t frame = -1;
        SObject* target = host.frameTarget(frameText.c_str(), clipOf(self), frame);
        if (display::ScriptThread* timeline = target ? target->timeline : nullptr) {
            timeline->gotoFrame(frame);
            if (call.word == 16)
                timeline->play(false);
        }
        return;
    }
    case 18: {
        if (!first)
            return;
        const std::string name = host.toText(*first);
        const int32_t depth = call.argumentCount > 1 ? storedDepth(host, call.arguments[1]) : kDepthOffset;
        ScriptObject* initObject = call.argumentCount > 2 ? LegacyContext::asObject(call.arguments[2]) : nullptr;
        if (!(clip = clipOf(self)) || depth >= kReservedDepth)
            return;
        call.result = newClipResult(host, host.duplicateClip(clip, name.c_str(), depth, initObject));
        return;
    }
    case 19:
        removeScriptClip(host, clip);
        return;
    case 20:
        startClipDrag(host, call, self);
        return;
    case 21:
        host.displayHost().stopDrag();
        return;
    case 23: {
        if (!first)
            return;
        const int64_t depth = int64_t{host.toInteger(*first)} + kDepthOffset;
        if (!(clip = clipOf(self)) || depth >= kReservedDepth)
            return;
        for (SObject* child = clip->firstChild; child; child = child->nextSibling) {
            if (child->depth == depth) {
                if (host.mayAccess(child))
                    call.result = host.displayObjectReference(child);
                return;
            }
        }
        return;
    }
    case 24: {
        display::ScriptPlayer* movie = clip->character ? clip->character->movie : nullptr;
        call.result = host.number(movie && movie->version() > 0 ? movie->version() : -1);
        return;
    }
    case 300:
        call.result = ScriptAtom::makeBool((clip->flags & SObject::LockRoot) != 0);
        return;
    case 301:
        if (first) {
            const bool on = host.toBooleanValue(*first);
            if ((clip = clipOf(self)))
                clip->flags = on ? clip->flags | SObject::LockRoot : clip->flags & ~SObject::LockRoot;
        }
        return;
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
    case 25:
        attachBitmap(host, call, self);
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
    case 419: {
        const ScriptAtom reference = host.displayObjectReference(clip);
        call.result = host.constructByPath("skellan.geom.Transform", &reference, 1);
        return;
    }
    case 420:
        if (const SObject* source = first ? legacyTransformTarget(LegacyContext::asObject(*first)) : nullptr) {
            clip->setMatrix(source->matrix);
            clip->setColorTransform(source->colorTransform());
            clip->modified(SObject::Changed);
        }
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
