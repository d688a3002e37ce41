#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "legacy/ScriptAtom.h"

namespace gc {
class GC;
}

namespace legacy {

// The legacy action stack that carries arguments and results between calls and natives. Words
// above the top hold undefined; popping an empty stack gives undefined. The words below the top are
// a root range of the collector the values live in: what they point to lives while it is on the
// stack, and no reap frees an uncounted object that only the stack holds.
class QuillScriptStack {
public:
    static constexpr std::uint32_t kMinimumGrowth = 128;
    static constexpr std::uint32_t kMaxCapacity = 536870911;

    // The collector must outlive the stack.
    explicit QuillScriptStack(gc::GC& collector);
    ~QuillScriptStack();
    QuillScriptStack(const QuillScriptStack&) = delete;
    QuillScriptStack& operator=(const QuillScriptStack&) = delete;

    std::uint32_t size() const { return m_top; }
    bool empty() const { return m_top == 0; }
    std::uint32_t capacity() const { return m_capacity; }
    // Room for n more words: the capacity doubles, or becomes what is needed, at least 128.
    void reserve(std::uint32_t n);
    void push(ScriptAtom value)
    {
        reserve(1);
        m_items[m_top++] = value;
    }
    ScriptAtom pop();
    // Drops words down to `count` (no effect above the top).
    void truncate(std::uint32_t count);

private:
    class Root;

    std::unique_ptr<ScriptAtom[]> m_items;
    std::uint32_t m_top = 0;
    std::uint32_t m_capacity = 0;
    std::unique_ptr<Root> m_root;
};

}  // namespace legacy
