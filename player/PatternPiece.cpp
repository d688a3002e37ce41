#include "player/PatternPiece.h"

#include <pcre.h>

#include <cstring>

namespace player {

PatternPiece::~PatternPiece()
{
    clear();
}

void PatternPiece::clear()
{
    if (m_data)
        pcre_free(m_data);
    m_data = nullptr;
    m_length = 0;
}

bool PatternPiece::assign(const char* bytes, std::int32_t length)
{
    clear();
    if (length <= 0)
        return true;
    auto* data = static_cast<char*>(pcre_malloc(static_cast<std::size_t>(length) + 1));
    if (!data)
        return false;
    std::memcpy(data, bytes, static_cast<std::size_t>(length));
    data[length] = '\0';
    adopt(data, length);
    return true;
}

void PatternPiece::adopt(char* data, std::int32_t length)
{
    clear();
    m_data = data;
    m_length = length;
}

}  // namespace player
