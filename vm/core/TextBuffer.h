#pragma once

#include "vm/core/OutputStream.h"

#include <cstddef>
#include <cstdint>

namespace gc {
class GC;
}

namespace vm {

// A growable, NUL-terminated byte buffer in collected memory; the sink of
// writers whose text becomes a String. The storage doubles as it grows.
class TextBuffer : public OutputStream {
public:
    explicit TextBuffer(gc::GC* collector);
    ~TextBuffer() override;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    using OutputStream::write;
    void write(const char* text, size_t length) override;
    void ensureRoom(size_t extra);

    const char* data() const { return storage ? storage : ""; }
    int32_t length() const { return used; }

private:
    gc::GC* collector;
    char* storage = nullptr;
    int32_t used = 0;
};

} // namespace vm
