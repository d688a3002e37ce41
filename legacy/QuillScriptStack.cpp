#include "legacy/QuillScriptStack.h"

#include <algorithm>
#include <cstdlib>

namespace legacy {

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
