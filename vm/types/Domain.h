#pragma once

#include "gc/GCFinalizedObject.h"

#include <cstdint>

namespace vm {

class NameTable;
class VMCore;

// A namespace of definitions: the classes and scripts that blocks loaded into
// it define, chained to the domains it was created under. The chain is a
// flat array: this domain, then its base, the base's base and so on.
class Domain : public gc::GCFinalizedObject {
public:
    static Domain* create(VMCore* core, Domain* base);

    NameTable* ownTraits() const { return ownTraits_; }
    NameTable* traitsCache() const { return traitsCache_; }
    NameTable* ownScripts() const { return ownScripts_; }
    NameTable* scriptsCache() const { return scriptsCache_; }
    int32_t levelCount() const { return levelCount_; }
    Domain* level(int32_t i) const { return chain()[i]; }
    Domain* base() const { return levelCount_ > 1 ? chain()[1] : nullptr; }

private:
    explicit Domain(int32_t levelCount) : levelCount_(levelCount) {}
    Domain** chain() const
    {
        return reinterpret_cast<Domain**>(reinterpret_cast<uintptr_t>(this) + sizeof(Domain));
    }

    NameTable* ownTraits_ = nullptr;
    NameTable* traitsCache_ = nullptr;
    NameTable* ownScripts_ = nullptr;
    NameTable* scriptsCache_ = nullptr;
    int32_t levelCount_;
};

} // namespace vm
