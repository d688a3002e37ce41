#include "legacy/QuillScriptStack.h"

#include <algorithm>
#include <cstdlib>

#include "gc/GCRoot.h"

namespace legacy {

// Scanned like native stack memory, so tagged words count as the pointers they carry; only the
// words below the top are read.
class QuillScriptStack::Root final : public gc::GCRoot {
public:
    Root(gc::GC& collector, const QuillScriptStack& stack) : gc::GCRoot(&collector, gc::GCRoot::kStackMemory, nullptr, 0), m_stack(stack) {}

    std::size_t rangeSize() const override { return std::size_t{m_stack.m_top} * sizeof(ScriptAtom); }

private:
    const QuillScriptStack& m_stack;
};

QuillScriptStack::QuillScriptStack(gc::GC& collector) : m_root(std::make_unique<Root>(collector, *this)) {}

QuillScriptStack::~QuillScriptStack() = default;

void QuillScriptStack::reserve(std::uint32_t n)
{
    const std::uint64_t needed = std::uint64_t{m_top} + n;
    if (needed <= m_capacity)
        return;
    std::uint64_t capacity = std::uint64_t{m_capacity} * 2;
    if (capacity < needed)
        capacity = std::max<std::uint64_t>(needed, kMinimumGrowth);
    // A stack this deep is beyond what the player can hold.
    if (capacity > kMaxCapacity)
        std::abort();
    auto items = std::make_unique<ScriptAtom[]>(capacity);
    std::copy(m_items.get(), m_items.get() + m_top, items.get());
    // The root moves to the new words before the old ones go.
    m_root->setRange(items.get(), capacity * sizeof(ScriptAtom));
    m_items = std::move(items);
    m_capacity = static_cast<std::uint32_t>(capacity);
}

ScriptAtom QuillScriptStack::pop()
{
    if (m_top == 0)
        return ScriptAtom::undefined();
    ScriptAtom value = m_items[--m_top];
    m_items[m_top] = ScriptAtom::undefined();
    return value;
}

void QuillScriptStack::truncate(std::uint32_t count)
{
    while (m_top > count)
        m_items[--m_top] = ScriptAtom::undefined();
}

}  // namespace legacy
