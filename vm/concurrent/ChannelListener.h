#pragma once

#include <cstdint>

namespace vm {

// One script object's entry in a channel: told of new messages and state
// changes on the sending or closing thread; it posts them to its owner's
// thread.
class ChannelListener {
public:
    virtual void stateChanged(int32_t state) = 0;
    virtual void messageArrived() = 0;

protected:
    ~ChannelListener() = default;
};

} // namespace vm
