#pragma once

#include "platform/ios/base/PlatformEvent.h"
#include "platform/ios/base/TSafeThread.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace platform {

// Hands control between a player's script thread and its service thread while the debugger holds
// script: the side that wants the other to act posts an event and waits on `done`; the other acts
// and signals. With threading off the halted thread itself serves the debugger until it is told
// to go on. The platform subclass says which thread is current and starts the thread.
class DoActionsManager
{
public:
    static constexpr int32_t kThreadKind = 99;
    enum EventKind : int32_t { kHalt = 1026, kResume = 1027, kStop = 1028 };
    // The token of a resume after a debugger halt; others answer requests of the halted side.
    static constexpr int32_t kDebuggerToken = 0;

    struct Event {
        int32_t kind = 0;
        int32_t a = 0;
        int32_t b = 0;
    };

    // What halting does to the player the manager belongs to.
    class Host
    {
    public:
        // The halt work, on the manager thread: the player entered as from outside, its pending
        // actions dropped, its movies resumed unless the debugger asked for the halt, its pending
        // calls run and its halted state cleared.
        virtual void haltWork(int32_t flag) = 0;
        virtual void setHalted(bool halted) = 0;
        // Serves the debugger while the player is halted and the debugger is connected.
        virtual void serviceWhileHalted() = 0;
        virtual void sendContinued() = 0;
        // Blocks in wait so that the collections of other threads go on meanwhile.
        virtual void waitSafely(const std::function<void()>& wait) = 0;

    protected:
        ~Host() = default;
    };

    explicit DoActionsManager(Host& host);
    // Stops the thread when it runs; one that never started is not asked to.
    virtual ~DoActionsManager();
    DoActionsManager(const DoActionsManager&) = delete;
    DoActionsManager& operator=(const DoActionsManager&) = delete;

    virtual pthread_t currentThreadId() = 0;
    virtual void startThread() = 0;
    // After a halt or resume-all handshake.
    virtual void afterWait() {}

    void post(int32_t kind, int32_t a, int32_t b);
    // False when nothing is queued.
    bool pop(Event& out);
    bool isManagerThread();
    bool isThreaded() const { return threaded_; }
    // The script VM's agent turns threading off for the length of its halts.
    void setThreaded(bool threaded) { threaded_ = threaded; }
    bool isBusy() const { return busy_; }

    // The poster's side: the manager thread does the halt work while the caller waits.
    void halt(int32_t flag);
    // The halted side: true when resumed with a value other than 0, false when the manager stops.
    bool waitForResume(int32_t token);
    void resume(int32_t value, int32_t token);
    // The debugger's continue and step requests.
    void resumeAll();
    void serviceWhileHalted() { host_.serviceWhileHalted(); }

    TSafeThread& thread() { return thread_; }

protected:
    static void threadProcedure(void* manager);

private:
    void run();
    void doHaltWork(int32_t flag);
    Event waitForEvent();
    void postAndWait(int32_t kind, int32_t a, int32_t b);

    Host& host_;
    bool busy_ = false;
    bool threaded_ = true;
    TSafeThread thread_ {kThreadKind};
    PlatformEvent stopAck_;
    PlatformEvent done_;
    std::mutex queueLock_;
    std::condition_variable queued_;
    std::deque<Event> queue_;
};

} // namespace platform
