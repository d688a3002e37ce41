#include "player/ArrayList.h"

#include <cstring>

#include "player/SystemMemory.h"

namespace player {

ArrayList::ArrayList()
{
    ensureCapacity(16);
}

ArrayList::~ArrayList()
{
    systemFree(m_items);
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
}

void ArrayList::ensureCapacity(std::int32_t minimum)
{
    if (m_capacity >= minimum)
        return;
    std::int64_t grown = (static_cast<std::int64_t>(m_capacity) * 7) >> 2;
    std::int64_t wanted = (minimum > grown ? minimum : grown) + 8;
    std::int64_t newCapacity = wanted & ~std::int64_t{7};
    if (newCapacity > 0x7FFFFFFF || newCapacity * static_cast<std::int64_t>(sizeof(void*)) > 0xFFFFFFFFll)
        abortOutOfMemory();
    auto** items = static_cast<void**>(systemAlloc(static_cast<std::size_t>(newCapacity) * sizeof(void*)));
    if (m_count)
        std::memcpy(items, m_items, static_cast<std::size_t>(m_count) * sizeof(void*));
    systemFree(m_items);
    m_items = items;
    m_capacity = static_cast<std::int32_t>(newCapacity);
}

void* ArrayList::get(std::int32_t index) const
{
    return isValid(index) ? m_items[index] : nullptr;
}

void* ArrayList::set(std::int32_t index, void* item)
{
    if (!isValid(index))
        return nullptr;
    void* previous = m_items[index];
    m_items[index] = item;
    return previous;
}

std::int32_t ArrayList::indexOf(const void* item) const
{
    for (std::int32_t i = 0; i < m_count; ++i) {
        if (m_items[i] == item)
            return i;
    }
    return -1;
}

bool ArrayList::insertAt(std::int32_t index, void* item)
{
    if (index < 0 || index > m_count)
        return false;
    ensureCapacity(m_count + 1);
    std::memmove(m_items + index + 1, m_items + index, static_cast<std::size_t>(m_count - index) * sizeof(void*));
    m_items[index] = item;
    ++m_count;
    return true;
}

std::int32_t ArrayList::add(void* item)
{
    std::int32_t index = m_count;
    return insertAt(index, item) ? index : -1;
}

void* ArrayList::removeAt(std::int32_t index)
{
    if (!isValid(index))
        return nullptr;
    void* item = m_items[index];
    std::memmove(m_items + index, m_items + index + 1, static_cast<std::size_t>(m_count - index - 1) * sizeof(void*));
    --m_count;
    return item;
}

}  // namespace player
