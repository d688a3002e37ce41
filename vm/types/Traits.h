#pragma once

#include "gc/GCFinalizedObject.h"
#include "vm/core/Atom.h"

#include <cstddef>
#include <cstdint>

namespace gc {
class GCWeakRef;
}

namespace vm {

class MethodInfo;
class NameTable;
class Namespace;
class NamespaceSet;
class PoolObject;
class ScopeTypeList;
class String;
class TextWriter;
class TraitsBindings;
class TraitsMetadata;
class VMCore;

// One type of the VM: the instance side or the class object of a class, a
// script, an activation, a catch scope, the null and void singletons, an
// instantiated parameterized type, or an interface. It knows its names, its
// base and interfaces, where its declarations lie in the block and, once
// resolved, the layout of its instances.
class Traits : public gc::GCFinalizedObject {
public:
    enum Kind : uint8_t {
        kInstance = 0,
        kClass = 1,
        kScript = 2,
        kCatch = 3,
        kActivation = 4,
        kSingleton = 5,
        kParameterized = 6,
        kInterface = 7,
    };
    enum Flags : uint16_t {
        kDynamic = 0x1,
        kResolved = 0x2,
        kFinal = 0x4,
        kVerifierMark = 0x8,
        kTableByPointer = 0x10,
        kNativeClassFlag = 0x20,
        kNativeInstanceFlagA = 0x80,
        kNativeInstanceFlagB = 0x100,
        kOwnInterfaces = 0x40,
    };
    static constexpr uint8_t kSecondaryPosition = 8;
    static constexpr int32_t kDisplaySize = 8;
    // The size of the plain object base that slots follow by default.
    static constexpr uint16_t kObjectBaseSize = 32;

    static Traits* newTraits(PoolObject* pool, Traits* base, uint16_t instanceSize, uint16_t slotAreaStart,
                             const uint8_t* traitsPosition, Kind kind);
    static Traits* newParameterizedTraits(Traits* templateTraits, String* name, Namespace* ns, Traits* base,
                                          Traits* parameter);
    // The scope of one exception handler: one var slot named by the handler's variable, typed
    // by its exception type, read at typePosition.
    static Traits* newCatchTraits(bool raise, PoolObject* pool, const uint8_t* typePosition, String* name,
                                  Namespace* ns);
    ~Traits() override;

    // --- identity ---
    VMCore* core() const { return core_; }
    PoolObject* pool() const { return pool_; }
    Traits* base() const { return base_; }
    Kind kind() const { return Kind(kind_); }
    uint8_t builtinType() const { return builtinType_; }
    void setBuiltinType(uint8_t id) { builtinType_ = id; }
    String* name() const { return name_; }
    Namespace* ns() const { return ns_; }
    Namespace* protectedNamespace() const { return protectedNs_; }
    void setNames(Namespace* ns, String* name, Namespace* protectedNs);
    void setName(String* name);
    Traits* instanceTraits() const { return instanceTraits_; }
    void setInstanceTraits(Traits* traits);
    Traits* typeParameter() const { return typeParameter_; }
    MethodInfo* init() const { return init_; }
    // The type list of the scope chain the class was defined in.
    ScopeTypeList* declaringScope() const { return declaringScope_; }
    void setDeclaringScope(ScopeTypeList* scope);
    void setInit(MethodInfo* method);
    void (*creator)() = nullptr;
    const uint8_t* traitsPosition() const { return traitsPosition_; }
    const uint8_t* metadataPosition = nullptr;

    // --- flags and layout ---
    uint16_t flags() const { return flags_; }
    bool isDynamic() const { return flags_ & kDynamic; }
    bool isResolved() const { return flags_ & kResolved; }
    bool isFinal() const { return flags_ & kFinal; }
    bool isInterface() const { return kind_ == kInterface; }
    // Objects of these traits take object keys as they are (a dictionary's table).
    bool keepsObjectKeys() const { return flags_ & kTableByPointer; }
    void setFlag(uint16_t flag, bool on) { flags_ = on ? uint16_t(flags_ | flag) : uint16_t(flags_ & ~flag); }
    uint16_t instanceSize() const { return instanceSize_; }
    uint16_t slotAreaStart() const { return slotAreaStart_; }
    uint32_t dynamicTablePosition() const { return tablePosition_; }
    // A number no other Traits of any core ever gets, for call-site caches: unlike the address, it
    // cannot come back for a new Traits after this one is collected.
    uint64_t cacheKey() const { return cacheKey_; }
    uint32_t totalSize() const { return totalSize_; }
    uint8_t capacityHint = 0;

    // --- subtyping ---
    // A single compare for classes up to eight levels deep; interfaces and deeper classes
    // search the secondary list once per (type, supertype) pair thanks to the two caches.
    bool isSubtypeOf(Traits* t)
    {
        if (!t)
            return true;
        if (t->position_ != kSecondaryPosition)
            return display_[t->position_] == t;
        return hitCache_ == t || isSecondarySubtypeOf(t);
    }
    Traits* displayAt(int32_t i) const { return display_[i]; }
    uint8_t supertypePosition() const { return position_; }
    Traits** secondaryList() const { return secondary_; }

    // --- resolution and derived tables ---
    // Resolves this type and every unresolved supertype, supertypes first.
    void resolve(bool raise);
    TraitsBindings* getBindings();
    TraitsBindings* buildBindings(bool raise, bool withRecords);
    TraitsMetadata* getMetadata();
    // Gives the methods this type declares (and its init method) that need an activation their
    // compiled activation initializers and activation scopes; the declaring scope must be set.
    void bindCompiledActivations();

    // --- names ---
    String* typeName();
    void writeName(TextWriter& writer) const;
    // "uri::name, type:kind,domain:" and the embedder's name of the block's domain.
    void describe(TextWriter& writer) const;
    static bool isMachineType(const Traits* t);
    static bool isAssignableTo(const Traits* from, const Traits* to);
    // The declared type of a binding: slots their type, accessors the getter's return type.
    Traits* typeOfBinding(intptr_t binding);
    // The position of the namespace among the pool's namespaces (from 1), -1 when absent.
    int32_t indexOfNamespace() const;
    static bool isRepresentationCompatible(const Traits* a, const Traits* b);

    // Which 4-byte units of the script slot area hold counted references: bit 2 + k for unit k in
    // the word form (bit 0 set), else one bit per unit in an array; bit 1 of the word: any at all.
    bool slotNeedsRelease(uint32_t unit) const;
    bool hasReleaseMap() const { return slotReleaseMap_ & 1 ? (slotReleaseMap_ & 2) : slotReleaseMap_ != 0; }
    bool releaseMapIsWord() const { return slotReleaseMap_ & 1; }
    // For an object of this type being destroyed: drops the references its script slots count and
    // zeroes the script slot area. The native part and the dynamic table are the object's own.
    void destroySlots(void* object) const;

    // Where the trait list begins in the block entry, or null for kinds without one.
    const uint8_t* traitListPosition() const;

    // Calls visit for every slot and const this type declares whose initial value is not stored
    // as all zero bits, with the slot index and the value; answers how many were visited.
    using SlotDefaultVisit = void (*)(void* context, uint32_t slot, Atom value);
    uint32_t visitSlotDefaults(SlotDefaultVisit visit, void* context, bool raise);

private:
    Traits(PoolObject* pool, Traits* base, uint16_t instanceSize, uint16_t slotAreaStart,
           const uint8_t* traitsPosition, Kind kind);
    void buildPrimaryDisplay();
    void buildSecondaryList();
    int32_t collectNewInterfaces(Traits**& list);
    bool isSecondarySubtypeOf(Traits* t);
    void resolveSelf(bool raise);
    void buildInitMethod();
    TraitsMetadata* buildMetadata();
    uint32_t slotAreaEnd(TraitsBindings* bindings) const;
    void addInterfaceBindings(NameTable* table, TraitsBindings* baseBindings);
    bool checkOverrideSignature(MethodInfo* virt, MethodInfo* over);
    bool checkInterfaces(TraitsBindings* bindings);
    void buildSlotReleaseMap(TraitsBindings* bindings);
    template <class T>
    void store(T** place, T* value);

    VMCore* core_;
    uint64_t cacheKey_;
    Traits* base_;
    Traits* typeParameter_ = nullptr;
    Traits* hitCache_ = nullptr;
    uintptr_t missCache_ = ~uintptr_t(0);
    Traits* display_[kDisplaySize] = {};
    Traits** secondary_ = nullptr;
    PoolObject* pool_;
    Traits* instanceTraits_ = nullptr;
    Namespace* ns_ = nullptr;
    String* name_ = nullptr;
    Namespace* protectedNs_ = nullptr;
    MethodInfo* init_ = nullptr;
    ScopeTypeList* declaringScope_ = nullptr;
    const uint8_t* traitsPosition_;
    gc::GCWeakRef* bindings_ = nullptr;
    gc::GCWeakRef* metadata_ = nullptr;
    uintptr_t slotReleaseMap_ = 1;
    String* typeName_ = nullptr;
    uint16_t instanceSize_;
    uint16_t slotAreaStart_;
    uint32_t tablePosition_ = 0;
    uint32_t totalSize_ = 0;
    uint8_t builtinType_ = 26;
    uint8_t kind_;
    uint8_t position_ = 0;
    uint16_t flags_ = 0;
};

} // namespace vm
