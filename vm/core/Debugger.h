#pragma once

namespace vm {

class Exception;

// What the core asks of an attached script debugger.
class Debugger {
public:
    virtual ~Debugger() = default;
    // Answers whether the debugger took the exception.
    virtual bool filterException(Exception* exception, bool willBeCaught) = 0;
};

} // namespace vm
