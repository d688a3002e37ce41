#include "player/PatternPieceList.h"

#include <cstring>

#include "player/PatternPiece.h"
#include "player/SystemMemory.h"

namespace player {

namespace {
constexpr std::int32_t kGrowthStep = 10;
}

PatternPieceList::PatternPieceList(std::int32_t initialCapacity)
{
    if (initialCapacity > 0) {
        m_items = static_cast<PatternPiece**>(systemAlloc(static_cast<std::size_t>(initialCapacity) * sizeof(PatternPiece*)));
        m_capacity = initialCapacity;
    }
}

PatternPieceList::~PatternPieceList()
{
    clear();
    systemFree(m_items);
}

void PatternPieceList::clear()
{
    for (std::int32_t i = 0; i < m_count; ++i)
        delete m_items[i];
    m_count = 0;
}

bool PatternPieceList::append(const char* bytes, std::int32_t length)
{
    if (m_count == m_capacity) {
        std::int64_t newCapacity = static_cast<std::int64_t>(m_capacity) + kGrowthStep;
        if (newCapacity * static_cast<std::int64_t>(sizeof(PatternPiece*)) > 0xFFFFFFFFll)
            abortObjectTooLarge();
        auto** items = static_cast<PatternPiece**>(systemAlloc(static_cast<std::size_t>(newCapacity) * sizeof(PatternPiece*)));
        if (m_count)
            std::memcpy(items, m_items, static_cast<std::size_t>(m_count) * sizeof(PatternPiece*));
        systemFree(m_items);
        m_items = items;
        m_capacity = static_cast<std::int32_t>(newCapacity);
    }
    auto* piece = new PatternPiece;
    if (!piece->assign(bytes, length)) {
        delete piece;
        return false;
    }
    m_items[m_count++] = piece;
    return true;
}

}  // namespace player
