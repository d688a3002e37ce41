#pragma once

#include <cstdint>

namespace vm {

class Aggregate;
class Isolate;

// How the embedder makes the isolates of new workers (the player's isolate
// with its own player, run loop and security context).
class IsolateFactory {
public:
    virtual Isolate* createIsolate(int32_t id, int32_t parentId, Aggregate* aggregate) = 0;

protected:
    ~IsolateFactory() = default;
};

} // namespace vm
