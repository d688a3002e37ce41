#pragma once

#include "api/natives/media/PlatformMediaBuffer.h"

#include "gc/HeldObject.h"
#include "player/core/NetworkASync.h"

#include "vm/bytes/DataInput.h"

#include <cstdint>
#include <memory>

namespace api {

class InputMediaStreamObject;

// Releases a media buffer's encoded bytes to script in steps of 8192 bytes, one step per message
// on the player's queue, each step announced by a "progress" event and the last one followed by
// "complete". The buffer on this platform holds bytes that are already encoded, so the steps need
// no loader thread: the next message is posted when a step has been announced, which paces the
// release by the main thread as the loader's wait for unheard messages would. The stream object
// stays alive while a step is due.
class InputMediaStreamReader final : public player::NetworkASync, public vm::DataInput {
public:
    static constexpr uint32_t kStep = 8192;
    static constexpr int32_t kStreamError = 2032;

    InputMediaStreamReader(InputMediaStreamObject& owner, player::CorePlayer& player, std::unique_ptr<PlatformMediaBuffer> buffer);
    ~InputMediaStreamReader() override;

    vm::Toplevel* toplevel() const override;
    uint32_t bytesAvailable() override { return available_ - readPosition_; }
    // EOFError 2030 past the released bytes.
    void read(void* bytes, uint32_t count) override;

    bool isLoaded() const { return buffer_ && buffer_->isLoaded(); }
    void open();
    void close();
    // The stream object is going: no more events, and the message target closes.
    void release();
    void deliverStep();

private:
    void post();
    void pin(bool hold);
    void end();

    InputMediaStreamObject* owner_;
    gc::HeldObject pinned_;
    std::unique_ptr<PlatformMediaBuffer> buffer_;
    uint32_t available_ = 0;
    uint32_t readPosition_ = 0;
    uint32_t total_ = 0;
    bool idle_ = true;
    bool loading_ = false;
    bool closeRequested_ = false;
    bool messagePending_ = false;
    bool ended_ = false;
};

} // namespace api
