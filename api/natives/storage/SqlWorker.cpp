#include "api/natives/storage/SqlWorker.h"

#include "api/natives/storage/SQLConnectionObject.h"
#include "api/natives/storage/SQLStatementObject.h"
#include "api/natives/storage/SqlOperation.h"

#include "player/core/NetworkASyncMessageImpl.h"
#include "storage/sql/EngineConnection.h"

#include <sqlite3.h>

namespace api {

namespace {

// Carries nothing the collector owns: a message to a closed target is deleted by its poster.
class CancelDoneMessage final : public player::NetworkASyncMessageImpl {
public:
    void deliver(player::NetworkASync* target) override { static_cast<SqlWorker*>(target)->cancelDelivered(); }
};

} // namespace

SqlWorker::SqlWorker(player::CorePlayer* player, SQLConnectionObject& connection)
    : AsyncJobWorker(player), connection_(&connection)
{
    // Script tends to run the next statement from the last one's result handler.
    spinsAfterJob = kSpinsAfterJob;
}

// Retiring or the player's shutdown made the connection forget this worker before: at the end
// the connection may be gone without its finalizer.
SqlWorker::~SqlWorker() = default;

void SqlWorker::forgetConnection()
{
    std::lock_guard<std::mutex> hold(cancelLock_);
    if (connection_ && connection_->worker == this) {
        connection_->worker = nullptr;
        connection_->workerId = 0;
    }
}

void SqlWorker::detachConnection()
{
    std::lock_guard<std::mutex> hold(cancelLock_);
    connection_ = nullptr;
    // Nobody is left to hand the handle to.
    closeOnExit_.store(true);
}

void SqlWorker::setDbHandle(sqlite3* db)
{
    std::lock_guard<std::mutex> hold(cancelLock_);
    dbHandle_ = db;
}

bool SqlWorker::cancelRequested()
{
    std::lock_guard<std::mutex> hold(cancelLock_);
    return cancelRequested_;
}

void SqlWorker::requestCancel(vm::VMObject* responder)
{
    {
        std::lock_guard<std::mutex> hold(cancelLock_);
        cancelRequested_ = true;
        if (!cancelPending_) {
            cancelPending_ = true;
            cancelResponder_.hold(responder);
        }
    }
    if (isQueueEmpty())
        wake();
}

void SqlWorker::beforeWait()
{
    {
        // Held throughout: the connection's finalizer detaches it under this lock, so the
        // connection cannot go while its statements are finalized here.
        std::lock_guard<std::mutex> hold(cancelLock_);
        if (!cancelPending_)
            return;
        cancelPending_ = false;
        if (SQLConnectionObject* connection = connection_) {
            std::lock_guard<std::mutex> statements(connection->statementsLock);
            for (SQLStatementObject* statement : connection->statements)
                statement->finalizePrepared();
            if (sqlite3* db = connection->db.load(); db && storage::sql::inTransaction(db))
                sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
        }
    }
    postMessage(new CancelDoneMessage);
}

void SqlWorker::cancelDelivered()
{
    vm::VMObject* responder = static_cast<vm::VMObject*>(cancelResponder_.get());
    {
        std::lock_guard<std::mutex> hold(cancelLock_);
        cancelRequested_ = false;
    }
    SQLConnectionObject* connection = connection_;
    if (connection)
        sqlReportSuccess(*connection, *connection, "CANCEL", responder, nullptr);
    cancelResponder_.release();
}

void SqlWorker::retire()
{
    // An idle worker leaves the handle open for the next one.
    forgetConnection();
    AsyncJobWorker::retire();
}

void SqlWorker::beginShutdown()
{
    closeOnExit_.store(true);
    if (SQLConnectionObject* connection = connection_)
        if (sqlite3* db = connection->db.load())
            sqlite3_interrupt(db);
    forgetConnection();
    shutdown();
}

void SqlWorker::waitForShutdown(int32_t, int32_t)
{
    waitForThreadEnd();
}

void SqlWorker::onThreadExit()
{
    if (!closeOnExit_.load())
        return;
    sqlite3* db;
    {
        std::lock_guard<std::mutex> hold(cancelLock_);
        db = dbHandle_;
        dbHandle_ = nullptr;
        if (connection_)
            connection_->db.store(nullptr);
    }
    if (db)
        sqlite3_close_v2(db);
}

} // namespace api
