#pragma once

#include <cstdint>

namespace player {

// A growable array of raw pointers that the player manages by hand. It owns neither the
// pointed-to objects nor is it traced by the collector.
class ArrayList {
public:
    ArrayList();
    ArrayList(const ArrayList&) = delete;
    ArrayList& operator=(const ArrayList&) = delete;
    ~ArrayList();

    void ensureCapacity(std::int32_t minimum);
    void* get(std::int32_t index) const;
    void* set(std::int32_t index, void* item);
    std::int32_t indexOf(const void* item) const;
    std::int32_t add(void* item);
    bool insertAt(std::int32_t index, void* item);
    void* removeAt(std::int32_t index);

    std::int32_t count() const { return m_count; }
    std::int32_t capacity() const { return m_capacity; }

private:
    bool isValid(std::int32_t index) const { return index >= 0 && index < m_count; }

    std::int32_t m_count = 0;
    std::int32_t m_capacity = 0;
    void** m_items = nullptr;
};

}  // namespace player
