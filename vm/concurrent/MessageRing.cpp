#include "vm/concurrent/MessageRing.h"

#include "vm/concurrent/ChannelItem.h"

namespace vm {

MessageRing::MessageRing() : slots_(kGrowth, nullptr) {}

MessageRing::~MessageRing()
{
    ChannelItem* item;
    while (pop(item))
        delete item;
}

int32_t MessageRing::count() const
{
    auto capacity = int32_t(slots_.size());
    if (!nonEmpty_)
        return 0;
    if (read_ == write_)
        return capacity;
    return (write_ - read_ + capacity) % capacity;
}

void MessageRing::push(ChannelItem* item)
{
    if (nonEmpty_ && read_ == write_) {
        int32_t count = int32_t(slots_.size());
        std::vector<ChannelItem*> grown(slots_.size() + kGrowth, nullptr);
        for (int32_t i = 0; i < count; ++i)
            grown[i] = slots_[(read_ + i) % count];
        slots_.swap(grown);
        read_ = 0;
        write_ = count;
    }
    slots_[write_] = item;
    write_ = (write_ + 1) % int32_t(slots_.size());
    nonEmpty_ = true;
}

bool MessageRing::pop(ChannelItem*& item)
{
    if (!nonEmpty_)
        return false;
    item = slots_[read_];
    slots_[read_] = nullptr;
    read_ = (read_ + 1) % int32_t(slots_.size());
    if (read_ == write_)
        nonEmpty_ = false;
    return true;
}

} // namespace vm
