#pragma once

#include <cstdint>
#include <string>
#include <memory>
#include <vector>

#include "gc/RCObject.h"
#include "legacy/HeapScriptNameHashTable.h"
#include "legacy/LegacyNativeCall.h"
#include "legacy/ScriptAtom.h"

namespace legacy {

class LegacyContext;
class ScriptObject;
class ScriptObjectHandle;
class StringRep16;

// The watch and accessor of one member name: a callback that sees each assignment and whose
// answer is stored instead, and a getter and setter that stand for the member. The counters bound
// re-entry of the callbacks. A record lives in its context's collector, reached only through the
// object whose watch table holds it, which traces and counts its values.
struct ScriptWatchRecord {
    ScriptAtom callback;
    ScriptAtom userData;
    ScriptAtom getter;
    // Undefined (no accessor), null (no setter) or a function.
    ScriptAtom setter;
    // Nested calls, for content of version 7 and later.
    std::uint8_t depth = 0;
    // A call is running, for older content (no re-entry at all).
    std::uint8_t busy = 0;
};

// One member of a legacy object. A slot whose name is no name value is a hole left by a
// deletion; it stays until the slot buffer is compacted.
struct ScriptSlot {
    enum Attribute : std::uint16_t {
        kDontEnum = 1,
        kDontDelete = 2,
        kReadOnly = 4,
        // Set on every store into an activation object.
        kActivationMember = 0x20,
        kVersion6Only = 0x80,
        kBelowVersion6Only = 0x100,
        // Made without looking for inherited accessors.
        kNoInheritedAccessor = 0x200,
        kVersion7Only = 0x400,
        kHasAccessor = 0x800,
        kVersion8Only = 0x1000,
        kVersion9Only = 0x2000,
        kVersion10Only = 0x4000,
    };
    // Shared-object member flags.
    enum Flag : std::uint8_t { kChanged = 1, kSent = 2 };

    ScriptAtom name;
    ScriptAtom value;
    std::uint16_t attributes = 0;
    std::uint8_t flags = 0;
    // The debugger's watch on the member: the accesses it stops at, and the client's tag.
    std::uint16_t watchFlags = 0;
    std::uint16_t watchTag = 0;

    bool inUse() const { return name.tag() == ScriptAtom::kNameTag; }
};

// The rarely used state of an object.
struct AuxiliaryData {
    // The object's index in the reference table of the AMF0 message being written; -1 outside.
    std::int32_t amfReferenceIndex = -1;
    // The name under which the object was registered as a class.
    std::string className;
    // The primitive of a wrapper object (Number, String, Boolean).
    ScriptAtom value;
    // The variable a bound primitive was bound to before it was boxed into this object.
    ScriptAtom bindingName;
    // The native record of the class behind the object (a Date's time, an XML node, ...).
    void* nativeData = nullptr;
    // Releases nativeData when the object is reset or dies.
    void (*nativeDataReleaser)(void*) = nullptr;
    // Marks what a native record that holds collected objects holds, whenever the object is traced.
    void (*nativeDataTracer)(gc::GC*, const void*) = nullptr;
    bool nativeFunction = false;
    // The implementation and data word of a native function object.
    NativeFunction native = nullptr;
    std::int32_t nativeWord = 0;
    // The linkage name under which this class function is registered.
    std::string registeredName;
    // Watch and accessor records by member name (made on first use).
    std::unique_ptr<HeapScriptNameHashTable> watchTable;
    std::int32_t cursor = -1;
    // What display-object references to the object point at (made on first use).
    ScriptObjectHandle* handle = nullptr;
    // The debugger's watch on the members that hold this object (a slot's own pair is for other
    // values).
    std::uint16_t watchFlags = 0;
    std::uint16_t watchTag = 0;
};

// A first-generation script object: a kind, an ordered property table, a prototype and an
// auxiliary record. Objects live in the collector of the `LegacyContext` that made them: exactly
// traced, and counted by the object values stored in collected objects (slots, prototypes, super
// links and watch records), so that the zero-count table can free them early.
class ScriptObject : public gc::RCObject {
public:
    enum Kind : std::uint8_t {
        kPlain = 0,
        kButton = 2,
        kButtonAlternate = 3,
        // Text fields share the button's kind: their node tells them apart.
        kTextField = 2,
        kClip = 4,
        kStringWrapper = 6,
        kArray = 7,
        kDate = 8,
        kSound = 9,
        kXmlDocument = 10,
        kXmlNode = 11,
        kTextFormat = 18,
        kStyleSheet = 23,
        kTextSnapshot = 26,
        kBitmapData = 27,
        kSharedObjectData = 20,
        kLoadVars = 25,
        kMicrophone = 13,
        kNetConnection = 15,
        // The receiver of a remoting request's answer.
        kRemotingCall = 24,
        kVideo = 17,
        // Filter objects, each holding its native filter.
        kDropShadowFilter = 28,
        kBlurFilter = 29,
        kGlowFilter = 30,
        kBevelFilter = 31,
        kGradientGlowFilter = 32,
        kGradientBevelFilter = 33,
        kConvolutionFilter = 34,
        kColorMatrixFilter = 35,
        kDisplacementMapFilter = 36,
        kColorTransform = 37,
        // The transform of a display object: holds the object's clip script object.
        kTransform = 38,
        kNumberWrapper = 40,
        kBooleanWrapper = 41,
        kNativeValueHolder = 39,
    };
    static constexpr int kMaxPrototypeDepth = 256;

    // Room for `capacity` members (at least 4); 8 or more makes the name index at once.
    explicit ScriptObject(LegacyContext& context, std::uint32_t capacity = 0);
    ~ScriptObject() override;
    bool gcTrace(gc::GC* collector, std::size_t cursor) override;
    ScriptObject(const ScriptObject&) = delete;
    ScriptObject& operator=(const ScriptObject&) = delete;

    LegacyContext& context() const { return m_context; }
    int kind() const { return m_kind; }
    void setKind(int kind) { m_kind = static_cast<std::uint8_t>(kind); }
    ScriptObject* proto() const { return m_proto; }
    // A new prototype also tells a debugger of the accessors it brings (reportAccessors).
    void setProto(ScriptObject* proto);
    // A connected debugger hears of the accessor members along the prototype chain, each with its
    // getter's value.
    void reportAccessors();
    // Every object reads the shared defaults until it first writes a field of its own record.
    const AuxiliaryData& aux() const { return m_aux ? *m_aux : sharedDefaultAux(); }
    AuxiliaryData& makeAuxiliaryPrivate();
    bool auxiliaryShared() const { return !m_aux; }
    bool isFunction() const { return aux().nativeFunction || aux().native; }
    void makeNativeFunction(NativeFunction native, std::int32_t word)
    {
        AuxiliaryData& own = makeAuxiliaryPrivate();
        own.native = native;
        own.nativeWord = word;
    }

    // The display object of a clip or button object (its back link), or null.
    void* displayObject() const { return m_displayObject; }
    void setDisplayObject(void* object) { m_displayObject = object; }
    // The handle display-object references point at, made on first request with the target path
    // of the clip the object stands for then.
    ScriptObjectHandle* getHandle();
    // The security domain the object was made in (0: the player's own).
    int domain() const { return m_domain; }
    void setDomain(int domain) { m_domain = domain; }
    // A super object: member lookups go to the object it refers to, `superLevels` prototypes
    // above it (a super link may refer to another super object, whose levels add up).
    ScriptObject* superLink() const { return m_superLink; }
    int superLevels() const { return m_superLevels; }
    void setSuperLink(ScriptObject* referred, int levels);
    // Lookups that miss consult this object's "__resolve" member (set while it holds an object).
    bool resolveEnabled() const { return m_flags & kResolveHoldsObject; }
    // Empties the object: members, prototype, native data, watches and the list of the
    // auxiliary record (what clearing its movie asks).
    void reset();
    bool isPlainObject() const { return m_kind == kPlain && !isFunction(); }
    bool isFilter() const { return m_kind >= kDropShadowFilter && m_kind <= kDisplacementMapFilter; }
    // Stores a value into one of this object's slots, counting and marking it as the collector needs;
    // code that changes a slot's value in place uses this.
    void storeValue(ScriptSlot& slot, ScriptAtom value);
    // Stores a value while the slot keeps the variable binding its old value had (a value bound
    // elsewhere is stored plain).
    void assignSlotValue(ScriptSlot& slot, ScriptAtom value);
    // Binds the slot's value to a variable name, or strips its binding when the name is no name.
    void setSlotBindingName(ScriptSlot& slot, ScriptAtom name);
    void setBindingName(ScriptAtom name);
    // Replaces the native record, its releaser and its tracer, releasing the record held unless it
    // is the same one.
    void setNativeData(void* data, void (*releaser)(void*), void (*tracer)(gc::GC*, const void*) = nullptr);
    // Native data that is itself an object of the collector, stored through the write barrier.
    void setNativeDataTraced(void* data);

    // Flags of `setMember` beside the attributes a new slot takes.
    enum SetFlag : std::uint32_t {
        kOverrideReadOnly = 0x40,
        kSkipInheritedAccessors = 0x200,
        kKeptVersionAttributes = 0x80 | 0x400 | 0x1000 | 0x2000 | 0x4000,
    };
    // Object flags.
    enum Flag : std::uint8_t {
        kHasAccessors = 1,
        kNativeAccessorsDefined = 2,
        kResolveHoldsObject = 4,
        // The debugger walks the object's accessors: a getter it runs may not start the walk again.
        kReportingAccessors = 8,
    };

    // Slots in use, holes included; skip those whose `inUse` is false.
    const std::vector<ScriptSlot>& slots() const { return m_slots; }
    std::vector<ScriptSlot>& slots() { return m_slots; }
    std::uint32_t capacity() const { return m_capacity; }
    // The slot buffer was replaced by growth or compaction this many times (iterators stop on change).
    std::uint32_t bufferSerial() const { return m_bufferSerial; }
    bool hasIndex() const { return !m_index.empty(); }
    std::uint32_t indexCapacity() const { return static_cast<std::uint32_t>(m_index.size()); }
    std::uint8_t flags() const { return m_flags; }
    void addFlags(std::uint8_t flags) { m_flags |= flags; }
    void clearFlags(std::uint8_t flags) { m_flags &= static_cast<std::uint8_t>(~flags); }
    // Bit n: a member named by event-handler name n is present.
    std::uint32_t handlerBits() const { return m_handlerBits; }
    bool isActivation() const { return m_activation; }
    void setActivation(bool activation) { m_activation = activation; }

    // The own member of that name under the content's case rule, or null (also when the running
    // code may not access the object).
    ScriptSlot* findSlot(ScriptAtom name);
    // The own member of exactly that name, with no access check; remembered as the last slot.
    ScriptSlot* findSlotExact(ScriptAtom name);
    // The member's value, searched through the prototypes; undefined when absent.
    ScriptAtom getMember(ScriptAtom name);
    ScriptAtom getMember(const char* name);
    // Stores a member and answers its slot; null for a name that is not a non-empty name value,
    // a read-only member without kOverrideReadOnly, or an object the code may not access. Flags
    // other than kOverrideReadOnly become the attributes of a new slot.
    ScriptSlot* setMember(ScriptAtom name, ScriptAtom value, std::uint32_t flags = 0);
    ScriptSlot* setMemberByName(const char* name, ScriptAtom value, std::uint32_t flags = 0);
    // Watches and accessors. `watch` needs a callable callback; `unwatch` fails beside a getter;
    // `addProperty` needs a callable getter and a setter that is null or callable.
    bool watch(ScriptAtom name, ScriptAtom callback, ScriptAtom userData);
    bool unwatch(ScriptAtom name);
    bool addProperty(ScriptAtom name, ScriptAtom getter, ScriptAtom setter, std::uint32_t flags = 0);
    ScriptWatchRecord* findWatchRecord(ScriptAtom name) const;
    void removeAccessor(ScriptAtom name);
    // The getter and setter of a record go: the member stands for its plain value (content the
    // accessor is hidden from sees it so).
    void dropAccessorFunctions(ScriptWatchRecord& record);
    static bool isCallable(ScriptAtom value);
    // Nested watch callbacks beyond this depth are skipped (content of version 7 and later).
    static constexpr int kMaxWatchDepth = 64;
    // False when there is no such member or it cannot be deleted.
    bool deleteMember(ScriptAtom name);
    // The "__proto__" member's object, hidden from content older than its version attributes.
    ScriptObject* getProto();

    // Arrays: the "length" member as an integer (0 without one); element names are decimal indices.
    std::int32_t getLength();
    // Sets "length" (made with attributes 3 when `create`); an array loses the elements from the new
    // length up.
    void setLength(std::int32_t length, bool create = true);
    void push(ScriptAtom value);
    // The interned decimal name of an element.
    ScriptAtom elementName(std::int64_t index);
    // Element index = value, any old element deleted first so it is made afresh.
    void setIndexedMember(std::int32_t index, ScriptAtom value);
    // The last element into `out` (left alone when the element is missing) and away; an array's
    // length drops by one. False when the length is 0.
    bool popMember(ScriptAtom& out);
    // Element `to` gets element `from`'s value (undefined when `from` is missing).
    void moveMember(std::int64_t from, std::int64_t to);
    // Moves every element by `count` places: toward the front when negative (the first ones are
    // lost), toward the back when positive (the freed front becomes undefined). Arrays follow with
    // their length.
    void shiftMembers(std::int32_t count);
    // Element index, searched through the prototypes; undefined when absent.
    ScriptAtom getIndexedMember(std::int32_t index);
    // The array index a name stands for (a strict decimal integer), or -1.
    static std::int64_t indexOfName(ScriptAtom name);
    // The bit of an event-handler name, or -1 ("onChanged" and the loader events have none).
    static int eventHandlerBit(const StringRep16& name);

    // Every member is removed and the buffer shrinks back to its first capacity.
    static constexpr std::uint32_t kMinimumCapacity = 4;
    static constexpr std::uint32_t kIndexThreshold = 8;

private:
    static const AuxiliaryData& sharedDefaultAux();
    static constexpr std::uint32_t kEmptyCell = 0xFFFFFFFF;
    static constexpr std::uint32_t kDeletedCell = 0xFFFFFFFE;

    bool namesMatch(const ScriptSlot& slot, ScriptAtom name, bool caseSensitive) const;
    ScriptSlot* findOwnSlot(ScriptAtom name, bool caseSensitive);
    // The cell holding the name's slot, else the empty cell that ends the probe.
    std::uint32_t probe(ScriptAtom name, bool caseSensitive) const;
    void indexInsert(std::uint32_t slotNumber);
    void indexRemove(ScriptAtom name);
    void createIndex(std::uint32_t size);
    void reindex();
    std::uint32_t takeSlot();
    void applyNameEffects(const StringRep16& name, ScriptAtom value, bool set);
    // Runs the record's watch callback for an assignment; false when it did not run.
    bool callWatcher(ScriptWatchRecord& record, ScriptAtom name, bool created, ScriptAtom oldValue, ScriptAtom& value);
    bool enterRecord(ScriptWatchRecord& record);
    void leaveRecord(ScriptWatchRecord& record);
    ScriptSlot* findAgain(ScriptAtom name, bool caseSensitive);
    // The name's record, made (with the table) when the object has none yet.
    ScriptWatchRecord* watchRecordFor(ScriptAtom name);
    bool canAccess(int access);
    void store(ScriptAtom& holder, ScriptAtom value);
    void storeObject(ScriptObject*& holder, ScriptObject* value);
    // Lets go of the values a record holds.
    void clearRecord(ScriptWatchRecord& record);
    // Lets go of every record of the watch table and the table.
    void dropWatchTable();

    LegacyContext& m_context;
    std::uint8_t m_kind = kPlain;
    std::uint8_t m_flags = 0;
    bool m_activation = false;
    ScriptObject* m_proto = nullptr;
    // Null while the object reads the shared defaults.
    std::unique_ptr<AuxiliaryData> m_aux;
    std::vector<ScriptSlot> m_slots;
    std::uint32_t m_capacity;
    std::uint32_t m_bufferSerial = 0;
    // Open-addressing cells of slot numbers, hashed by the names' folded keys; empty while small.
    std::vector<std::uint32_t> m_index;
    std::uint32_t m_indexUsed = 0;
    std::uint32_t m_indexDeleted = 0;
    std::uint32_t m_lastSlot = 0;
    std::uint32_t m_handlerBits = 0;
    void* m_displayObject = nullptr;
    int m_domain = 0;
    ScriptObject* m_superLink = nullptr;
    int m_superLevels = 0;
};

}  // namespace legacy
