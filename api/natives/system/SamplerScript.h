#pragma once

#include "vm/core/Atom.h"

namespace vm {
class String;
class VMObject;
}

namespace api {

// The natives of skellan.sampler: thin checks over the core's sampler. Without a sampler, or for
// code that is not trusted, each answers its fixed value instead of failing.
class SamplerScript {
public:
    // -1 without a sampler.
    static double getSampleCount(vm::VMObject* global);
    // 0 without a sampler; 8 for a boxed Number, 4 for other values that are not objects,
    // strings or namespaces, else the value's own size.
    static double getSize(vm::VMObject* global, vm::Atom value);
    // What a value measures: 8 for a boxed Number, a String's, Namespace's or object's own size,
    // 4 for any other value.
    static double sizeOf(vm::Atom value);
    static void startSampling(vm::VMObject* global);
    static void stopSampling(vm::VMObject* global);
    static void clearSamples(vm::VMObject* global);
    static void pauseSampling(vm::VMObject* global);
    static void sampleInternalAllocs(vm::VMObject* global, bool on);
    // False without a sampler; ArgumentError 1508 for a value that is no object or a null name.
    static bool isGetterSetter(vm::VMObject* global, vm::Atom object, vm::VMObject* qname);
    // The master of a dependent String, else null.
    static vm::String* getMasterString(vm::VMObject* global, vm::String* value);
    // A for-each over the samples recorded so far, built from the class factory's classes;
    // undefined without samples or for untrusted code.
    static vm::Atom _getSamples(vm::VMObject* global, vm::VMObject* classFactory);
    // A for-each over the names of o's traits (of its instances' when o is a class and
    // instanceNames is set) as QNames, base types' last; undefined for a value that is no object.
    static vm::Atom getMemberNames(vm::VMObject* global, vm::Atom object, bool instanceNames);
    // How often the method, getter (type 1) or setter (type 2) named qname of object ran while a
    // debugger counted; a class with a null name counts its constructor. -1 when not found.
    static double _getInvocationCount(vm::VMObject* global, vm::Atom object, vm::VMObject* qname, uint32_t type);
    // The function's scope chain, innermost first; null without one.
    static vm::VMObject* getLexicalScopes(vm::VMObject* global, vm::VMObject* function);
    // The receiver a method closure was made with, else undefined.
    static vm::Atom getSavedThis(vm::VMObject* global, vm::VMObject* function);
    // The sampler calls nothing back: the callback is not kept.
    static void _setSamplerCallback(vm::VMObject*, vm::VMObject*) {}
};

} // namespace api
