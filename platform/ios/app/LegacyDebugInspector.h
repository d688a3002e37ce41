#pragma once

#include "diagnostics/debugger/DebuggerHost.h"
#include "legacy/HeldValue.h"
#include "legacy/ScriptAtom.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace diag {
class DataRecorder;
}

namespace display {
class SObject;
}

namespace legacy {
class ScriptObject;
struct ScriptSlot;
}

namespace player {
class LegacyRuntime;
}

namespace platform {

// What the debugger sees of first-generation content: variables and members of its objects and
// clips, assignments, and the properties of the clip in focus. An object's id is its address,
// taken back only for objects this inspector reported and only while they live: an id does not
// keep its object alive.
class LegacyDebugInspector
{
public:
    explicit LegacyDebugInspector(player::LegacyRuntime& runtime);
    ~LegacyDebugInspector();
    LegacyDebugInspector(const LegacyDebugInspector&) = delete;
    LegacyDebugInspector& operator=(const LegacyDebugInspector&) = delete;

    // The payload of message 30: the variable (id 0: a variable path from the root clip) and,
    // with flags bit 1, its members; nothing when there is no such value.
    void writeVariable(diag::DataRecorder& out, uint64_t id, const std::string& name, uint32_t flags);
    // The client's assignment: a member of a reported object, or (id 0) a variable path from the
    // root clip. The value then held.
    bool setVariable(uint64_t id, const std::string& name, const char* typeName, const char* valueText,
                     diag::DebuggerValue& stored);
    // The clips of every level, each before its children, with their script objects' members
    // (then, with accessors, the accessor members of their chains: getters run).
    void placedObjects(std::vector<diag::DebuggerPlacedObject>& objects, bool accessors);
    // One of them; false for a display object that is no clip.
    bool placedObject(display::SObject* node, diag::DebuggerPlacedObject& placed, bool accessors);
    // The accessor members along the object's prototype chain, each with the value its getter
    // gives for the object and the member's attributes; the object's id. A getter that runs into
    // the walk again for the same object finds nothing.
    uint64_t accessorMembers(legacy::ScriptObject* object, std::vector<diag::DebuggerPlacedObject::Member>& members);
    // The id of the reported object of a clip, button, text field or root that goes, 0 when none
    // was; the inspector forgets the pair.
    uint64_t takeReportedClipOf(const display::SObject* node);
    // The id the client knows the object by from now on.
    uint64_t idOf(legacy::ScriptObject* object);
    // The objects the client was told of, with their members, each forgotten: what a new
    // connection is told first.
    void takeReportedObjects(std::vector<diag::DebuggerPlacedObject>& objects, bool accessors);
    // The global object of every security context with its members.
    void globalObjects(std::vector<diag::DebuggerPlacedObject>& objects);
    // The client's watch on a member of a reported object (flags 0 ends it), kept by the object
    // the member holds, else by its slot. False when the object has no such member.
    bool setWatch(uint64_t id, const std::string& name, uint16_t flags, uint16_t tag, uint16_t& previousFlags,
                  uint16_t& previousTag);
    // A member was assigned: whether a watch on it stops at writes. A new slot first takes the
    // watch the client keeps on that member of that object.
    bool watchSeesWrite(legacy::ScriptObject* object, legacy::ScriptSlot& slot, bool created);
    // The record of an assigned member, as its notification carries it.
    diag::DebuggerPlacedObject::Member memberRecord(const legacy::ScriptSlot& slot);
    bool setFocus(uint64_t id);
    bool focusProperties(std::array<std::optional<std::string>, 22>& texts);
    void setProperty(int32_t index, const char* typeName, const char* valueText);

private:
    class ReportedObjects;
    class Watches;

    // The slot's members (then, with accessors, the accessor members of its chain).
    void listMembers(legacy::ScriptObject* object, std::vector<diag::DebuggerPlacedObject::Member>& members, bool accessors);
    // Where a member's watch is kept: the pair of the object its value is, else the slot's.
    std::pair<uint16_t*, uint16_t*> watchPair(legacy::ScriptSlot& slot);

    // The record of one variable in the legacy form; an object or clip in it becomes nameable.
    void writeRecord(diag::DataRecorder& out, uint64_t parentId, const std::string& name, legacy::ScriptAtom value,
                     uint32_t flags);
    void writeMembers(diag::DataRecorder& out, legacy::ScriptObject* object);
    // A clip's members: its script object's, its named children, its readable properties (as
    // "__x" and so on) and its parent.
    void writeClipMembers(diag::DataRecorder& out, display::SObject* clip);
    legacy::ScriptObject* reportedObject(uint64_t id) const;
    display::SObject* focusClip() const;
    legacy::ScriptAtom clientValue(const char* typeName, const char* valueText);
    diag::DebuggerValue debuggerValue(legacy::ScriptAtom value);
    // The root clip and the security context its code runs under, for paths and writes.
    display::SObject* rootClip();

    player::LegacyRuntime& runtime_;
    std::unique_ptr<ReportedObjects> reported_;
    std::unique_ptr<Watches> watches_;
    legacy::HeldScriptObject focus_;
};

} // namespace platform
