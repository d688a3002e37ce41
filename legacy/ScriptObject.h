#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "legacy/NativeCall.h"
#include "legacy/ScriptAtom.h"

namespace legacy {

class LegacyContext;
class ScriptObject;
class StringRep16;

// The getter and setter of a member; the guards bound re-entry of the getter.
struct ScriptAccessor {
    ScriptAtom getter;
    ScriptAtom setter;
    // Nested getter calls (content of version 7 and later).
    int depth = 0;
    // A getter call is running (older content: no re-entry at all).
    bool busy = false;
};

// One member of a legacy object.
struct ScriptSlot {
    enum Attribute : std::uint16_t {
        kDontEnum = 1,
        kDontDelete = 2,
        kReadOnly = 4,
        kVersion6Only = 0x80,
        kBelowVersion6Only = 0x100,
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
    // Set with kHasAccessor; owned by the context.
    ScriptAccessor* accessor = nullptr;
};

// A watch on one member: the callback and the value handed to it.
struct WatchRecord {
    WatchRecord(ScriptAtom callbackValue, ScriptAtom userDataValue) : callback(callbackValue), userData(userDataValue) {}
    ScriptAtom callback;
    ScriptAtom userData;
    ScriptAtom spareA;
    ScriptAtom spareB;
    std::int32_t reserved = 0;
};

// The rarely used state of an object.
struct AuxiliaryData {
    // The object's index in the reference table of the AMF0 message being written; -1 outside.
    std::int32_t amfReferenceIndex = -1;
    // The name under which the object was registered as a class.
    std::string className;
    // The primitive of a wrapper object (Number, String, Boolean).
    ScriptAtom value;
    // The native record of the class behind the object (a Date's time, an XML node, ...).
    void* nativeData = nullptr;
    // Releases nativeData when the object is reset or dies.
    void (*nativeDataReleaser)(void*) = nullptr;
    bool nativeFunction = false;
    // The implementation and data word of a native function object.
    NativeFunction native = nullptr;
    std::int32_t nativeWord = 0;
    // The linkage name under which this class function is registered.
    std::string registeredName;
    // Watched members by name.
    std::unordered_map<std::uint64_t, WatchRecord> watches;
    std::int32_t cursor = -1;
};

// A first-generation script object: a kind, an ordered property table, a prototype and an
// auxiliary record. Objects belong to the `LegacyContext` that made them.
class ScriptObject {
public:
    enum Kind : std::uint8_t {
        kPlain = 0,
        kButton = 2,
        kButtonAlternate = 3,
        kClip = 4,
        kStringWrapper = 6,
        kArray = 7,
        kDate = 8,
        kXmlDocument = 10,
        kXmlNode = 11,
        kTextFormat = 18,
        kSharedObjectData = 20,
        kLoadVars = 25,
        kNetConnection = 15,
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
        kNumberWrapper = 40,
        kBooleanWrapper = 41,
        kNativeValueHolder = 39,
    };
    static constexpr int kMaxPrototypeDepth = 256;

    explicit ScriptObject(LegacyContext& context) : m_context(context) {}
    ~ScriptObject();
    ScriptObject(const ScriptObject&) = delete;
    ScriptObject& operator=(const ScriptObject&) = delete;

    LegacyContext& context() const { return m_context; }
    int kind() const { return m_kind; }
    void setKind(int kind) { m_kind = static_cast<std::uint8_t>(kind); }
    ScriptObject* proto() const { return m_proto; }
    void setProto(ScriptObject* proto) { m_proto = proto; }
    AuxiliaryData& aux() { return m_aux; }
    const AuxiliaryData& aux() const { return m_aux; }
    bool isFunction() const { return m_aux.nativeFunction || m_aux.native; }
    void makeNativeFunction(NativeFunction native, std::int32_t word)
    {
        m_aux.native = native;
        m_aux.nativeWord = word;
    }

    // The display object of a clip or button object (its back link), or null.
    void* displayObject() const { return m_displayObject; }
    void setDisplayObject(void* object) { m_displayObject = object; }
    // The security domain the object was made in (0: the player's own).
    int domain() const { return m_domain; }
    void setDomain(int domain) { m_domain = domain; }
    // A super object: member lookups go to the object it refers to, `superLevels` prototypes
    // above it (a super link may refer to another super object, whose levels add up).
    ScriptObject* superLink() const { return m_superLink; }
    int superLevels() const { return m_superLevels; }
    void setSuperLink(ScriptObject* referred, int levels)
    {
        m_superLink = referred;
        m_superLevels = levels;
    }
    // Lookups that miss consult this object's "__resolve" member.
    bool resolveEnabled() const { return m_resolveEnabled; }
    void setResolveEnabled(bool enabled) { m_resolveEnabled = enabled; }
    // Empties the object: members, prototype, native data, watches and the list of the
    // auxiliary record (what clearing its movie asks).
    void reset();
    bool isPlainObject() const { return m_kind == kPlain && !isFunction(); }
    bool isFilter() const { return m_kind >= kDropShadowFilter && m_kind <= kDisplacementMapFilter; }
    // Replaces the native record and its releaser, releasing the record held unless it is the same one.
    void setNativeData(void* data, void (*releaser)(void*));

    const std::vector<ScriptSlot>& slots() const { return m_slots; }
    std::vector<ScriptSlot>& slots() { return m_slots; }
    // The own member of that name under the content's case rule, or null.
    ScriptSlot* findSlot(ScriptAtom name);
    // The member's value, searched through the prototypes; undefined when absent.
    ScriptAtom getMember(ScriptAtom name);
    ScriptAtom getMember(const char* name);
    // Stores a member; false for a name that is not a non-empty name value.
    bool setMember(ScriptAtom name, ScriptAtom value, std::uint16_t attributes = 0);
    bool setMemberByName(const char* name, ScriptAtom value, std::uint16_t attributes = 0);
    // A member read through a getter and written through a setter (either may be undefined).
    bool setAccessor(ScriptAtom name, ScriptAtom getter, ScriptAtom setter);
    bool deleteMember(ScriptAtom name);

    // Arrays: the length; element names are decimal indices.
    std::int32_t getLength() const { return m_length; }
    void setLength(std::int32_t length);
    void push(ScriptAtom value);
    // Element index, searched through the prototypes; undefined when absent.
    ScriptAtom getIndexedMember(std::int32_t index);
    // The array index a name stands for (decimal digits only), or -1.
    static std::int64_t indexOfName(ScriptAtom name);

private:
    void rebuildIndex();

    LegacyContext& m_context;
    std::uint8_t m_kind = kPlain;
    ScriptObject* m_proto = nullptr;
    AuxiliaryData m_aux;
    std::vector<ScriptSlot> m_slots;
    // Slot positions by interned name, and by ASCII-folded name for content that ignores case
    // (made on first need).
    std::unordered_map<const StringRep16*, std::size_t> m_exactIndex;
    std::unordered_map<std::u16string, std::size_t> m_foldedIndex;
    bool m_foldedIndexValid = false;
    std::int32_t m_length = 0;
    void* m_displayObject = nullptr;
    int m_domain = 0;
    ScriptObject* m_superLink = nullptr;
    int m_superLevels = 0;
    bool m_resolveEnabled = false;
};

}  // namespace legacy
