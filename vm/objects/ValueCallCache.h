#pragma once

#include "vm/exec/DirectCall.h"

#include <cstdint>

namespace vm {

// What a site of compiled code that calls a function value (a closure, or a method read off an
// object) learnt from the value it called last: the C++ class of such values, the method they run
// (by its cache key, which no other method ever gets) and how to enter that method's compiled body
// with the site's arguments. A value of the same class running the same method, whatever its scope
// or receiver, is called without its call entry and the generic invoker; any other value is called
// as aotCallValue calls it and teaches the site. Sites keep their caches thread_local:
//
//     static thread_local ValueCallCache cache;
//     Atom result = aotCallValueCached(&frame, &cache, f, 2, argv);
struct ValueCallCache {
    uint64_t methodKey = 0;
    uintptr_t functionWord = 0;
    // Method closures call with the receiver they were made for, other functions with the one
    // the call passes.
    bool savedReceiver = false;
    DirectCall body;
};

class VMObject;

// What aotCallValueCached answers for a function value that is an object, argv[0] the receiver the
// call passes: property call sites that found a function use it too.
Atom callFunctionCached(ValueCallCache* cache, VMObject* function, int32_t argc, Atom* argv);

} // namespace vm
