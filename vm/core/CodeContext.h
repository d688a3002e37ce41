#pragma once

#include <cstdint>

namespace vm {

class CompatibilityFlags;

// The context the embedder runs content code in: which compatibility
// switches and API version apply to it.
class CodeContext {
public:
    virtual ~CodeContext() = default;
    virtual CompatibilityFlags* compatibility() const = 0;
    virtual int32_t apiVersion() const = 0;
};

} // namespace vm
