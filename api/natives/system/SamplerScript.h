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
};

} // namespace api
