#include "net/stream/CapturedSound.h"

#include "media/sound/StreamMessage.h"
#include "platform/host/core/Clock.h"

namespace net::stream {

CapturedSound::~CapturedSound()
{
    clear();
}

void CapturedSound::push(media::StreamMessage* message)
{
    const uint64_t captured = platform::host::Clock::current().monotonicNanoseconds();
    std::lock_guard<std::mutex> guard(lock_);
    if (waiting_.size() >= kMostWaiting) {
        waiting_.front().first->release();
        waiting_.pop_front();
    }
    waiting_.emplace_back(message, captured);
}

CapturedSound::Packets CapturedSound::take()
{
    Packets taken;
    std::lock_guard<std::mutex> guard(lock_);
    taken.swap(waiting_);
    return taken;
}

void CapturedSound::clear()
{
    for (const auto& waiting : take())
        waiting.first->release();
}

} // namespace net::stream
