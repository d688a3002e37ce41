#pragma once

#include "vm/concurrent/FixedHeapRef.h"
#include "vm/concurrent/RecursiveMonitor.h"
#include "vm/concurrent/ThreadSafeRefCounted.h"
#include "vm/core/Atom.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vm {

class Aggregate;
class ChannelItem;
class String;
class Toplevel;
class VMCore;
class WaitQueue;

// One script VM core's place among the isolates of the process: its id, its
// parent, its state (kept by the Aggregate), the properties it shares with
// other isolates and the wait it is blocked in. The embedder derives the
// isolate that gives a worker its own player.
class Isolate : public ThreadSafeRefCounted {
public:
    enum State : int32_t {
        kNew = 1,
        kCanStart = 2,
        kStarting = 3,
        kRunning = 4,
        kFinishing = 5,
        kTerminated = 6,
        kFailed = 7,
        kAborted = 8,
        kException = 9,
    };

    Isolate(int32_t id, int32_t parentId, Aggregate* aggregate);
    ~Isolate() override;

    // The thread entry.
    virtual void run();
    // Replaces the code by a copy of all bytes given.
    virtual void setCode(const uint8_t* bytes, uint32_t length);
    virtual bool isDefunct();
    virtual void onTerminate() {}
    // The worker's whole life on its thread.
    virtual void doRun() {}
    virtual void stateChanged(int32_t) {}
    virtual void stopAndWake();
    // A value on its way to another isolate; null for undefined.
    virtual ChannelItem* toChannelItem(Toplevel* toplevel, Atom value);
    virtual void setRequestedSandbox(int32_t) {}

    int32_t id() const { return id_; }
    // Written under the aggregate's table lock.
    int32_t parentId() const { return parentId_.load(); }
    void setParentId(int32_t id) { parentId_.store(id); }
    bool isPrimordial() const;
    Aggregate* aggregate() const { return aggregate_.get(); }
    const std::vector<uint8_t>& code() const { return code_; }

    VMCore* core() const { return core_.load(); }
    void setCore(VMCore* core) { core_.store(core); }

    void interrupt();
    bool isInterrupted() const { return interrupted_.load(); }
    RecursiveMonitor& interruptLock() { return interruptLock_; }
    // Under the interrupt lock.
    void setWaitingOn(WaitQueue* queue) { waitingOn_ = queue; }

    void setSharedProperty(Toplevel* toplevel, String* name, Atom value);
    Atom getSharedProperty(Toplevel* toplevel, String* name);

    // Kept by the Aggregate, under its registry lock.
    int32_t stateUnlocked() const { return state_.load(); }
    bool failed() const { return failed_.load(); }

private:
    friend class Aggregate;

    static std::string keyOf(String* name);

    std::vector<uint8_t> code_;
    int32_t id_;
    std::atomic<int32_t> parentId_;
    RecursiveMonitor propertyLock_;
    std::unordered_map<std::string, std::unique_ptr<ChannelItem>> sharedProperties_;
    std::atomic<VMCore*> core_ {nullptr};
    WaitQueue* waitingOn_ = nullptr;
    RecursiveMonitor interruptLock_;
    FixedHeapRef<Aggregate> aggregate_;
    std::atomic<int32_t> state_ {kNew};
    std::atomic<bool> failed_ {false};
    std::atomic<bool> interrupted_ {false};
};

} // namespace vm
