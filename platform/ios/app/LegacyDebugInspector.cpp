#include "platform/ios/app/LegacyDebugInspector.h"

#include "diagnostics/debugger/DataRecorder.h"
#include "diagnostics/debugger/DebuggerWire.h"
#include "diagnostics/debugger/PlayerDebugger.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "legacy/HeapScriptNameHashTable.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacySharedObject.h"
#include "legacy/ScriptObject.h"
#include "player/core/LegacyLoaders.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/LegacyStage.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace platform {

using legacy::LegacyContext;
using legacy::ScriptAtom;
using legacy::ScriptObject;
using legacy::ScriptSlot;

namespace {

constexpr uint32_t kListMembers = 2;
// The access of a watch that stops at writes.
constexpr uint16_t kWatchWrites = 2;
// What a record of an object or clip that is gone carries instead of its id.
constexpr uint32_t kGone = 0xFFFFFFFF;

bool isClipObject(const ScriptObject* object)
{
    return object->kind() == ScriptObject::kClip || object->kind() == ScriptObject::kButtonAlternate ||
           (object->kind() == ScriptObject::kButton && !object->isFunction());
}

// Children script can name: clips, buttons and text fields.
bool isNamedChildKind(int32_t kind)
{
    return kind == display::SCharacter::Sprite || kind == display::SCharacter::Button || kind == display::SCharacter::EditText ||
           kind == display::SCharacter::RuntimePlaceholder;
}

const char* typeName(const ScriptObject* object)
{
    switch (object->kind()) {
    case ScriptObject::kPlain: return object->isFunction() ? "Function" : "Object";
    case ScriptObject::kButton: {
        const auto* node = static_cast<const display::SObject*>(object->displayObject());
        return node && node->kind == display::SCharacter::EditText ? "TextField" : "Button";
    }
    case ScriptObject::kButtonAlternate: return "Button";
    case ScriptObject::kClip: return "MovieClip";
    case ScriptObject::kStringWrapper: return "String";
    case ScriptObject::kNumberWrapper: return "Number";
    case ScriptObject::kBooleanWrapper: return "Boolean";
    case ScriptObject::kArray: return "Array";
    case ScriptObject::kDate: return "Date";
    case ScriptObject::kSound: return "Sound";
    case ScriptObject::kXmlDocument: return "XML";
    case ScriptObject::kXmlNode: return "XMLNode";
    case ScriptObject::kMicrophone: return "Microphone";
    case ScriptObject::kNetConnection: return "Connection";
    case ScriptObject::kVideo: return "Video";
    case ScriptObject::kTextFormat: return "TextFormat";
    case ScriptObject::kSharedObjectData: return "SharedObjectData";
    case ScriptObject::kStyleSheet: return "StyleSheet";
    case ScriptObject::kLoadVars: return "LoadVars";
    case ScriptObject::kTextSnapshot: return "TextSnapshot";
    case ScriptObject::kBitmapData: return "BitmapData";
    case ScriptObject::kDropShadowFilter: return "DropShadowFilter";
    case ScriptObject::kBlurFilter: return "BlurFilter";
    case ScriptObject::kGlowFilter: return "GlowFilter";
    case ScriptObject::kBevelFilter: return "BevelFilter";
    case ScriptObject::kGradientGlowFilter: return "GradientGlowFilter";
    case ScriptObject::kGradientBevelFilter: return "GradientBevelFilter";
    case ScriptObject::kConvolutionFilter: return "ConvolutionFilter";
    case ScriptObject::kColorMatrixFilter: return "ColorMatrixFilter";
    case ScriptObject::kDisplacementMapFilter: return "DisplacementMapFilter";
    case ScriptObject::kColorTransform: return "ColorTransform";
    case ScriptObject::kTransform: return "Transform";
    case legacy::LegacySharedObject::kSharedObjectKind: return "SharedObject";
    case player::LegacyClipLoader::kKind: return "MovieClipLoader";
    default: return "Object";
    }
}

} // namespace

// The objects the client was told of, by id, held weakly: telling keeps nothing alive, and an id
// whose object died names nothing. The weak cells themselves are kept by this root.
class LegacyDebugInspector::ReportedObjects final : public gc::GCRoot
{
public:
    explicit ReportedObjects(gc::GC& collector) : gc::GCRoot(&collector, kExact), collector_(collector) {}
    bool gcTrace(gc::GC* collector, size_t) override
    {
        for (const auto& [id, cell] : cells_)
            collector->traceGCPointer(cell);
        return false;
    }
    uint64_t idOf(ScriptObject* object)
    {
        const uint64_t id = reinterpret_cast<uintptr_t>(object);
        gc::GCWeakRef*& cell = cells_[id];
        // The address of an object that died names the one that lives there now.
        if (!cell || cell->target() != object)
            cell = collector_.weakRefFor(object);
        // A clip's object is told of when it is made, before it has its display object.
        if (object->displayObject())
            clips_[object->displayObject()] = id;
        if (cells_.size() >= pruneAt_)
            prune();
        return id;
    }
    ScriptObject* objectOf(uint64_t id) const
    {
        const auto found = cells_.find(id);
        return found == cells_.end() ? nullptr : static_cast<ScriptObject*>(found->second->target());
    }
    // The live objects told of, in no order; the table is emptied.
    std::vector<ScriptObject*> take()
    {
        std::vector<ScriptObject*> objects;
        for (const auto& [id, cell] : cells_)
            if (ScriptObject* object = static_cast<ScriptObject*>(cell->target()))
                objects.push_back(object);
        cells_.clear();
        clips_.clear();
        pruneAt_ = kFirstPrune;
        return objects;
    }
    // The id of the reported object standing for the display object, which goes: forgotten.
    uint64_t takeClipOf(const void* displayObject)
    {
        const auto found = clips_.find(displayObject);
        if (found == clips_.end())
            return 0;
        const uint64_t id = found->second;
        clips_.erase(found);
        const ScriptObject* object = objectOf(id);
        return object && object->displayObject() == displayObject ? id : 0;
    }

private:
    // Entries of dead objects go once the table has doubled since the last look.
    void prune()
    {
        for (auto at = cells_.begin(); at != cells_.end();)
            at = at->second->isCleared() ? cells_.erase(at) : std::next(at);
        for (auto at = clips_.begin(); at != clips_.end();)
            at = objectOf(at->second) ? std::next(at) : clips_.erase(at);
        pruneAt_ = std::max<size_t>(2 * cells_.size(), kFirstPrune);
    }

    static constexpr size_t kFirstPrune = 256;
    gc::GC& collector_;
    std::unordered_map<uint64_t, gc::GCWeakRef*> cells_;
    std::unordered_map<const void*, uint64_t> clips_;
    size_t pruneAt_ = kFirstPrune;
};

// The client's watches: the names watched, matched by the running content's case rule, each with
// the watch the client keeps on that member of each object.
class LegacyDebugInspector::Watches
{
public:
    explicit Watches(LegacyContext& context) : context_(context), table_(16) {}
    using Pair = std::pair<uint16_t, uint16_t>;
    bool empty() const { return names_.empty(); }
    // The client's watch on the member of that name of the object, if it keeps one.
    const Pair* find(ScriptAtom name, uint64_t id) const
    {
        const auto* entry = static_cast<const Name*>(table_.lookup(name.resolved(), context_.caseSensitiveNames()));
        if (!entry)
            return nullptr;
        const auto found = entry->byObject.find(id);
        return found == entry->byObject.end() ? nullptr : &found->second;
    }
    // Flags 0 ends the object's watch; a name stays in the table while any object's is on.
    void set(ScriptAtom name, uint64_t id, uint16_t flags, uint16_t tag)
    {
        auto* entry = static_cast<Name*>(table_.lookup(name.resolved(), context_.caseSensitiveNames()));
        if (flags == 0) {
            if (!entry)
                return;
            entry->byObject.erase(id);
            if (entry->byObject.empty()) {
                table_.remove(entry->name, context_.caseSensitiveNames());
                names_.remove_if([entry](const Name& held) { return &held == entry; });
            }
            return;
        }
        if (!entry) {
            entry = &names_.emplace_back(context_, name.resolved());
            table_.insert(entry->name, entry, context_.caseSensitiveNames());
        }
        entry->byObject[id] = {flags, tag};
    }

private:
    struct Name {
        Name(LegacyContext& context, ScriptAtom text) : name(context, text) {}
        // Held: the table keys on the interned name.
        legacy::HeldValue name;
        std::unordered_map<uint64_t, Pair> byObject;
    };
    LegacyContext& context_;
    legacy::HeapScriptNameHashTable table_;
    std::list<Name> names_;
};

LegacyDebugInspector::LegacyDebugInspector(player::LegacyRuntime& runtime)
    : runtime_(runtime)
    , reported_(std::make_unique<ReportedObjects>(runtime.context().collector()))
    , watches_(std::make_unique<Watches>(runtime.context()))
{
}

LegacyDebugInspector::~LegacyDebugInspector() = default;

uint64_t LegacyDebugInspector::idOf(ScriptObject* object)
{
    return reported_->idOf(object);
}

ScriptObject* LegacyDebugInspector::reportedObject(uint64_t id) const
{
    return id != 0 ? reported_->objectOf(id) : nullptr;
}

display::SObject* LegacyDebugInspector::rootClip()
{
    display::SObject* root = runtime_.levelRoot(0);
    ScriptObject* object = root ? runtime_.clipObject(root) : nullptr;
    runtime_.securityContext = object ? runtime_.contextOfDomain(object->domain()) : nullptr;
    return root;
}

void LegacyDebugInspector::writeRecord(diag::DataRecorder& out, uint64_t parentId, const std::string& name, ScriptAtom value,
                                       uint32_t flags)
{
    out.writeU64(parentId);
    out.writeString(name.c_str());
    value = value.resolved();
    ScriptObject* object = nullptr;
    if (value.kind() == ScriptAtom::kDisplayObject) {
        display::SObject* node = player::LegacyRuntime::toDisplayObject(value);
        object = node ? runtime_.clipObject(node) : nullptr;
    } else if (value.kind() == ScriptAtom::kObject) {
        object = LegacyContext::asObject(value);
    }
    switch (value.kind()) {
    case ScriptAtom::kInteger:
    case ScriptAtom::kNumber:
        out.writeU16(diag::kTypeNumber);
        out.writeU32(flags);
        out.writeString(runtime_.toText(value).c_str());
        return;
    case ScriptAtom::kBoolean:
        out.writeU16(diag::kTypeBoolean);
        out.writeU32(flags);
        out.writeU8(value.booleanValue() ? 1 : 0);
        return;
    case ScriptAtom::kString:
    case ScriptAtom::kName:
        out.writeU16(diag::kTypeString);
        out.writeU32(flags);
        out.writeString(runtime_.toText(value).c_str());
        return;
    case ScriptAtom::kNull:
        out.writeU16(diag::kTypeNull);
        out.writeU32(flags);
        return;
    case ScriptAtom::kDisplayObject:
    case ScriptAtom::kObject:
        break;
    default:
        out.writeU16(diag::kTypeUndefined);
        out.writeU32(flags);
        return;
    }
    const bool clip = !object || isClipObject(object);
    out.writeU16(clip ? diag::kTypeMovieClip : diag::kTypeObject);
    out.writeU32(flags);
    if (!object || (clip && !object->displayObject())) {
        out.writeU32(kGone);
        return;
    }
    out.writeU64(idOf(object));
    out.writeU32(uint32_t(object->kind()));
    if (clip) {
        out.writeU32(0);
    } else {
        out.writeU16(object->isFunction() ? 1 : 0);
        out.writeU16(0);
    }
    out.writeString(typeName(object));
}

void LegacyDebugInspector::writeMembers(diag::DataRecorder& out, ScriptObject* object)
{
    const uint64_t parentId = idOf(object);
    // Copied first: reading a value may not move the slots under the walk.
    const std::vector<ScriptSlot> slots = object->slots();
    for (const ScriptSlot& slot : slots) {
        if (!slot.inUse())
            continue;
        uint32_t flags = slot.attributes;
        ScriptAtom value = slot.value;
        // An accessor is shown as its getter, flagged with the halves it has: no getter runs here.
        if (slot.attributes & ScriptSlot::kHasAccessor) {
            if (const legacy::ScriptWatchRecord* record = object->findWatchRecord(slot.name)) {
                if (ScriptObject::isCallable(record->getter)) {
                    value = record->getter;
                    flags |= diag::kVariableHasGetter;
                }
                if (ScriptObject::isCallable(record->setter))
                    flags |= diag::kVariableHasSetter;
            }
        }
        writeRecord(out, parentId, runtime_.toText(slot.name), value, flags);
    }
}

void LegacyDebugInspector::writeClipMembers(diag::DataRecorder& out, display::SObject* clip)
{
    ScriptObject* object = runtime_.clipObject(clip);
    const uint64_t parentId = idOf(object);
    writeMembers(out, object);
    for (display::SObject* child = clip->firstChild; child; child = child->nextSibling)
        if (isNamedChildKind(child->kind) && child->hasName)
            writeRecord(out, parentId, child->name, player::LegacyRuntime::objectValue(runtime_.clipObject(child)), 0);
    for (int index = 0; index < player::LegacyRuntime::kPropertyCount; ++index) {
        ScriptAtom value;
        if (runtime_.getProperty(clip, index, value))
            writeRecord(out, parentId, std::string("_") + player::LegacyRuntime::propertyNameAt(index), value, 0);
    }
    display::SObject* parent = clip->parent;
    if (parent && parent != runtime_.stage().displayRoot() && clip != runtime_.levelRoot(runtime_.levelOf(clip)))
        writeRecord(out, parentId, "_parent", player::LegacyRuntime::objectValue(runtime_.clipObject(parent)), 0);
}

void LegacyDebugInspector::writeVariable(diag::DataRecorder& out, uint64_t id, const std::string& name, uint32_t flags)
{
    player::LegacySecurityContext* const saved = runtime_.securityContext;
    ScriptAtom value;
    bool found = false;
    if (id == 0) {
        if (display::SObject* root = rootClip())
            found = runtime_.getVariableByPath(root, name.c_str(), value, nullptr, 0);
    } else if (ScriptObject* object = reportedObject(id)) {
        found = true;
        if (name.empty()) {
            value = LegacyContext::objectAtom(object);
        } else if (ScriptSlot* slot = object->findSlot(runtime_.name(name.c_str()))) {
            value = slot->value;
        } else {
            found = false;
        }
    }
    runtime_.securityContext = saved;
    if (!found)
        return;
    writeRecord(out, id, name, value, 0);
    if (!(flags & kListMembers))
        return;
    value = value.resolved();
    ScriptObject* object = value.kind() == ScriptAtom::kObject ? LegacyContext::asObject(value) : nullptr;
    auto* clip = object && isClipObject(object) ? static_cast<display::SObject*>(object->displayObject()) : nullptr;
    if (value.kind() == ScriptAtom::kDisplayObject)
        clip = player::LegacyRuntime::toDisplayObject(value);
    if (clip)
        writeClipMembers(out, clip);
    else if (object)
        writeMembers(out, object);
}

ScriptAtom LegacyDebugInspector::clientValue(const char* typeName, const char* valueText)
{
    // An object the client names by the id it was given.
    if (typeName && std::string(typeName) == "object") {
        ScriptObject* object = reportedObject(std::strtoull(valueText ? valueText : "", nullptr, 10));
        return object ? LegacyContext::objectAtom(object) : ScriptAtom::undefined();
    }
    const diag::DebuggerValue parsed = diag::PlayerDebugger::parseValue(valueText, typeName);
    switch (parsed.kind) {
    case diag::DebuggerValue::kString: return runtime_.string(parsed.text.c_str());
    case diag::DebuggerValue::kNumber: return runtime_.number(parsed.number);
    case diag::DebuggerValue::kBoolean: return ScriptAtom::makeBool(parsed.boolean);
    case diag::DebuggerValue::kNull: return ScriptAtom::null();
    default: return ScriptAtom::undefined();
    }
}

diag::DebuggerValue LegacyDebugInspector::debuggerValue(ScriptAtom value)
{
    diag::DebuggerValue out;
    value = value.resolved();
    switch (value.kind()) {
    case ScriptAtom::kInteger:
    case ScriptAtom::kNumber:
        out.kind = diag::DebuggerValue::kNumber;
        out.number = runtime_.toNumber(value);
        break;
    case ScriptAtom::kBoolean:
        out.kind = diag::DebuggerValue::kBoolean;
        out.boolean = value.booleanValue();
        break;
    case ScriptAtom::kString:
    case ScriptAtom::kName:
        out.kind = diag::DebuggerValue::kString;
        out.text = runtime_.toText(value);
        break;
    case ScriptAtom::kNull: out.kind = diag::DebuggerValue::kNull; break;
    case ScriptAtom::kObject: {
        ScriptObject* object = LegacyContext::asObject(value);
        out.kind = isClipObject(object) ? diag::DebuggerValue::kMovieClip : diag::DebuggerValue::kObject;
        out.id = idOf(object);
        break;
    }
    default: out.kind = diag::DebuggerValue::kUndefined; break;
    }
    return out;
}

bool LegacyDebugInspector::setVariable(uint64_t id, const std::string& name, const char* typeName, const char* valueText,
                                       diag::DebuggerValue& stored)
{
    if (name.empty())
        return false;
    const ScriptAtom value = clientValue(typeName, valueText);
    player::LegacySecurityContext* const saved = runtime_.securityContext;
    ScriptAtom now;
    bool applied = false;
    if (id == 0) {
        if (display::SObject* root = rootClip()) {
            runtime_.setVariableByPath(root, name.c_str(), value);
            applied = runtime_.getVariableByPath(root, name.c_str(), now, nullptr, 0);
        }
    } else if (ScriptObject* object = reportedObject(id)) {
        const ScriptAtom member = runtime_.name(name.c_str());
        object->setMember(member, value);
        if (ScriptSlot* slot = object->findSlot(member)) {
            now = slot->value;
            applied = true;
        }
    }
    runtime_.securityContext = saved;
    if (applied)
        stored = debuggerValue(now);
    return applied;
}

void LegacyDebugInspector::placedObjects(std::vector<diag::DebuggerPlacedObject>& objects, bool accessors)
{
    display::SObject* root = runtime_.stage().displayRoot();
    // Children before their next siblings; scripts nest clips deeper than the stack.
    std::vector<display::SObject*> pending;
    for (display::SObject* level = root ? root->firstChild : nullptr; level; level = level->nextSibling)
        pending.push_back(level);
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        display::SObject* node = pending.back();
        pending.pop_back();
        diag::DebuggerPlacedObject placed;
        if (!placedObject(node, placed, accessors))
            continue;
        objects.push_back(std::move(placed));
        std::vector<display::SObject*> children;
        for (display::SObject* child = node->firstChild; child; child = child->nextSibling)
            children.push_back(child);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

bool LegacyDebugInspector::placedObject(display::SObject* node, diag::DebuggerPlacedObject& placed, bool accessors)
{
    if (node->kind != display::SCharacter::Sprite && node->kind != display::SCharacter::RootPlaceholder)
        return false;
    ScriptObject* object = runtime_.clipObject(node);
    placed.id = idOf(object);
    placed.path = runtime_.getTargetPath(node, '/', 0);
    listMembers(object, placed.members, accessors);
    return true;
}

void LegacyDebugInspector::listMembers(ScriptObject* object, std::vector<diag::DebuggerPlacedObject::Member>& members,
                                       bool accessors)
{
    for (const ScriptSlot& slot : object->slots())
        if (slot.inUse())
            members.push_back(memberRecord(slot));
    if (accessors)
        accessorMembers(object, members);
}

diag::DebuggerPlacedObject::Member LegacyDebugInspector::memberRecord(const ScriptSlot& slot)
{
    return {runtime_.toText(slot.name), slot.attributes, debuggerValue(slot.value)};
}

void LegacyDebugInspector::takeReportedObjects(std::vector<diag::DebuggerPlacedObject>& objects, bool accessors)
{
    std::vector<legacy::HeldValue> held;
    for (ScriptObject* object : reported_->take())
        held.emplace_back(object);
    // Listing makes ids again: they are the new connection's, and the table starts empty.
    for (const legacy::HeldValue& object : held) {
        diag::DebuggerPlacedObject told;
        told.id = reinterpret_cast<uintptr_t>(object.object());
        listMembers(object.object(), told.members, accessors);
        objects.push_back(std::move(told));
    }
    reported_->take();
}

void LegacyDebugInspector::globalObjects(std::vector<diag::DebuggerPlacedObject>& objects)
{
    for (ScriptObject* global : runtime_.globalObjects()) {
        diag::DebuggerPlacedObject told;
        told.id = idOf(global);
        listMembers(global, told.members, false);
        objects.push_back(std::move(told));
    }
}

std::pair<uint16_t*, uint16_t*> LegacyDebugInspector::watchPair(ScriptSlot& slot)
{
    const ScriptAtom value = slot.value.resolved();
    ScriptObject* object = value.kind() == ScriptAtom::kObject ? LegacyContext::asObject(value) : nullptr;
    if (value.kind() == ScriptAtom::kDisplayObject)
        if (display::SObject* node = player::LegacyRuntime::toDisplayObject(value))
            object = runtime_.clipObject(node);
    if (!object)
        return {&slot.watchFlags, &slot.watchTag};
    legacy::AuxiliaryData& aux = object->makeAuxiliaryPrivate();
    return {&aux.watchFlags, &aux.watchTag};
}

bool LegacyDebugInspector::setWatch(uint64_t id, const std::string& name, uint16_t flags, uint16_t tag,
                                    uint16_t& previousFlags, uint16_t& previousTag)
{
    ScriptObject* object = reportedObject(id);
    const ScriptAtom member = runtime_.name(name.c_str());
    ScriptSlot* slot = object ? object->findSlot(member) : nullptr;
    if (!slot)
        return false;
    const auto [flagsAt, tagAt] = watchPair(*slot);
    previousFlags = std::exchange(*flagsAt, flags);
    previousTag = std::exchange(*tagAt, tag);
    watches_->set(member, id, flags, tag);
    return true;
}

bool LegacyDebugInspector::watchSeesWrite(ScriptObject* object, ScriptSlot& slot, bool created)
{
    if (watches_->empty())
        return false;
    if (created)
        if (const Watches::Pair* kept = watches_->find(slot.name, reinterpret_cast<uintptr_t>(object)))
            std::tie(slot.watchFlags, slot.watchTag) = *kept;
    return (*watchPair(slot).first & kWatchWrites) != 0;
}

uint64_t LegacyDebugInspector::accessorMembers(ScriptObject* object, std::vector<diag::DebuggerPlacedObject::Member>& members)
{
    const uint64_t id = idOf(object);
    if (object->flags() & ScriptObject::kReportingAccessors)
        return id;
    object->addFlags(ScriptObject::kReportingAccessors);
    int depth = 0;
    for (ScriptObject* holder = object; holder && depth < ScriptObject::kMaxPrototypeDepth; holder = holder->proto(), ++depth) {
        // Copied first: a getter may change the slots under the walk.
        const std::vector<ScriptSlot> slots = holder->slots();
        for (const ScriptSlot& slot : slots) {
            if (!slot.inUse() || !(slot.attributes & ScriptSlot::kHasAccessor))
                continue;
            legacy::ScriptWatchRecord* record = holder->findWatchRecord(slot.name);
            if (!record)
                continue;
            // Content the member is hidden from sees its plain value, as its assignments do.
            if ((slot.attributes & ScriptSlot::kVersion8Only) && runtime_.context().contentVersion() <= 7)
                holder->dropAccessorFunctions(*record);
            ScriptAtom value = slot.value;
            if (LegacyContext::asObject(record->getter)) {
                // Held while it runs: the getter may replace itself.
                const legacy::HeldValue getter(runtime_.context(), record->getter);
                if (!runtime_.callFunction(LegacyContext::asObject(getter), object, nullptr, 0, value))
                    runtime_.handleScriptFault(value);
            }
            members.push_back({runtime_.toText(slot.name), slot.attributes, debuggerValue(value)});
        }
    }
    object->clearFlags(ScriptObject::kReportingAccessors);
    return id;
}

uint64_t LegacyDebugInspector::takeReportedClipOf(const display::SObject* node)
{
    const int32_t kind = node->kind;
    if (!isNamedChildKind(kind) && kind != display::SCharacter::RootPlaceholder)
        return 0;
    return reported_->takeClipOf(node);
}

bool LegacyDebugInspector::setFocus(uint64_t id)
{
    ScriptObject* object = reportedObject(id);
    focus_ = object && isClipObject(object) ? object : nullptr;
    return focus_ != nullptr;
}

display::SObject* LegacyDebugInspector::focusClip() const
{
    return focus_ ? static_cast<display::SObject*>(focus_->displayObject()) : nullptr;
}

bool LegacyDebugInspector::focusProperties(std::array<std::optional<std::string>, 22>& texts)
{
    display::SObject* clip = focusClip();
    if (!clip)
        return false;
    player::LegacySecurityContext* const saved = std::exchange(runtime_.securityContext, nullptr);
    for (int index = 0; index < player::LegacyRuntime::kPropertyCount; ++index) {
        ScriptAtom value;
        if (runtime_.getProperty(clip, index, value))
            texts[size_t(index)] = runtime_.toText(value);
    }
    runtime_.securityContext = saved;
    return true;
}

void LegacyDebugInspector::setProperty(int32_t index, const char* typeName, const char* valueText)
{
    display::SObject* clip = focusClip();
    if (!clip)
        return;
    player::LegacySecurityContext* const saved = runtime_.securityContext;
    rootClip();
    runtime_.setProperty(clip, index, clientValue(typeName, valueText));
    runtime_.securityContext = saved;
}

} // namespace platform
