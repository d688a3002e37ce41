#pragma once

#include "vm/core/GCList.h"

#include <cstdint>

namespace vm {

class BlockNatives;
class CoreTypes;
class Domain;
class MethodInfo;
class Namespace;
class NamespaceSet;
class PoolObject;
class String;
class TextWriter;
class Toplevel;
class Traits;
class VMCore;
struct CompiledBlockDescriptor;
struct Multiname;

// Turns one block into a PoolObject: checks the version, resolves a
// compiled-block stub to the shipped block it names, reads every section,
// checks every index and count, creates the methods and types of the block,
// binds each method to its native handler or compiled body and registers the
// block's definitions. Strict and all-or-nothing: the first fault raises a
// VerifyError and abandons the block. The block's bytes must outlive the pool.
class AbcParser {
public:
    static constexpr int32_t kVersion4616 = 0x002E0010;
    static constexpr int32_t kVersion4712 = 0x002F000C;
    static constexpr uint32_t kStubLength = 24;

    // The single entry point. Without natives the block must be a stub.
    static PoolObject* decode(VMCore* core, const uint8_t* bytes, uint32_t length, Toplevel* toplevel, Domain* domain,
                              BlockNatives* natives, int32_t apiVersion);
    // 0, 1042 or 1107.
    static int32_t checkVersion(const uint8_t* bytes, uint32_t length, int32_t& version);
    // The descriptors that stubs may name, ended by a null; set once by the embedder.
    static void setDigestTable(CompiledBlockDescriptor* const* table);

private:
    AbcParser(VMCore* core, const uint8_t* bytes, uint32_t length, Toplevel* toplevel, Domain* domain,
              BlockNatives* natives);

    PoolObject* run(int32_t apiVersion);
    void readConstantPool(int32_t apiVersion);
    void readMethods();
    void readMetadata();
    void readInstances();
    void readClasses();
    void readScripts();
    void readBodies();
    Traits* readTraitList(uint16_t instanceSize, uint16_t slotOffset, Traits* base, Namespace* ns, String* name,
                          MethodInfo* script, const uint8_t* traitsPosition, uint8_t kind, Namespace* protectedNs,
                          bool isFinal);
    void registerScriptName(NamespaceSet* set, String* name, MethodInfo* script);
    void registerScriptClassName(NamespaceSet* set, String* name, Traits* traits);
    void applyExecPolicy(const uint8_t* entry, MethodInfo* method);
    void setUpBuiltinInstanceTypes();
    void setUpBuiltinClassTypes();

    // --- reads; all raise 1107 ---
    uint32_t readIndex();
    int32_t readS32();
    uint32_t readU32();
    bool decodeU32(uint32_t& value);
    uint8_t readU8();
    double readDouble64();
    void checkCount(uint32_t count);

    // --- resolvers ---
    String* stringAtIndex(uint32_t i);
    String* optionalStringAtIndex(uint32_t i);
    Namespace* namespaceAtIndex(uint32_t i);
    MethodInfo* methodAtIndex(uint32_t i);
    void readTypeName(Multiname& out, uint32_t* indexOut = nullptr);
    uint32_t readDefinitionName(Multiname& out);
    Traits* resolveTraits(uint32_t index);
    void definitionNamespaces(const Multiname& name, Namespace*& ns, NamespaceSet*& set);

    [[noreturn]] void fail(int32_t errorId, String* a1 = nullptr, String* a2 = nullptr);
    [[noreturn]] void failIndex(uint32_t index, uint32_t range);
    String* text(uint32_t value);
    String* nameText(const Multiname& name);
    bool verbose() const { return verbose_; }
    TextWriter& console();
    void writeTraitLine(const char* kindName, const Multiname& name);

    VMCore* core;
    CoreTypes* types;
    Toplevel* toplevel;
    Domain* domain;
    PoolObject* pool = nullptr;
    BlockNatives* natives;
    const uint8_t* start;
    const uint8_t* end;
    const uint8_t* pos;
    int32_t version;
    bool verbose_;
    bool builtinBlock = false;
    GCList<Traits> instances;
    GCList<String> metadataNames;
    String* lastPolicyText = nullptr;
    uint32_t lastPolicyValue = 0;
};

} // namespace vm
