#pragma once

#include "platform/ios/base/AsyncJobWorker.h"

#include "gc/HeldObject.h"

#include <atomic>
#include <memory>
#include <mutex>

struct sqlite3;

namespace vm {
class VMObject;
}

namespace api {

class SQLConnectionObject;

// The thread of one asynchronous connection: its operations run one at a time in the order they
// were submitted. A cancel is handled when the queue runs dry, so that work queued before it has
// already ended (as aborted) by then.
class SqlWorker final : public platform::AsyncJobWorker {
public:
    // About a tenth of a millisecond.
    static constexpr int32_t kSpinsAfterJob = 4096;

    SqlWorker(player::CorePlayer* player, SQLConnectionObject& connection);
    ~SqlWorker() override;

    // Player thread.
    void requestCancel(vm::VMObject* responder);
    // Player thread, from the cancel's message.
    void cancelDelivered();
    void detachConnection();
    // Player thread: the connection stops naming this worker.
    void forgetConnection();
    bool cancelRequested();

    // The handle the open stored; closed by the worker when the player stops it for good.
    void setDbHandle(sqlite3* db);

    void retire() override;
    // The player's own shutdown: the handle goes with the thread.
    void beginShutdown() override;
    void waitForShutdown(int32_t remainingMs, int32_t limitMs) override;

protected:
    void beforeWait() override;
    void onThreadExit() override;

private:

    // Cleared when the connection goes first.
    SQLConnectionObject* connection_;
    std::mutex cancelLock_;
    bool cancelPending_ = false;
    // Player thread only.
    gc::HeldObject cancelResponder_;
    bool cancelRequested_ = false;
    sqlite3* dbHandle_ = nullptr;
    std::atomic<bool> closeOnExit_ {false};
};

} // namespace api
