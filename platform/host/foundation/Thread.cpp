#include "platform/host/foundation/Thread.h"

#include "platform/host/foundation/RunLoop.h"

#include <atomic>
#include <pthread.h>

namespace platform::ns {

namespace {

std::atomic<size_t> liveThreads{0};

void* threadMain(void* argument)
{
    auto* body = static_cast<std::function<void()>*>(argument);
    (*body)();
    delete body;
    liveThreads.fetch_sub(1, std::memory_order_acq_rel);
    return nullptr;
}

} // namespace

bool Thread::detach(std::function<void()> body)
{
    auto* owned = new std::function<void()>(std::move(body));
    liveThreads.fetch_add(1, std::memory_order_acq_rel);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, threadMain, owned) != 0) {
        liveThreads.fetch_sub(1, std::memory_order_acq_rel);
        delete owned;
        return false;
    }
    pthread_detach(thread);
    return true;
}

bool Thread::isMainThread()
{
    return RunLoop::isMainThread();
}

size_t Thread::liveCount()
{
    return liveThreads.load(std::memory_order_acquire);
}

} // namespace platform::ns
