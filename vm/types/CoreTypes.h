#pragma once

#include "gc/GCRoot.h"

#include <cstddef>
#include <cstdint>

namespace vm {

class DefinitionLookup;
class PoolObject;
class Traits;
class VMCore;

// Builtin type ids: one byte in every Traits; 26 marks all other types.
enum BuiltinType : uint8_t {
    kBuiltinAny = 0,
    kBuiltinArray = 1,
    kBuiltinBoolean = 2,
    kBuiltinClass = 3,
    kBuiltinDate = 4,
    kBuiltinError = 5,
    kBuiltinFunction = 6,
    kBuiltinInt = 7,
    kBuiltinMath = 8,
    kBuiltinMethodClosure = 9,
    kBuiltinNamespace = 10,
    kBuiltinNull = 11,
    kBuiltinNumber = 12,
    kBuiltinObject = 13,
    kBuiltinQName = 14,
    kBuiltinRegExp = 15,
    kBuiltinString = 16,
    kBuiltinUint = 17,
    kBuiltinVector = 18,
    kBuiltinVectorDouble = 19,
    kBuiltinVectorInt = 20,
    kBuiltinVectorObject = 21,
    kBuiltinVectorUint = 22,
    kBuiltinVoid = 23,
    kBuiltinXMLList = 24,
    kBuiltinXML = 25,
    kBuiltinOther = 26,
};

// The class ("$") types the core records from the builtin block.
enum class BuiltinClassType : int32_t { Object, Class, Math, Number, Int, Uint, Boolean, String, Vector, Count };

// The core's type state that the block parser and the type model share: the
// builtin type table, the definition lookup service, the running method
// total across blocks and the shared empty secondary list. One per core
// (VMCore::types), made and destroyed by it; a root, so that what it holds
// stays alive.
class CoreTypes : public gc::GCRoot {
public:
    explicit CoreTypes(VMCore* core);

    static void* operator new(size_t size);
    static void operator delete(void* memory);

    Traits* builtin(BuiltinType id) const { return builtins_[id]; }
    void setBuiltin(BuiltinType id, Traits* traits) { builtins_[id] = traits; }
    Traits* classType(BuiltinClassType which) const { return classTypes_[int32_t(which)]; }
    void setClassType(BuiltinClassType which, Traits* traits) { classTypes_[int32_t(which)] = traits; }

    VMCore* core() const { return core_; }
    DefinitionLookup* lookup() const { return lookup_; }
    Traits** emptySecondaryList() const { return emptySecondaryList_; }
    PoolObject* builtinPool = nullptr;
    int32_t methodTotal = 0;

private:
    VMCore* core_;
    DefinitionLookup* lookup_;
    Traits** emptySecondaryList_;
    Traits* builtins_[kBuiltinOther] = {};
    Traits* classTypes_[int32_t(BuiltinClassType::Count)] = {};
};

} // namespace vm
