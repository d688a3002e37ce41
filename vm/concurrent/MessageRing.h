#pragma once

#include <cstdint>
#include <vector>

namespace vm {

class ChannelItem;

// The queued items of a channel, oldest first; grows by 16 slots when full.
class MessageRing {
public:
    static constexpr int32_t kGrowth = 16;

    MessageRing();
    ~MessageRing();
    MessageRing(const MessageRing&) = delete;
    MessageRing& operator=(const MessageRing&) = delete;

    void push(ChannelItem* item);
    // False when empty.
    bool pop(ChannelItem*& item);
    int32_t count() const;
    bool isEmpty() const { return !nonEmpty_; }

private:
    bool nonEmpty_ = false;
    std::vector<ChannelItem*> slots_;
    int32_t write_ = 0;
    int32_t read_ = 0;
};

} // namespace vm
