#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "legacy/ScriptAtom.h"

namespace legacy {

class LegacyContext;
class StringRep16;

// One member of a legacy object.
struct ScriptSlot {
    enum Attribute : std::uint8_t { kDontEnum = 1, kDontDelete = 2, kReadOnly = 4 };
    // Shared-object member flags.
    enum Flag : std::uint8_t { kChanged = 1, kSent = 2 };

    ScriptAtom name;
    ScriptAtom value;
    std::uint8_t attributes = 0;
    std::uint8_t flags = 0;
};

// The rarely used state of an object.
struct AuxiliaryData {
    // The object's index in the reference table of the AMF0 message being written; -1 outside.
    std::int32_t amfReferenceIndex = -1;
    // The name under which the object was registered as a class.
    std::string className;
    // The native record of the class behind the object (a Date's time, an XML node, ...).
    void* nativeData = nullptr;
    bool nativeFunction = false;
};

// A first-generation script object: a kind, an ordered property table, a prototype and an
// auxiliary record. Objects belong to the `LegacyContext` that made them.
class ScriptObject {
public:
    enum Kind : std::uint8_t {
        kPlain = 0,
        kArray = 7,
        kDate = 8,
        kXmlDocument = 10,
        kXmlNode = 11,
        kTextFormat = 18,
        kSharedObjectData = 20,
        kLoadVars = 25,
        kNativeValueHolder = 39,
    };
    static constexpr int kMaxPrototypeDepth = 256;

    explicit ScriptObject(LegacyContext& context) : m_context(context) {}

    LegacyContext& context() const { return m_context; }
    int kind() const { return m_kind; }
    void setKind(int kind) { m_kind = static_cast<std::uint8_t>(kind); }
    ScriptObject* proto() const { return m_proto; }
    void setProto(ScriptObject* proto) { m_proto = proto; }
    AuxiliaryData& aux() { return m_aux; }
    const AuxiliaryData& aux() const { return m_aux; }
    bool isFunction() const { return m_aux.nativeFunction; }
    bool isPlainObject() const { return m_kind == kPlain && !isFunction(); }

    const std::vector<ScriptSlot>& slots() const { return m_slots; }
    std::vector<ScriptSlot>& slots() { return m_slots; }
    // The own member of that name under the content's case rule, or null.
    ScriptSlot* findSlot(ScriptAtom name);
    // The member's value, searched through the prototypes; undefined when absent.
    ScriptAtom getMember(ScriptAtom name);
    ScriptAtom getMember(const char* name);
    // Stores a member; false for a name that is not a non-empty name value.
    bool setMember(ScriptAtom name, ScriptAtom value, std::uint8_t attributes = 0);
    bool setMemberByName(const char* name, ScriptAtom value, std::uint8_t attributes = 0);
    bool deleteMember(ScriptAtom name);

    // Arrays: the length; element names are decimal indices.
    std::int32_t getLength() const { return m_length; }
    void setLength(std::int32_t length);
    void push(ScriptAtom value);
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
};

}  // namespace legacy
