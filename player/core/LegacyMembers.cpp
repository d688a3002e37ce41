#include "player/core/LegacyRuntime.h"

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/Geometry.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "legacy/LegacyValueConversion.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"
#include "player/CStringFunctions.h"
#include "player/core/LegacyStage.h"

#include <cmath>

namespace player {

using legacy::LegacyContext;
using legacy::ScriptAtom;
using legacy::ScriptObject;
using legacy::ScriptSlot;

namespace {

const char* const kLegacyPropertyNames[LegacyRuntime::kPropertyCount] = {
    "_x",         "_y",         "_xscale",   "_yscale",       "_currentframe", "_totalframes", "_alpha",    "_visible",
    "_width",     "_height",    "_rotation", "_target",       "_framesloaded", "_name",        "_droptarget", "_url",
    "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse",       "_ymouse",
};

struct StageQualityName {
    const char* name;
    int flags;
};

const StageQualityName kStageQualityNames[] = {
    {"LOW", 0x00},     {"MEDIUM", 0x01},     {"HIGH", 0x02},  {"AUTOLOW", 0x08},   {"AUTOMEDIUM", 0x09},    {"AUTOHIGH", 0x0a},
    {"BEST", 0x12},    {"8X8", 0x13},        {"16X16", 0x14}, {"8X8LINEAR", 0x33}, {"16X16LINEAR", 0x34},
};

enum LegacyPropertyIndex {
    kX = 0, kY = 1, kXScale = 2, kYScale = 3, kCurrentFrame = 4, kTotalFrames = 5, kAlpha = 6, kVisible = 7,
    kWidth = 8, kHeight = 9, kRotation = 10, kTarget = 11, kFramesLoaded = 12, kName = 13, kDropTarget = 14,
    kUrl = 15, kHighQuality = 16, kFocusRect = 17, kSoundBufTime = 18, kQuality = 19, kXMouse = 20, kYMouse = 21,
};

std::string textOf(ScriptAtom name)
{
    const legacy::StringRep16* rep = LegacyContext::asText(name);
    return rep ? legacy::StringRep16::toUtf8(rep->units()) : std::string();
}

// Length of a matrix column in 16.16, as the old rules measure scale.
double fixedAxisLength(double x, double y)
{
    const double length = std::sqrt(x * x + y * y);
    return length >= 21474836 ? 32767.999267578125 * 65536 / 100 : length;
}

}  // namespace

const char* LegacyRuntime::propertyNameAt(int index)
{
    return index >= 0 && index < kPropertyCount ? kLegacyPropertyNames[index] : nullptr;
}

int LegacyRuntime::propertyIndex(ScriptAtom propertyName)
{
    const std::string text = textOf(propertyName);
    if (text.empty() || text[0] != '_')
        return -1;
    for (int i = 0; i < kPropertyCount; ++i) {
        if (namesMatch(text, kLegacyPropertyNames[i]))
            return i;
    }
    return -1;
}

bool LegacyRuntime::slotVisible(const ScriptSlot& slot, bool v7) const
{
    const int version = actionContextVersion;
    if (version < 0)
        return true;
    const std::uint16_t bits = slot.attributes;
    if (((bits & ScriptSlot::kVersion8Only) && version < 8) || ((bits & ScriptSlot::kVersion9Only) && version < 9) ||
        ((bits & ScriptSlot::kVersion10Only) && version < 10))
        return false;
    if (v7)
        return true;
    return !((bits & ScriptSlot::kVersion6Only) && version < 6) && !((bits & ScriptSlot::kBelowVersion6Only) && version >= 6) &&
           !((bits & ScriptSlot::kVersion7Only) && version < 7);
}

bool LegacyRuntime::callGetter(ScriptObject* thisObject, ScriptObject* owner, ScriptSlot& slot, ScriptAtom& out, bool v7)
{
    legacy::ScriptWatchRecord* accessor = owner->findWatchRecord(slot.name);
    ScriptObject* getter = accessor ? LegacyContext::asObject(accessor->getter) : nullptr;
    if (!getter || suppressGetters || accessor->busy)
        return false;
    const bool counted = v7 || effectiveContentVersion() >= 7;
    if (counted) {
        if (accessor->depth >= kMaxGetterDepth)
            return false;
        ++accessor->depth;
    } else {
        accessor->busy = 1;
    }
    invokeFunction(getter, objectValue(thisObject), nullptr, 0, false, nullptr, false);
    out = pop();
    if (counted)
        --accessor->depth;
    else
        accessor->busy = 0;
    return true;
}

bool LegacyRuntime::clipSpecialMember(ScriptObject* object, SObject* clip, ScriptAtom member, ScriptAtom& out, bool v7, bool& failed)
{
    const std::string text = textOf(member);
    const char* chars = text.c_str();
    if (!text.empty() && text[0] == '_') {
        if ((v7 || versionSixOrLater()) && namesMatch("_global", chars)) {
            out = objectValue(getGlobalObject());
            return true;
        }
        if (namesMatch("_parent", chars)) {
            out = ScriptAtom::undefined();
            if (isContextRoot(clip) || !clip->parent || clip->parent == stage_.displayRoot())
                return true;
            if (!canAccessObject(clipObject(clip->parent), 0)) {
                failed = true;
                return false;
            }
            out = objectValue(clipObject(clip->parent));
            return true;
        }
        if (namesMatch("_root", chars)) {
            SObject* root = walkToRoot(clip);
            out = root ? objectValue(clipObject(root)) : ScriptAtom::undefined();
            return true;
        }
        const int32_t level = parseLevelNumber(chars, true);
        if (level >= 0) {
            SObject* root = levelAllowed(level) ? levelRoot(level) : nullptr;
            if (!root) {
                failed = true;
                return false;
            }
            out = objectValue(clipObject(root));
            return true;
        }
    }
    if (canAccessObject(object, 0)) {
        for (SObject* child = clip->firstChild; child; child = child->nextSibling) {
            if (child->hasName && namesMatch(child->name, chars)) {
                ScriptObject* childObject = clipObject(child);
                if (v7 && stage_.movieVersion(child) >= 8 && !childObject->proto())
                    setClassByName(childObject, "MovieClip");
                out = objectValue(childObject);
                return true;
            }
        }
    }
    const int index = propertyIndex(member);
    if (index < 0)
        return false;
    if (v7 && (index == kXMouse || index == kYMouse) && !canAccessObject(object, 0)) {
        failed = true;
        return false;
    }
    getProperty(clip, index, out);
    return true;
}

bool LegacyRuntime::lookupMember(ScriptObject* object, ScriptAtom member, ScriptAtom& out, int flags, ScriptObject** owner, bool v7)
{
    out = ScriptAtom::undefined();
    ScriptObject* getterThis = object;
    ScriptObject* start = object ? lookupStart(object, &getterThis) : nullptr;
    if (!start)
        return false;
    const bool accessAtStart = !v7 || canAccessObject(start, 1);
    const bool isProtoName = textOf(member) == "__proto__";
    ScriptObject* resolveHandler = nullptr;
    int levels = 0;
    for (ScriptObject* current = start; current;) {
        const bool access = v7 ? accessAtStart : canAccessObject(current, 1);
        if (access) {
            ScriptSlot* slot = current->findSlot(member);
            if (slot && slotVisible(*slot, v7)) {
                if (owner && (flags & kReportOwner))
                    *owner = current;
                const bool accessor = v7 ? (slot->attributes & ScriptSlot::kHasAccessor) != 0 : current->findWatchRecord(slot->name) != nullptr;
                if (accessor && callGetter(getterThis, current, *slot, out, v7))
                    return true;
                out = slot->value;
                return true;
            }
        }
        if (auto* clip = static_cast<SObject*>(current->displayObject()); clip && !versionFourRules()) {
            bool failed = false;
            if (clipSpecialMember(current, clip, member, out, v7, failed))
                return true;
            if (failed)
                return false;
        }
        if (versionFourRules())
            break;
        if (!access)
            return false;
        if ((flags & kConsultResolve) && !resolveHandler && current->resolveEnabled()) {
            if (ScriptSlot* handler = current->findSlot(name("__resolve")))
                resolveHandler = LegacyContext::asObject(handler->value);
        }
        ScriptObject* proto = current->proto();
        if (!proto && current->displayObject()) {
            setClassByName(current, "MovieClip");
            proto = current->proto();
        }
        if (!proto)
            break;
        if (isProtoName && (v7 || versionSixOrLater())) {
            out = objectValue(proto);
            return true;
        }
        if (++levels >= kMaxPrototypeLevels) {
            reportError(3, "The prototype chain is too long");
            scriptAborted = true;
            break;
        }
        current = proto;
    }
    if (!resolveHandler)
        return false;
    push(member);
    invokeFunction(resolveHandler, objectValue(object), nullptr, 1, false, nullptr, false);
    out = pop();
    return true;
}

bool LegacyRuntime::getMember(ScriptObject* object, ScriptAtom member, ScriptAtom& out, int flags, ScriptObject** owner)
{
    return lookupMember(object, member, out, flags, owner, false);
}

bool LegacyRuntime::getMemberV7(ScriptObject* object, ScriptAtom member, ScriptAtom& out, int flags, ScriptObject** owner)
{
    return lookupMember(object, member, out, flags, owner, true);
}

bool LegacyRuntime::getMemberByName(ScriptObject* object, const char* member, ScriptAtom& out, int flags, ScriptObject** owner)
{
    return lookupMember(object, name(member), out, flags, owner, versionSevenRules());
}

bool LegacyRuntime::getProperty(SObject* clip, int index, ScriptAtom& out)
{
    out = ScriptAtom::undefined();
    if (!clip || index < 0 || index >= kPropertyCount)
        return false;
    const bool button = clip->kind == display::SCharacter::Button;
    if (button && (index == kCurrentFrame || index == kTotalFrames || index == kFramesLoaded || index == kDropTarget))
        return true;
    switch (index) {
    case kVisible:
        out = ScriptAtom::makeBool(clip->flags & SObject::Visible);
        return true;
    case kTarget:
        out = string(getTargetPath(clip, '/', 0).c_str());
        return true;
    case kName:
        out = string(clip->hasName ? clip->name.c_str() : "");
        return true;
    case kDropTarget: {
        display::DisplayList* list = clip->displayList();
        SObject* target = list && list->player() ? list->player()->pointer.legacyDropTarget(clip) : nullptr;
        out = string(target ? getTargetPath(target, '/', 0).c_str() : "");
        return true;
    }
    case kUrl: {
        const char* url = stage_.movieUrl(clip);
        out = string(url ? url : "");
        return true;
    }
    case kFocusRect: {
        if (stage_.movieVersion(clip) <= 5) {
            out = number(propertyNumber(clip, index));
            return true;
        }
        const int32_t setting = clip->aux().auxFlags;
        out = (setting & display::SObjectAuxiliaryData::FocusRectUnset)
                  ? ScriptAtom::null()
                  : ScriptAtom::makeBool(setting & display::SObjectAuxiliaryData::FocusRectOn);
        return true;
    }
    case kQuality: {
        const char* quality = qualityName();
        out = quality ? string(quality) : ScriptAtom::null();
        return true;
    }
    default:
        out = number(propertyNumber(clip, index));
        return true;
    }
}

double LegacyRuntime::propertyNumber(SObject* clip, int index)
{
    if (index >= kPropertyCount)
        return index < 26 ? 0 : 1;
    const display::MATRIX& m = clip->matrix;
    switch (index) {
    case kX:
        return m.tx / 20.0;
    case kY:
        return m.ty / 20.0;
    case kXScale:
    case kYScale: {
        if (!versionFourRules())
            return index == kXScale ? clip->xScale : clip->yScale;
        const double length = index == kXScale ? fixedAxisLength(m.getA(), m.getB()) : fixedAxisLength(m.getC(), m.getD());
        return length * 100;
    }
    case kCurrentFrame:
        return stage_.currentFrame(clip) + 1;
    case kTotalFrames:
        return stage_.frameCount(clip);
    case kAlpha:
        return clip->colorTransform().multiplier[display::ColorTransform::Alpha] * 100.0 / 256;
    case kVisible:
        return (clip->flags & SObject::Visible) ? 1 : 0;
    case kWidth:
    case kHeight: {
        display::MATRIX own = m;
        const display::SRECT bounds = clip->subtreeBounds(own);
        if (bounds.isEmpty())
            return 0;
        return (index == kWidth ? bounds.xmax - bounds.xmin : bounds.ymax - bounds.ymin) / 20.0;
    }
    case kRotation: {
        if (versionFourRules())
            return std::atan2(m.getB(), m.getA()) * 180 / M_PI;
        double degrees = std::fmod(clip->rotation, 360.0);
        if (degrees > 180)
            degrees -= 360;
        else if (degrees <= -180)
            degrees += 360;
        return degrees;
    }
    case kFramesLoaded:
        return levelOf(clip) >= 0 ? std::min(stage_.framesLoaded(clip), stage_.frameCount(clip)) : stage_.frameCount(clip);
    case kHighQuality:
        return (qualityFlags & 7) == 2 ? ((qualityFlags & kQualityBest) ? 2 : 1) : 0;
    case kFocusRect: {
        const display::DisplayList* list = clip->displayList();
        return !list || list->focusRectEnabled ? 1 : 0;
    }
    case kSoundBufTime:
        return soundBufferTime;
    case kXMouse:
    case kYMouse: {
        display::MATRIX toStage;
        display::MATRIX inverse;
        if (!clip->concatenatedMatrix(toStage) || !toStage.invert(inverse, false))
            return 0;
        const display::SPOINT local = inverse.transformPoint(display::SPOINT{pointerX, pointerY});
        return (index == kXMouse ? local.x : local.y) / 20.0;
    }
    default:
        return 0;
    }
}

void LegacyRuntime::setProperty(SObject* clip, int index, ScriptAtom value)
{
    if (!clip)
        return;
    if (value.kind() == ScriptAtom::kObject) {
        traceLines.emplace_back("This method no longer accepts Objects implementing valueOf() or toString() as values.\n");
        return;
    }
    // Clips of a trusted domain are changed only by code of their own context.
    if (securityContext) {
        const LegacySecurityContext* owner = contextOfDomain(clipObject(clip)->domain());
        if (owner && owner->trusted && owner->domain != securityContext->domain)
            return;
    }
    switch (index) {
    case kTarget:
    case kDropTarget:
    case kUrl:
        return;
    case kName:
        if (value.kind() == ScriptAtom::kNull || value.kind() == ScriptAtom::kUndefined)
            return;
        clip->name = toText(value);
        clip->hasName = true;
        forgetCachedPaths();
        return;
    case kFocusRect:
        if (stage_.movieVersion(clip) >= 6) {
            const bool unset = value.kind() == ScriptAtom::kNull || value.kind() == ScriptAtom::kUndefined;
            clip->setFocusRect(unset ? display::SObjectAuxiliaryData::FocusRectUnset : legacy::atomToBoolean(*this, value) ? 1 : 0);
            if (display::DisplayList* list = clip->displayList())
                list->redrawFocusRect(clip);
            return;
        }
        break;
    case kQuality:
        setQualityByName(toText(value).c_str());
        return;
    default:
        break;
    }
    const double numeric = toNumber(value, false);
    if (!std::isnan(numeric))
        setPropertyNumber(clip, index, numeric);
}

void LegacyRuntime::setPropertyNumber(SObject* clip, int index, double value)
{
    if (!clip || std::isnan(value))
        return;
    switch (index) {
    case kHighQuality: {
        const int best = value > 1.5 ? kQualityBest : 0;
        qualityFlags = (value != 0 ? 2 : 0) | best;
        return;
    }
    case kFocusRect:
        if (display::DisplayList* list = clip->displayList())
            list->setFocusRectEnabled(value != 0);
        return;
    case kSoundBufTime:
        soundBufferTime = legacy::legacyNumberToInteger(value);
        return;
    default:
        stage_.setNumericProperty(clip, index, value);
        return;
    }
}

void LegacyRuntime::setQualityByName(const char* text)
{
    for (const StageQualityName& entry : kStageQualityNames) {
        if (equalsNoCase(text, entry.name)) {
            qualityFlags = entry.flags;
            return;
        }
    }
}

const char* LegacyRuntime::qualityName() const
{
    switch (qualityFlags & 7) {
    case 0:
        return "LOW";
    case 1:
        return "MEDIUM";
    case 2:
        return (qualityFlags & kQualityBest) ? "BEST" : "HIGH";
    case 3:
        return "8X8";
    case 4:
        return "16X16";
    default:
        return nullptr;
    }
}

}  // namespace player
