#pragma once

#include "vm/core/Atom.h"

namespace vm {
class String;
class VMObject;
}

namespace api {

// The natives of QVM1Movie. Calls between a first-generation movie and script code are not
// available in this runtime: the bridge reports so and its calls do nothing.
class QVM1MovieNatives {
public:
    static bool interopAvailable(vm::VMObject*) { return false; }
    static void callAS2(vm::VMObject*, vm::String*, vm::Atom) {}
    static void setCallQS3(vm::VMObject*, vm::VMObject*) {}
};

} // namespace api
