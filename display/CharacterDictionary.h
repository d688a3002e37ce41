#pragma once

#include <cstdint>

namespace display {

class SCharacter;
class ScriptPlayer;

// A movie's characters by 16-bit id: 128 buckets, new records pushed at the head.
class CharacterDictionary {
public:
    static constexpr int bucketCount = 128;

    explicit CharacterDictionary(ScriptPlayer* movie) : movie_(movie) {}
    ~CharacterDictionary();
    CharacterDictionary(const CharacterDictionary&) = delete;
    CharacterDictionary& operator=(const CharacterDictionary&) = delete;

    // Follows import aliases to their target; none when absent or the alias has no target.
    SCharacter* find(uint16_t id) const;
    // The record itself, aliases not followed.
    SCharacter* findRecord(uint16_t id) const;
    // None when the id is taken (the first definition wins).
    SCharacter* define(uint16_t id, int32_t kind);
    // Without `destroy` the records are retired: they keep living for placed objects.
    void free(uint16_t id, bool destroy);
    void clear();
    SCharacter* bucket(int index) const { return buckets_[index]; }
    SCharacter* retired() const { return retired_; }

private:
    ScriptPlayer* movie_;
    SCharacter* buckets_[bucketCount] = {};
    SCharacter* retired_ = nullptr;
};

} // namespace display
