#pragma once

namespace vm {

// Decides how each method runs (compiled body, native thunk or interpreter);
// the core owns one for its whole life.
class ExecutionManager {
public:
    virtual ~ExecutionManager() = default;
};

} // namespace vm
