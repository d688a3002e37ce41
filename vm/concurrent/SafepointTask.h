#pragma once

namespace vm {

// Work that must see every other isolate stopped.
class SafepointTask {
public:
    virtual void run() = 0;

protected:
    ~SafepointTask() = default;
};

} // namespace vm
