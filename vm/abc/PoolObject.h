#pragma once

#include "vm/abc/Multiname.h"
#include "vm/core/Atom.h"
#include "vm/core/DataList.h"
#include "vm/core/GCList.h"
#include "vm/core/RCList.h"

#include "gc/GCFinalizedObject.h"

#include <cstdint>

namespace vm {

class Domain;
class MethodInfo;
class NameTable;
class Namespace;
class NamespaceSet;
class String;
class Traits;
class VMCore;
struct CompiledBlockDescriptor;

// One parsed block in memory: its constant pools, method, class and script
// tables, its definition name tables, and its links to the block's bytes and
// compiled-block descriptor. Strings are made on first use and multinames
// decoded from their stored offsets whenever needed.
class PoolObject : public gc::GCFinalizedObject {
public:
    static PoolObject* create(VMCore* core, const uint8_t* blockStart, uint32_t blockLength, int32_t apiVersion);
    ~PoolObject() override;

    VMCore* core() const { return core_; }
    Domain* domain() const { return domain_; }
    void setDomain(Domain* domain);
    int32_t apiVersion() const { return apiVersion_; }
    int32_t version() const { return version_; }
    const uint8_t* blockStart() const { return blockStart_; }
    const uint8_t* blockEnd() const { return blockStart_ + blockLength_; }
    // The first byte after the version word; multiname offsets count from it.
    const uint8_t* dataBase() const { return blockStart_ + 4; }

    // --- constants (indexes are checked by the parser) ---
    int32_t intAt(uint32_t i) const { return ints.get(i); }
    uint32_t uintAt(uint32_t i) const { return uints.get(i); }
    double doubleAt(uint32_t i) const { return doubles.get(i); }
    // Inline while the string is made: each debugged call names its file by one.
    String* stringAt(uint32_t i)
    {
        const uintptr_t word = stringTable_[i];
        return inStringArea(word) ? makeString(i) : reinterpret_cast<String*>(word);
    }
    Namespace* namespaceAt(uint32_t i) const { return namespaces.get(i); }
    NamespaceSet* namespaceSetAt(uint32_t i) const { return namespaceSets.get(i); }
    uint32_t intCount() const { return ints.length(); }
    uint32_t uintCount() const { return uints.length(); }
    uint32_t doubleCount() const { return doubles.length(); }
    uint32_t stringCount() const { return stringCount_; }
    uint32_t namespaceCount() const { return namespaces.length(); }
    uint32_t namespaceSetCount() const { return namespaceSets.length(); }
    uint32_t multinameCount() const { return multinameOffsets.length(); }
    uint32_t metadataCount() const { return metadataOffsets.length(); }
    const uint8_t* metadataPosition(uint32_t i) const { return dataBase() + metadataOffsets.get(i); }

    void createStringTable(uint32_t count, const uint8_t* areaStart);
    void setStringPosition(uint32_t i, const uint8_t* lengthField);
    void setStringAreaEnd(const uint8_t* end) { stringAreaEnd_ = end; }
    void clearStringTable();
    // Gives every made string whose characters lie in the block's bytes its own copy, before
    // the pool (and with it the right to read those bytes) goes. A pool a presweep keeps alive
    // after all copies the strings it makes from then on.
    void detachStrings();

    // --- names and types ---
    void decodeMultiname(const uint8_t* kindByte, Multiname& out);
    void decodeMultinameAt(uint32_t index, Multiname& out) { decodeMultiname(dataBase() + multinameOffsets.get(index), out); }
    // Decodes every multiname once into a table kept for the pool's life.
    void decodeAllMultinames();
    // The decoded multiname i, or null before decodeAllMultinames.
    const Multiname* decodedMultiname(uint32_t i) const { return decoded_ ? &decoded_[i] : nullptr; }
    // Index checks and shape checks of a name fit to define; raise only when asked.
    bool decodeCheckedName(uint32_t index, Multiname& out, bool raise);
    // Null for index 0 (the any type).
    Traits* resolveTypeName(uint32_t index, bool raise, bool allowVoid);
    Traits* vectorTypeFor(Traits* base, Traits* parameter);
    Atom slotDefaultValue(uint32_t index, uint32_t kind, bool raise, Traits* slotType);
    static bool valueFitsType(uint8_t builtinType, Atom value);
    bool metadataListHasName(const uint8_t* list, String* name);
    // The negated multiname index of the binding trait, a string index, or 0.
    String* methodNameText(int32_t methodId);

    // --- tables by id ---
    MethodInfo* methodAt(uint32_t i) const { return methods.get(i); }
    Traits* classAt(uint32_t i) const { return classes.get(i); }
    Traits* scriptAt(uint32_t i) const { return scripts.get(i); }
    uint32_t methodCount() const { return methods.length(); }
    uint32_t classCount() const { return classes.length(); }
    uint32_t scriptCount() const { return scripts.length(); }
    Traits* findClassTraitsByName(String* name) const;

    NameTable* ownTraits() const { return ownTraits_; }
    NameTable* traitsCache() const { return traitsCache_; }
    NameTable* ownScripts() const { return ownScripts_; }
    NameTable* scriptsCache() const { return scriptsCache_; }

    CompiledBlockDescriptor* descriptor = nullptr;
    int32_t firstGlobalMethodNumber = -1;
    uint32_t verbose = 0;
    bool isNative = false;

    DataList<int32_t> ints;
    DataList<uint32_t> uints;
    DataList<double> doubles;
    RCList<Namespace> namespaces;
    GCList<NamespaceSet> namespaceSets;
    DataList<uint32_t> multinameOffsets;
    DataList<uint32_t> metadataOffsets;
    GCList<MethodInfo> methods;
    GCList<Traits> classes;
    GCList<Traits> scripts;
    DataList<int32_t> methodNameRefs;

private:
    PoolObject(VMCore* core, const uint8_t* blockStart, uint32_t blockLength, int32_t apiVersion);
    bool inStringArea(uintptr_t word) const
    {
        return word >= reinterpret_cast<uintptr_t>(stringAreaStart_) && word < reinterpret_cast<uintptr_t>(stringAreaEnd_);
    }
    // String i, read from the block's string area on first use.
    String* makeString(uint32_t i);

    VMCore* core_;
    Domain* domain_ = nullptr;
    const uint8_t* blockStart_;
    uint32_t blockLength_;
    int32_t version_;
    int32_t apiVersion_;
    NameTable* ownTraits_;
    NameTable* traitsCache_;
    NameTable* ownScripts_;
    NameTable* scriptsCache_;
    // One word per string index: the address of a length field inside the
    // string area (not made yet) or a String.
    uintptr_t* stringTable_ = nullptr;
    Multiname* decoded_ = nullptr;
    uint32_t stringCount_ = 0;
    const uint8_t* stringAreaStart_ = nullptr;
    const uint8_t* stringAreaEnd_ = nullptr;
    bool ownStrings_ = false;
};

} // namespace vm
