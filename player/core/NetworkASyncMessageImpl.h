#pragma once

#include <cstdint>

namespace player {

class NetworkASync;

// A message from any thread to a target, named by id so that a late message can never reach a
// deleted target. Owned by the poster, then the queue, then the drain, which always deletes it.
class NetworkASyncMessageImpl
{
public:
    virtual ~NetworkASyncMessageImpl() = default;
    // Runs on the main thread, inside the player's entry, with the live target.
    virtual void deliver(NetworkASync* target) = 0;

    NetworkASyncMessageImpl* next = nullptr;
    int64_t targetId = 0;
};

// A player's queue of posted messages, guarded by the player's messageLock.
struct MessageQueue
{
    NetworkASyncMessageImpl* head = nullptr;
    NetworkASyncMessageImpl* tail = nullptr;
    bool draining = false;

    void append(NetworkASyncMessageImpl* message)
    {
        message->next = nullptr;
        if (tail)
            tail->next = message;
        else
            head = message;
        tail = message;
    }
    NetworkASyncMessageImpl* takeHead()
    {
        NetworkASyncMessageImpl* message = head;
        if (message) {
            head = message->next;
            if (!head)
                tail = nullptr;
            message->next = nullptr;
        }
        return message;
    }
    void pushFront(NetworkASyncMessageImpl* message)
    {
        message->next = head;
        head = message;
        if (!tail)
            tail = message;
    }
};

} // namespace player
