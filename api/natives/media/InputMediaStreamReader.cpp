#include "api/natives/media/InputMediaStreamReader.h"

#include "api/natives/media/InputMediaStreamClass.h"

#include "player/core/CorePlayer.h"
#include "player/core/NetworkASyncMessageImpl.h"

#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <cstring>

namespace api {
namespace {

class StepMessage final : public player::NetworkASyncMessageImpl {
public:
    void deliver(player::NetworkASync* target) override { static_cast<InputMediaStreamReader*>(target)->deliverStep(); }
};

} // namespace

bool EncodedMediaBuffer::read(void* destination, uint32_t offset, uint32_t size)
{
    if (uint64_t(offset) + size > bytes_.size())
        return false;
    std::memcpy(destination, bytes_.data() + offset, size);
    return true;
}

InputMediaStreamReader::InputMediaStreamReader(InputMediaStreamObject& owner, player::CorePlayer& player,
                                               std::unique_ptr<PlatformMediaBuffer> buffer)
    : NetworkASync(player.asyncManager(), &player), owner_(&owner), buffer_(std::move(buffer))
{
    total_ = buffer_ ? buffer_->availableSize() : 0;
}

InputMediaStreamReader::~InputMediaStreamReader()
{
    if (owner_)
        owner_->forgetReader(this);
    pin(false);
}

vm::Toplevel* InputMediaStreamReader::toplevel() const
{
    return owner_ ? owner_->toplevel() : nullptr;
}

void InputMediaStreamReader::read(void* bytes, uint32_t count)
{
    if (bytesAvailable() < count || !buffer_->read(bytes, readPosition_, count))
        throwEOFError();
    readPosition_ += count;
}

void InputMediaStreamReader::open()
{
    if (!idle_ || ended_)
        return;
    idle_ = false;
    closeRequested_ = false;
    if (!loading_) {
        available_ = readPosition_ = 0;
        loading_ = true;
        post();
    }
}

void InputMediaStreamReader::close()
{
    if (idle_)
        return;
    closeRequested_ = true;
    idle_ = true;
}

void InputMediaStreamReader::post()
{
    if (messagePending_)
        return;
    messagePending_ = true;
    pin(true);
    postMessage(new StepMessage);
}

void InputMediaStreamReader::pin(bool hold)
{
    pinned_.hold(hold ? owner_ : nullptr);
}

void InputMediaStreamReader::release()
{
    owner_ = nullptr;
    pin(false);
    end();
}

void InputMediaStreamReader::end()
{
    loading_ = false;
    if (!ended_) {
        ended_ = true;
        NetworkASync::close();
    }
}

// Encoding that yields no bytes ends the stream with "complete" and no progress.
void InputMediaStreamReader::deliverStep()
{
    messagePending_ = false;
    InputMediaStreamObject* owner = owner_;
    if (!owner) {
        end();
        return;
    }
    vm::VMCore* core = owner->core();
    if (!buffer_ || !buffer_->load()) {
        end();
        pin(false);
        owner->dispatchIOErrorEvent(core->internStringLatin1("ioError"), false, false, kStreamError, nullptr);
        return;
    }
    total_ = buffer_->availableSize();
    if (closeRequested_) {
        closeRequested_ = false;
        loading_ = false;
        pin(false);
        owner->dispatchSimpleEvent(core->internStringLatin1("close"), false, false);
        return;
    }
    const uint32_t before = available_;
    available_ = total_ - available_ > kStep ? available_ + kStep : total_;
    const bool complete = available_ == total_;
    if (complete) {
        loading_ = false;
        idle_ = true;
    } else {
        post();
    }
    if (available_ != before)
        owner->dispatchProgressEvent(core->internStringLatin1("progress"), false, false, available_, total_);
    if (complete) {
        pin(false);
        owner->dispatchSimpleEvent(core->internStringLatin1("complete"), false, false);
    }
}

} // namespace api
