#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace vm {

class ArrayObject;

// The class object of Array: makes arrays for natives, parsers and compiled
// code; calling it does the same as constructing it.
class ArrayClass : public ClassClosure {
public:
    explicit ArrayClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);
    // The instance creation procedure of Array and its dynamic subclasses.
    static VMObject* createInstance(ClassClosure* classObject);

    ArrayObject* newArray(uint32_t capacity = 0);
    ArrayObject* newArrayFromValues(const Atom* values, uint32_t count);

    Atom call(int32_t argc, Atom* argv) override;

    // The function the class put on its prototype as push: call sites that find a function of
    // the same method there push as it does.
    void setPrototypePush(VMObject* function);
    bool isPrototypePush(VMObject* function) const;

    // The class statics of the script layer, in the machine forms of their declarations (ArrayStatics).
    Atom pop(Atom o);
    Atom reverse(Atom o);
    ArrayObject* concat(Atom o, VMObject* args);
    Atom shift(Atom o);
    ArrayObject* slice(Atom o, double start, double end);
    uint32_t unshift(Atom o, VMObject* args);
    Atom splice(Atom o, VMObject* args);
    Atom sort(Atom o, VMObject* args);
    Atom sortOn(Atom o, Atom names, Atom options);
    int32_t indexOf(Atom o, Atom value, int32_t from);
    int32_t lastIndexOf(Atom o, Atom value, int32_t from);
    bool every(Atom o, VMObject* callback, Atom thisObject);
    ArrayObject* filter(Atom o, VMObject* callback, Atom thisObject);
    void forEach(Atom o, VMObject* callback, Atom thisObject);
    ArrayObject* map(Atom o, VMObject* callback, Atom thisObject);
    bool some(Atom o, VMObject* callback, Atom thisObject);

private:
    // The cache key of the prototype push's method (CacheKey.h); 0 before the class set it.
    uint64_t prototypePushKey_ = 0;
};

} // namespace vm
