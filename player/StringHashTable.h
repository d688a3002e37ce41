#pragma once

#include "player/HashTable.h"

namespace player {

// A hash table keyed by C strings. The hash always folds ASCII case, so case-sensitive and
// case-blind tables place a key in the same bucket; only the comparison differs.
class StringHashTable : public HashTable {
public:
    enum Flags : std::uint8_t {
        kCaseSensitive = 1,
        kOwnsKeys = 2,
    };

    StringHashTable(std::int32_t bucketCount, std::uint8_t flags) : HashTable(bucketCount), flags(flags) {}
    ~StringHashTable() override;

    std::uint8_t flags;

protected:
    std::uint64_t hashKey(const void* key) const override;
    bool keysEqual(const void* a, const void* b) const override;
    void releaseEntry(void* key, void* value) override;
};

std::uint32_t hashStringNoCase(const char* text);

}  // namespace player
