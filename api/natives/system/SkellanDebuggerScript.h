#pragma once

namespace vm {
class VMObject;
}

namespace api {

// The native of skellan.debugger.
class SkellanDebuggerScript {
public:
    // A stop for the remote debugger, which takes no requests yet: without one nothing happens.
    static void enterDebugger(vm::VMObject* global);
};

} // namespace api
