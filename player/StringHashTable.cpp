#include "player/StringHashTable.h"

#include "player/CStringFunctions.h"
#include "player/SystemMemory.h"

namespace player {

StringHashTable::~StringHashTable()
{
    removeAll();
}

std::uint64_t StringHashTable::hashKey(const void* key) const
{
    return hashStringNoCase(static_cast<const char*>(key));
}

bool StringHashTable::keysEqual(const void* a, const void* b) const
{
    return equalsWithCase(static_cast<const char*>(a), static_cast<const char*>(b), flags & kCaseSensitive);
}

void StringHashTable::releaseEntry(void* key, void*)
{
    if ((flags & kOwnsKeys) && key)
        systemFree(key);
}

std::uint32_t hashStringNoCase(const char* text)
{
    std::uint32_t hash = 0;
    if (!text)
        return hash;
    for (; *text; ++text)
        hash = foldToUpper(static_cast<unsigned char>(*text)) ^ ((hash << 4) | (hash >> 28));
    return hash;
}

}  // namespace player
