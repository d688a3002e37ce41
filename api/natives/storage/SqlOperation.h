#pragma once

#include "api/natives/storage/SqlOutcome.h"

#include "gc/HeldObject.h"
#include "platform/ios/base/AsyncJob.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace vm {
class VMObject;
}

namespace api {

class EventDispatcherObject;
class SQLConnectionObject;
class SqlWorker;

// One piece of database work started by script: built on the player thread, run on the
// connection's worker (asynchronous connection) or at once (synchronous one), and its outcome
// delivered on the player thread. The body touches no script object.
class SqlOperation : public platform::AsyncJob {
public:
    enum class Kind { text, open, close, attach, rekey, execute, schema };

    // name is the operation's constant name ("OPEN", "EXECUTE", ...).
    SqlOperation(SQLConnectionObject& connection, vm::VMObject* responder, const char* name);
    ~SqlOperation() override;

    virtual Kind kind() const = 0;
    // The work on the engine; on the worker or, synchronously, on the player thread.
    virtual void body() = 0;
    // Player thread: hands the outcome to script.
    virtual void report();

    void performLocked();
    void perform();
    // Player thread: report while the connection is held, then let go of it.
    void deliverOnPlayer();
    // Drops the held script objects and the connection's link to this work; player thread only.
    // Also what a finalizer of an object this work names calls, so that neither side reads the
    // other once it has gone.
    virtual void release();
    // Execute and schema work stops between rows when this turns true.
    bool isCancelled();

    void run(platform::JobContext&) override { performLocked(); }
    void complete(player::CorePlayer*) override { deliverOnPlayer(); }
    void cancel() override { release(); }

    SQLConnectionObject* connection() const;
    vm::VMObject* responder() const;
    // The handle the body works on: the connection's when the work was built, or, for work queued
    // behind an open still pending, the one that open stores.
    sqlite3* bodyHandle();

    const char* const name;
    SqlOutcome outcome;
    int32_t contentVersion = 0;
    bool synchronousRun = false;
    SqlWorker* worker = nullptr;

protected:
    // Worker side: the connection while this work still holds it, null once released. The link
    // lock stays taken in lock until the caller lets go, so a release on the player thread, and
    // with it the end of the hold, waits for the caller's use of the connection.
    SQLConnectionObject* lockConnection(std::unique_lock<std::mutex>& lock);
    // A further object the operation works for (the statement of an execute).
    vm::VMObject* subject() const;
    void holdSubject(vm::VMObject* object);

    std::mutex lock_;

private:
    // Guards the connection's link to this work: the worker makes it around the body while the
    // player thread may release the work, or the connection may be finalized, at any time.
    std::mutex linkLock_;
    bool linked_ = false;
    bool released_ = false;
    struct Holds {
        gc::HeldObject connection;
        gc::HeldObject responder;
        gc::HeldObject subject;
    };
    // Released on the player thread before the operation is deleted, wherever that happens.
    std::optional<Holds> holds_;
    SQLConnectionObject* const owner_;
    sqlite3* const dbAtCreation_;
    const bool openingAtCreation_;
    bool cancelSeen_ = false;
};

// A fixed or script-built text run on the handle the connection had when the work was built.
class SqlTextOperation final : public SqlOperation {
public:
    SqlTextOperation(SQLConnectionObject& connection, vm::VMObject* responder, const char* name, std::string sql,
                     bool takeEngineDetails, bool singleStatement);
    Kind kind() const override { return Kind::text; }
    void body() override;

private:
    const std::string sql_;
    const bool takeEngineDetails_;
    const bool singleStatement_;
};

// The single entry point: queues the work on the connection's worker, or runs it and delivers
// it at once, so that events and thrown errors happen inside the calling native.
void sqlSubmit(SQLConnectionObject& connection, SqlOperation* operation);

// The two ways back to script. target is the object whose events these are (the connection or
// a statement). With a value and a responder the responder gets the value; else an SQLEvent of
// the name's type goes to the responder or is dispatched on the target.
void sqlReportSuccess(SQLConnectionObject& connection, EventDispatcherObject& target, const char* name, vm::VMObject* responder,
                      vm::VMObject* value);
// An SQLError to the responder's status function, thrown (synchronous), dispatched as "error",
// or, when nobody listens, the 2044 trace line.
void sqlReportError(SQLConnectionObject& connection, EventDispatcherObject& target, const SqlOutcome& outcome, const char* name,
                    bool synchronous, vm::VMObject* responder);

} // namespace api
