#pragma once

#include "vm/core/Atom.h"

#include <cstdint>
#include <functional>

namespace vm {
class AtomList;
class Toplevel;
class VMObject;
}

namespace api {

// Values crossing between the toplevels of two sandboxes: copies through AMF3 that the
// destination owns, functions wrapped as bridged functions, errors raised again as the destination's own.
class SandboxBridge {
public:
    // Values of source copied into destination and appended to out, which keeps them alive:
    // functions wrapped (receiver null), errors and regular expressions made anew with the
    // enumerable properties of their copies.
    static void copyValues(const vm::AtomList& values, vm::Toplevel* source, vm::Toplevel* destination,
                           vm::AtomList& out);
    static vm::Atom copyValue(vm::Atom value, vm::Toplevel* source, vm::Toplevel* destination);
    // A function of destination that calls the function across the bridge, made by Security's
    // compiled createSandboxBridgeProxyFunction; null for a value that is no function or when
    // making it fails.
    static vm::Atom wrapFunction(vm::Atom function, vm::Atom receiver, vm::Toplevel* source, vm::Toplevel* destination);
    // Runs work for source; an error it raises is raised again, copied, in destination.
    static void runFor(vm::Toplevel* source, vm::Toplevel* destination, const std::function<void()>& work);

    // The Security natives behind bridged functions: the caller's arguments copied into the
    // toplevel of the object given, and a result copied back into the caller's.
    static vm::Atom duplicateSandboxBridgeInputArguments(vm::Atom toplevelObject, vm::Atom arguments,
                                                         vm::Toplevel* caller);
    static vm::Atom duplicateSandboxBridgeOutputArgument(vm::Atom toplevelObject, vm::Atom value, vm::Toplevel* caller);
};

} // namespace api
