#include "player/core/LegacyRuntime.h"

#include "legacy/natives/LegacyTextFields.h"

#include "display/SCharacter.h"
#include "display/SObject.h"
#include "legacy/ExternalInterfaceRegistry.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"
#include "player/CStringFunctions.h"
#include "player/NumberText.h"
#include "player/core/LegacyStage.h"

#include <algorithm>
#include <cstring>

namespace player {

using legacy::LegacyContext;
using legacy::ScriptAtom;
using legacy::ScriptObject;

namespace {

bool isPathChildKind(int32_t kind)
{
    return kind == display::SCharacter::Button || kind == display::SCharacter::Sprite || kind == display::SCharacter::EditText ||
           kind == display::SCharacter::RuntimePlaceholder;
}

}  // namespace

LegacyRuntime::ScriptObject* LegacyRuntime::clipObject(SObject* clip)
{
    if (!clip)
        return nullptr;
    auto found = clipObjects_.find(clip);
    if (found != clipObjects_.end())
        return found->second;
    ScriptObject* object = newScriptObject(clip->kind == display::SCharacter::Button ? ScriptObject::kButton : ScriptObject::kClip);
    object->setDisplayObject(clip);
    clipObjects_.emplace(clip, object);
    return object;
}

bool LegacyRuntime::readClipMember(const SObject& clip, const char* name, ScriptAtom& out)
{
    auto found = clipObjects_.find(&clip);
    if (found == clipObjects_.end())
        return false;
    // Read by the clip's own code: its security context decides, which allows its own members.
    LegacySecurityContext* const saved = securityContext;
    securityContext = nullptr;
    const bool read = getMemberByName(found->second, name, out) && out != ScriptAtom::undefined();
    securityContext = saved;
    return read;
}

uint32_t LegacyRuntime::clipHandlerBits(const SObject& clip)
{
    auto found = clipObjects_.find(&clip);
    // Members name handlers only in movies of version 6 and later.
    if (found == clipObjects_.end() || stage_.movieVersion(&clip) < 6)
        return 0;
    uint32_t bits = 0;
    int levels = 0;
    for (const ScriptObject* object = found->second; object; object = object->proto()) {
        if (levels++ > kMaxPrototypeLevels) {
            reportError(3, "The prototype chain is too long");
            scriptAborted = true;
            break;
        }
        bits |= object->handlerBits();
    }
    // Buttons have no load, frame or mouse-move events of their own (bits 0-5, 8, 9 and the
    // constructor's 18); other objects but clips none of the clip events (0-9, 18).
    constexpr uint32_t kConstruct = 1u << 18;
    switch (clip.kind) {
    case display::SCharacter::Sprite:
    case display::SCharacter::RuntimePlaceholder:
    case display::SCharacter::RootPlaceholder:
        return bits;
    case display::SCharacter::Button:
        return bits & ~(0x3Fu | (1u << 8) | (1u << 9) | kConstruct);
    default:
        return bits & ~(0x3FFu | kConstruct);
    }
}

void LegacyRuntime::forgetClip(const SObject* clip)
{
    // Scripts may still hold the clip's object: it stays, but no longer reaches the deleted node.
    if (auto found = clipObjects_.find(clip); found != clipObjects_.end()) {
        found->second->setDisplayObject(nullptr);
        clipObjects_.erase(found);
    }
    pathCache_[0].erase(clip);
    pathCache_[1].erase(clip);
    textFields_->forget(clip);
    // A level's root clip goes with its movie, and so do the callbacks the movie registered.
    if (externalInterface_)
        externalInterface_->removeForMovie(clip);
}

void LegacyRuntime::forgetCachedPaths()
{
    pathCache_[0].clear();
    pathCache_[1].clear();
}

LegacyRuntime::SObject* LegacyRuntime::levelRoot(int32_t level)
{
    SObject* root = stage_.displayRoot();
    for (SObject* child = root ? root->firstChild : nullptr; child; child = child->nextSibling) {
        if (child->depth == level)
            return child;
    }
    return nullptr;
}

int32_t LegacyRuntime::levelOf(const SObject* clip)
{
    return clip && clip->parent && clip->parent == stage_.displayRoot() ? clip->depth : -1;
}

LegacyRuntime::SObject* LegacyRuntime::rootClipOfContext(bool fallback, LegacySecurityContext* context)
{
    if (!context)
        context = secondSecurityContext;
    if (SObject* root = context ? toDisplayObject(context->rootClip) : nullptr)
        return root;
    return fallback ? levelRoot(0) : nullptr;
}

bool LegacyRuntime::lockRootHonoured(SObject* clip)
{
    if (!(clip->flags & SObject::LockRoot) || lockRootOverride)
        return false;
    return stage_.movieVersion(clip) >= 7 || (clip->parent && stage_.movieVersion(clip->parent) >= 7);
}

LegacyRuntime::SObject* LegacyRuntime::walkToRoot(SObject* clip)
{
    SObject* contextRoot = rootClipOfContext(true, nullptr);
    SObject* stop = contextRoot && contextRoot->parent ? contextRoot->parent : stage_.displayRoot();
    while (clip && clip->parent && clip->parent != stop && !lockRootHonoured(clip))
        clip = clip->parent;
    return clip;
}

bool LegacyRuntime::isContextRoot(SObject* clip)
{
    return clip == rootClipOfContext(true, nullptr);
}

bool LegacyRuntime::levelAllowed(int32_t level)
{
    if (level >= kFirstReservedLevel && !callerTrusted())
        return false;
    return !(securityContext && securityContext->barsLevels);
}

int32_t LegacyRuntime::parseLevelNumber(const char* segment, bool lenient)
{
    const bool caseSensitive = versionSevenRules();
    const char* rest = nullptr;
    for (const char* prefix : {"_skellan", "_level"}) {
        rest = caseSensitive ? skipPrefix(segment, prefix) : skipPrefixNoCase(segment, prefix);
        if (rest)
            break;
    }
    if (!rest)
        return -1;
    if (!lenient) {
        const char* p = rest + (*rest == '-' ? 1 : 0);
        int points = 0;
        bool digits = false;
        for (; (*p >= '0' && *p <= '9') || *p == '.'; ++p) {
            digits |= *p != '.';
            if (*p == '.' && ++points > 1)
                return -1;
        }
        if (!digits || !(*p == '\0' || (*p == '/' && p[1] == '\0')))
            return -1;
    }
    return parseDecimalInteger(rest);
}

bool LegacyRuntime::namesMatch(const std::string& a, const char* b) const
{
    return equalsWithCase(a.c_str(), b, versionSevenRules());
}

LegacyRuntime::ScriptObject* LegacyRuntime::resolveTargetPath(ScriptAtom start, const char* path, int flags,
                                                              LegacySecurityContext* context)
{
    if (!path || !*path)
        return nullptr;
    ScriptObject* object = LegacyContext::asObject(start);
    SObject* clip = toDisplayObject(start);
    if (!object && !clip)
        return nullptr;
    SObject* contextRoot = rootClipOfContext(true, context);
    SObject* stop = contextRoot && contextRoot->parent ? contextRoot->parent : stage_.displayRoot();
    bool clipMode = clip || (object && object->displayObject());
    if (clipMode && !clip)
        clip = static_cast<SObject*>(object->displayObject());
    if (clipMode && !clip)
        clip = stop;

    const char* p = path;
    bool dots = !versionFourRules();
    bool absolute = false;
    if (clipMode && *p == '/') {
        absolute = true;
        while (clip->parent && clip->parent != stop && !lockRootHonoured(clip))
            clip = clip->parent;
        dots = false;
        ++p;
    }
    bool firstSegment = true;
    std::string segment;
    while (*p) {
        segment.clear();
        while (*p) {
            const char c = *p;
            if (c == '/') {
                dots = false;
                ++p;
                break;
            }
            if (c == ':' && !(flags & kNoColonSeparator) && p[1] != '/') {
                ++p;
                if (segment.empty())
                    continue;
                break;
            }
            if (c == '.' && dots) {
                if (p[1] == '.') {
                    segment += "..";
                    p += 2;
                    dots = false;
                    continue;
                }
                ++p;
                break;
            }
            segment += c;
            ++p;
            if (segment.size() == kMaxSegmentLength)
                break;
        }
        if (segment.empty())
            continue;
        const bool relativeFirst = firstSegment && !absolute && clipMode;
        firstSegment = false;
        const char* text = segment.c_str();
        if (clipMode) {
            if (relativeFirst) {
                const int32_t level = parseLevelNumber(text, true);
                if (level >= 0) {
                    if (!levelAllowed(level))
                        return nullptr;
                    clip = levelRoot(level);
                    if (!clip)
                        return nullptr;
                    continue;
                }
            }
            const bool oldRules = versionFourRules();
            if (!oldRules && namesMatch("_root", text)) {
                clip = contextRoot ? contextRoot : walkToRoot(clip);
                continue;
            }
            if ((!oldRules && namesMatch("_parent", text)) || segment == "..") {
                if (clip == contextRoot || !clip->parent || clip->parent == stage_.displayRoot())
                    return nullptr;
                clip = clip->parent;
                continue;
            }
            if (versionSixOrLater() && namesMatch("_global", text)) {
                object = getGlobalObject();
                clipMode = false;
                continue;
            }
            SObject* child = clip->firstChild;
            for (; child; child = child->nextSibling) {
                if (isPathChildKind(child->kind) && child->hasName && namesMatch(child->name, text))
                    break;
            }
            if (child) {
                clip = child;
                continue;
            }
            object = clipObject(clip);
            clipMode = false;
        }
        if (flags & kDisplayObjectsOnly)
            return nullptr;
        ScriptAtom value;
        const bool found = versionSevenRules() ? getMemberV7(object, name(text), value, 0, nullptr)
                                               : getMember(object, name(text), value, 0, nullptr);
        if (!found)
            return nullptr;
        if (SObject* member = toDisplayObject(value)) {
            clip = member;
            clipMode = true;
            continue;
        }
        object = LegacyContext::asObject(value);
        if (!object)
            return nullptr;
        if (object->displayObject() && object != getGlobalObject()) {
            clip = static_cast<SObject*>(object->displayObject());
            clipMode = true;
        }
    }
    ScriptObject* result = clipMode ? clipObject(clip) : object;
    return canAccessObject(result, 0) ? result : nullptr;
}

LegacyRuntime::SObject* LegacyRuntime::findTimelineByPath(SObject* start, const char* path, LegacySecurityContext* context)
{
    if (!start)
        start = rootClipOfContext(true, context);
    ScriptObject* result = resolveTargetPath(objectValue(clipObject(start)), path, versionFourRules() ? kNoColonSeparator : 0, context);
    return result ? static_cast<SObject*>(result->displayObject()) : nullptr;
}

LegacyRuntime::SObject* LegacyRuntime::findTargetByPath(SObject* start, const char* path, int access, LegacySecurityContext* context)
{
    SObject* clip = findTimelineByPath(start, path, context);
    return clip && canAccessObject(clipObject(clip), access) ? clip : nullptr;
}

int LegacyRuntime::variableSeparator(const std::string& path)
{
    if (!versionFourRules()) {
        const auto position = path.find_last_of(".:");
        return position == std::string::npos ? -1 : static_cast<int>(position);
    }
    auto endsWith = [&path](const char* suffix) {
        const std::size_t length = std::strlen(suffix);
        return path.size() >= length && path.compare(path.size() - length, length, suffix) == 0;
    };
    const auto position = endsWith(".scroll") || endsWith(".maxscroll") ? path.rfind('.') : path.rfind(':');
    return position == std::string::npos ? -1 : static_cast<int>(position);
}

LegacyRuntime::SObject* LegacyRuntime::frameTarget(const char* text, SObject* clip, int32_t& frame)
{
    frame = -1;
    if (!text)
        return nullptr;
    std::string framePart;
    SObject* target = clip ? clip : levelRoot(0);
    double leading;
    if (parseDecimal(text, &leading, false)) {
        framePart = text;
    } else {
        const std::string whole = text;
        const int separator = variableSeparator(whole);
        framePart = separator < 0 ? whole : whole.substr(static_cast<std::size_t>(separator) + 1);
        if (separator > 0)
            target = findTargetByPath(clip, whole.substr(0, static_cast<std::size_t>(separator)).c_str(), 1, nullptr);
    }
    if (!target || !canAccessObject(clipObject(target), 1))
        return nullptr;
    int32_t number;
    if (parseIntegerRadix(framePart.c_str(), &number, 10, true))
        frame = number - 1;
    else
        frame = stage_.findLabel(target, framePart.c_str());
    return frame < 0 ? nullptr : target;
}

std::vector<LegacyRuntime::ScriptObject*> LegacyRuntime::scopeChain(SObject* clip)
{
    SObject* own = clip ? clip : levelRoot(0);
    if (actionContextVersion < 0)
        return {clipObject(own), getGlobalObject()};
    if (versionFourRules())
        return {clipObject(own)};
    std::vector<ScriptObject*> chain(actionScope.begin(), actionScope.begin() + std::min<std::size_t>(actionScope.size(), kMaxScopeDepth));
    if (chain.size() > 2) {
        ScriptObject*& entry = chain[chain.size() - 2];
        if (entry && entry->displayObject() && entry->displayObject() != own && levelOf(own) != kGlobalLevel)
            entry = clipObject(own);
    }
    return chain;
}

bool LegacyRuntime::getVariableByPath(SObject* clip, const char* path, ScriptAtom& out, ScriptObject** owner, int flags)
{
    out = ScriptAtom::undefined();
    if (!path)
        return false;
    const std::string whole = path;
    if (!versionFourRules() && whole.find('/') != std::string::npos && whole.find_first_of(":.") == std::string::npos) {
        if (SObject* target = findTargetByPath(clip, path, 0, nullptr)) {
            out = objectValue(clipObject(target));
            return true;
        }
    }
    std::string targetPart;
    std::string variable = whole;
    const int separator = variableSeparator(whole);
    if (separator >= 0) {
        if (separator == 0)
            return false;
        targetPart = whole.substr(0, static_cast<std::size_t>(separator));
        variable = whole.substr(static_cast<std::size_t>(separator) + 1);
    }
    const ScriptAtom variableName = name(variable.c_str());
    for (ScriptObject* entry : scopeChain(clip)) {
        if (!entry)
            continue;
        ScriptObject* object = targetPart.empty() ? entry : resolveTargetPath(objectValue(entry), targetPart.c_str(), 0, nullptr);
        if (!object)
            continue;
        ScriptObject* holder = nullptr;
        const bool found = versionSevenRules() ? getMemberV7(object, variableName, out, kReportOwner, &holder)
                                               : getMember(object, variableName, out, kReportOwner, &holder);
        if (found) {
            if (owner)
                *owner = (flags & 2) && holder ? holder : object;
            return true;
        }
    }
    return false;
}

void LegacyRuntime::setVariableByPath(SObject* clip, const char* path, ScriptAtom value)
{
    if (!path)
        return;
    const std::string whole = path;
    std::string targetPart;
    std::string variable = whole;
    const int separator = variableSeparator(whole);
    if (separator >= 0) {
        targetPart = whole.substr(0, static_cast<std::size_t>(separator));
        variable = whole.substr(static_cast<std::size_t>(separator) + 1);
    }
    const ScriptAtom variableName = name(variable.c_str());
    const std::vector<ScriptObject*> chain = scopeChain(clip);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (!chain[i])
            continue;
        ScriptObject* object = targetPart.empty() ? chain[i] : resolveTargetPath(objectValue(chain[i]), targetPart.c_str(), 0, nullptr);
        if (!object || !canAccessObject(object, 1))
            continue;
        auto* target = static_cast<SObject*>(object->displayObject());
        if (!versionFourRules() && target) {
            const int index = propertyIndex(variableName);
            if (index >= 0) {
                setProperty(target, index, value);
                return;
            }
        }
        if (i + 2 >= chain.size() || object->findSlot(variableName)) {
            object->setMember(variableName, value);
            return;
        }
        int levels = 0;
        for (ScriptObject* proto = object->proto(); proto; proto = proto->proto()) {
            if (++levels > 255) {
                reportError(3, "prototype limit");
                scriptAborted = true;
                return;
            }
            legacy::ScriptWatchRecord* record = proto->findSlot(variableName) ? proto->findWatchRecord(variableName) : nullptr;
            if (record && LegacyContext::asObject(record->setter)) {
                push(value);
                invokeFunction(LegacyContext::asObject(record->setter), objectValue(object), nullptr, 1, false, nullptr, false);
                pop();
                return;
            }
        }
    }
}

void LegacyRuntime::applyVariables(SObject* clip, ScriptObject* pending)
{
    if (!clip || !pending)
        return;
    ScriptObject* target = clipObject(clip);
    const std::vector<legacy::ScriptSlot> slots = pending->slots();
    for (const legacy::ScriptSlot& slot : slots) {
        if (!slot.inUse())
            continue;
        const int index = propertyIndex(slot.name);
        if (index >= 0)
            setProperty(clip, index, slot.value);
        else
            target->setMember(slot.name, slot.value);
    }
}

bool LegacyRuntime::getVariableText(SObject* clip, const char* path, std::string& out)
{
    ScriptAtom value;
    if (!getVariableByPath(clip, path, value, nullptr, 0))
        return false;
    out = toText(value);
    return true;
}

void LegacyRuntime::setVariableText(SObject* clip, const char* path, const char* value)
{
    const int running = context_->contentVersion();
    context_->setContentVersion(clip ? stage_.movieVersion(clip) : effectiveContentVersion());
    const ScriptAtom text = context_->makeStringFromChars(value ? value : "");
    context_->setContentVersion(running);
    setVariableByPath(clip, path, text);
}

LegacyRuntime::SObject* LegacyRuntime::duplicateClip(SObject* clip, const char* newName, int32_t depth, ScriptObject* initObject)
{
    if (!clip || levelOf(clip) >= 0 || depth < 0 || depth >= kFirstReservedLevel)
        return nullptr;
    SObject* copy = stage_.duplicateClip(clip, newName ? newName : "", depth);
    if (copy)
        applyVariables(copy, initObject);
    return copy;
}

void LegacyRuntime::removeClip(SObject* clip)
{
    if (clip)
        stage_.removeClip(clip);
}

std::string LegacyRuntime::getTargetPath(SObject* clip, char separator, int flags)
{
    if (!clip)
        return std::string();
    const int cache = separator == '/' ? 0 : 1;
    if (!(flags & 1)) {
        auto found = pathCache_[cache].find(clip);
        if (found != pathCache_[cache].end())
            return found->second;
    }
    SObject* contextRoot = rootClipOfContext(false, nullptr);
    SObject* displayRoot = stage_.displayRoot();
    std::vector<const SObject*> chain;
    const SObject* node = clip;
    while (node && node != contextRoot && node->parent && node->parent != displayRoot && chain.size() < 256) {
        chain.push_back(node);
        node = node->parent;
    }
    std::string text;
    if (node && node->parent && node->parent == displayRoot && !(node->depth == 0 && separator == '/')) {
        text = node->depth == kGlobalLevel ? "_global" : "_level" + std::to_string(node->depth);
    }
    if (!chain.empty() && separator == '.' && text.empty())
        text = "_root";
    for (auto object = chain.rbegin(); object != chain.rend(); ++object) {
        text += separator;
        text += (*object)->hasName ? (*object)->name : std::string("?");
    }
    if (text.empty())
        text = separator == '/' ? "/" : "_root";
    if (!(flags & 1))
        pathCache_[cache][clip] = text;
    return text;
}

}  // namespace player
