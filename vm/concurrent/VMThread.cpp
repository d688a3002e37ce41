#include "vm/concurrent/VMThread.h"

#include "vm/concurrent/Aggregate.h"
#include "vm/concurrent/Isolate.h"

#include <atomic>

namespace vm {

namespace {

std::atomic<int32_t> threadCounter {0};
thread_local VMThread* currentThread = nullptr;

} // namespace

VMThread::VMThread(Isolate* runnable)
    : runnable_(runnable), name_("Thread-" + std::to_string(threadCounter.fetch_add(1) + 1))
{
}

VMThread::~VMThread()
{
    if (isCallingThread())
        return;
    std::unique_lock<std::mutex> hold(mutex_);
    if (state_ != kCreated)
        changed_.wait(hold, [&] { return state_ == kFinished && joiners_ == 0; });
}

bool VMThread::isCallingThread() const
{
    return currentThread == this;
}

VMThread* VMThread::current()
{
    return currentThread;
}

bool VMThread::start()
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (state_ != kCreated)
        return false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    bool created = pthread_attr_setstacksize(&attributes, kStackSize) == 0
                   && pthread_create(&handle_, &attributes, &VMThread::body, this) == 0;
    pthread_attr_destroy(&attributes);
    if (created)
        state_ = kRunning;
    return created;
}

void* VMThread::body(void* argument)
{
    auto* thread = static_cast<VMThread*>(argument);
    currentThread = thread;
    pthread_setname_np(pthread_self(), thread->name_.c_str());
    Isolate* isolate = thread->runnable_;
    // The aggregate may go with the isolate's last reference; it deletes
    // this thread object, which must outlive the bookkeeping below.
    FixedHeapRef<Aggregate> aggregate(isolate->aggregate());
    {
        // Waits until start has returned.
        std::lock_guard<std::mutex> hold(thread->mutex_);
    }
    isolate->run();
    {
        std::lock_guard<std::mutex> hold(thread->mutex_);
        pthread_detach(thread->handle_);
        thread->state_ = kFinished;
        thread->changed_.notify_all();
    }
    currentThread = nullptr;
    return nullptr;
}

void VMThread::join()
{
    std::unique_lock<std::mutex> hold(mutex_);
    if (state_ != kRunning)
        return;
    ++joiners_;
    changed_.wait(hold, [&] { return state_ == kFinished; });
    --joiners_;
    changed_.notify_all();
}

} // namespace vm
