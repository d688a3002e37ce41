#pragma once

#include "gc/GCFinalizedObject.h"

#include <cstdint>

namespace vm {

class AtomHashtableObject;
class ByteArrayObject;
class Domain;
class MethodInfo;
class ScriptInitEnv;
class Toplevel;
class VMCore;

// The runtime side of a domain in one player: its Toplevel and the domain
// memory that compiled code reads and writes, chained like the domains.
class DomainEnv : public gc::GCFinalizedObject {
public:
    static constexpr uint32_t kMinimumMemory = 1024;

    static DomainEnv* create(VMCore* core, Domain* domain, DomainEnv* parent);
    ~DomainEnv() override;

    Domain* domain() const { return domain_; }
    Toplevel* toplevel() const { return toplevel_; }
    void setToplevel(Toplevel* toplevel);
    // The own toplevel, else the nearest parent's.
    Toplevel* findToplevel() const;
    int32_t levelCount() const { return levelCount_; }
    DomainEnv* level(int32_t i) const { return chain()[i]; }
    // The script environments of this environment's domain, keyed by script: filled when a
    // block is prepared and, as a cache, by lookups that find a script of a base level.
    ScriptInitEnv* scriptEnv(MethodInfo* script) const;
    void setScriptEnv(MethodInfo* script, ScriptInitEnv* env);
    uint8_t* memoryBase() const { return memoryBase_; }
    uint32_t memorySize() const { return memorySize_; }
    // A length below the minimum selects the built-in buffer; longer ones are capped at 2^31 - 1.
    void setMemory(uint8_t* base, uint64_t length);
    // The script array the memory comes from, kept alive while it is the memory; null while the
    // built-in buffer serves.
    ByteArrayObject* memoryObject() const { return memoryObject_; }
    void setMemoryObject(ByteArrayObject* array);

private:
    explicit DomainEnv(int32_t levelCount) : levelCount_(levelCount) {}
    DomainEnv** chain() const
    {
        return reinterpret_cast<DomainEnv**>(reinterpret_cast<uintptr_t>(this) + sizeof(DomainEnv));
    }

    Domain* domain_ = nullptr;
    Toplevel* toplevel_ = nullptr;
    AtomHashtableObject* scriptEnvs_ = nullptr;
    ByteArrayObject* memoryObject_ = nullptr;
    uint8_t* builtinMemory_ = nullptr;
    uint8_t* memoryBase_ = nullptr;
    uint32_t memorySize_ = 0;
    int32_t levelCount_;
};

} // namespace vm
