#pragma once

#include "vm/abc/BoundedCache.h"
#include "vm/core/Atom.h"

#include <cstdint>

namespace vm {

class Traits;

// The resolved signature of a method: parameter and return types, the
// defaults of its optional parameters and its body's frame sizes.
class MethodSignature : public CacheItem {
public:
    static MethodSignature* create(gc::GC* collector, int32_t paramCount, int32_t defaultCount);
    ~MethodSignature() override;

    Traits* returnType = nullptr;
    const uint8_t* codePosition = nullptr;
    int32_t paramCount = 0;
    int32_t optionalCount = 0;
    int32_t argumentAreaSize = 0;
    int32_t maxStack = 0;
    int32_t localCount = 0;
    int32_t scopeDepth = 0;
    int32_t frameSize = 0;
    bool native = false;
    bool acceptsExtraArguments = false;

    // Entry 0 is the receiver type; then one per parameter.
    Traits* paramType(int32_t i) const { return types()[i]; }
    void setParamType(int32_t i, Traits* type);
    // The default of parameter (paramCount - optionalCount + 1 + j).
    Atom defaultValue(int32_t j) const { return defaults()[j]; }
    void setDefaultValue(int32_t j, Atom value);

private:
    MethodSignature(int32_t paramCount, int32_t defaultCount) : paramCount(paramCount), defaultCapacity_(defaultCount) {}
    Traits** types() const
    {
        return reinterpret_cast<Traits**>(reinterpret_cast<uintptr_t>(this) + sizeof(MethodSignature));
    }
    Atom* defaults() const { return reinterpret_cast<Atom*>(types() + paramCount + 1); }

    int32_t defaultCapacity_;
};

} // namespace vm
