#pragma once

#include <cstddef>

namespace vm {

// Where a TextWriter without a sink writes.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual void write(const char* text);
    virtual void write(const char* text, size_t length) = 0;
};

} // namespace vm
