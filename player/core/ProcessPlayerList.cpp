#include "player/core/ProcessPlayerList.h"

#include "player/ScopedLock.h"

#include <cstring>

namespace player {

ProcessPlayerList::~ProcessPlayerList()
{
    delete[] players_;
}

void ProcessPlayerList::compactIfAllowed()
{
    if (!sparse_ || iterationDepth_ > 0)
        return;
    int32_t to = 0;
    for (int32_t from = 0; from < capacity_; ++from) {
        if (players_[from])
            players_[to++] = players_[from];
    }
    for (int32_t i = to; i < capacity_; ++i)
        players_[i] = nullptr;
    firstFree_ = to;
    sparse_ = false;
}

void ProcessPlayerList::addPlayer(CorePlayer* player)
{
    ScopedLock hold(lock_);
    compactIfAllowed();
    if (count_ == capacity_) {
        auto* grown = new CorePlayer*[size_t(capacity_ + kGrowth)]();
        if (capacity_)
            std::memcpy(grown, players_, sizeof(CorePlayer*) * size_t(capacity_));
        delete[] players_;
        players_ = grown;
        capacity_ += kGrowth;
    }
    int32_t slot = count_;
    if (sparse_) {
        slot = firstFree_;
        while (players_[slot])
            ++slot;
        firstFree_ = slot + 1;
        while (firstFree_ < capacity_ && players_[firstFree_])
            ++firstFree_;
    } else {
        // Without holes the end is the first free slot.
        while (players_[slot])
            ++slot;
        firstFree_ = slot + 1;
    }
    players_[slot] = player;
    ++count_;
}

void ProcessPlayerList::removePlayer(CorePlayer* player)
{
    ScopedLock hold(lock_);
    compactIfAllowed();
    int32_t slot = 0;
    while (slot < capacity_ && players_[slot] != player)
        ++slot;
    if (slot == capacity_)
        return;
    players_[slot] = nullptr;
    --count_;
    if (slot < firstFree_)
        firstFree_ = slot;
    bool last = true;
    for (int32_t i = slot + 1; i < capacity_; ++i)
        last = last && !players_[i];
    if (!last)
        sparse_ = true;
}

bool ProcessPlayerList::containsPlayer(CorePlayer* player)
{
    ScopedLock hold(lock_);
    for (int32_t i = 0; i < capacity_; ++i)
        if (players_[i] == player)
            return true;
    return false;
}

ProcessPlayerList::Iterator::Iterator(ProcessPlayerList& list) : list_(list)
{
    ++list_.iterationDepth_;
}

ProcessPlayerList::Iterator::~Iterator()
{
    --list_.iterationDepth_;
}

CorePlayer* ProcessPlayerList::Iterator::next()
{
    while (!done_ && position_ < list_.capacity_) {
        if (CorePlayer* player = list_.players_[position_++])
            return player;
    }
    done_ = true;
    return nullptr;
}

} // namespace player
