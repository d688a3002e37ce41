#pragma once

#include "gc/GCFinalizedObject.h"

#include <cstddef>

namespace vm {

// The embedder's console: a collected writer whose fourth and fifth
// virtual operations take NUL-terminated text and text with a length.
class ConsoleSink : public gc::GCFinalizedObject {
public:
    virtual void writeText(const char* text) = 0;
    virtual void writeText(const char* text, size_t length) = 0;
};

} // namespace vm
