#pragma once

#include <cstdint>

namespace player {

class PatternPiece;

// The pieces a split produces, in subject order; the list owns them.
class PatternPieceList {
public:
    explicit PatternPieceList(std::int32_t initialCapacity = 0);
    PatternPieceList(const PatternPieceList&) = delete;
    PatternPieceList& operator=(const PatternPieceList&) = delete;
    virtual ~PatternPieceList();

    std::int32_t count() const { return m_count; }
    std::int32_t capacity() const { return m_capacity; }
    PatternPiece* at(std::int32_t index) const { return index >= 0 && index < m_count ? m_items[index] : nullptr; }
    // Appends a copy of the bytes as a new piece; false when memory runs out.
    bool append(const char* bytes, std::int32_t length);
    void clear();

private:
    std::int32_t m_count = 0;
    std::int32_t m_capacity = 0;
    PatternPiece** m_items = nullptr;
};

}  // namespace player
