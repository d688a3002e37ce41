#pragma once

#include "player/PlatformCriticalSection.h"

#include <cstdint>

namespace player {

class CorePlayer;

// The live players of the process. Changes take the list lock; iteration does not, and while one
// runs, removals leave holes that the next change after it compacts.
class ProcessPlayerList
{
public:
    static constexpr int32_t kGrowth = 4;

    ProcessPlayerList() = default;
    ~ProcessPlayerList();
    ProcessPlayerList(const ProcessPlayerList&) = delete;
    ProcessPlayerList& operator=(const ProcessPlayerList&) = delete;

    void addPlayer(CorePlayer* player);
    void removePlayer(CorePlayer* player);
    bool containsPlayer(CorePlayer* player);

    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }
    bool sparse() const { return sparse_; }
    CorePlayer* at(int32_t slot) const { return slot < capacity_ ? players_[slot] : nullptr; }

    // Walks the players without the lock; compaction waits until every walk ended.
    class Iterator
    {
    public:
        explicit Iterator(ProcessPlayerList& list);
        ~Iterator();
        Iterator(const Iterator&) = delete;
        Iterator& operator=(const Iterator&) = delete;
        CorePlayer* next();

    private:
        ProcessPlayerList& list_;
        int32_t position_ = 0;
        bool done_ = false;
    };

private:
    // Called with the lock held.
    void compactIfAllowed();

    PlatformCriticalSection lock_;
    CorePlayer** players_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    int32_t firstFree_ = 0;
    bool sparse_ = false;
    int32_t iterationDepth_ = 0;
};

} // namespace player
