#include "api/natives/storage/SqlConnectionOperations.h"

#include "api/natives/storage/SQLConnectionObject.h"
#include "api/natives/storage/SQLStatementObject.h"
#include "api/natives/storage/SqlWorker.h"

#include "storage/sql/DatabaseCodec.h"

#include <sqlite3.h>

namespace api {

SqlOpenOperation::SqlOpenOperation(SQLConnectionObject& connection, vm::VMObject* responder, SqlOpenRequest request)
    : SqlOperation(connection, responder, "OPEN"), request_(std::move(request))
{
}

void SqlOpenOperation::body()
{
    sqlite3* handle = nullptr;
    outcome = sqlOpen(request_, &handle);
    if (!handle)
        return;
    std::unique_lock<std::mutex> link;
    SQLConnectionObject* owner = lockConnection(link);
    if (!owner) {
        sqlite3_close_v2(handle);
        return;
    }
    owner->db.store(handle);
    if (worker)
        worker->setDbHandle(handle);
}

void SqlOpenOperation::report()
{
    connection()->opening = false;
    if (outcome.detailId == sqlDetailEngineOpen)
        addPathToOpenDetails(outcome, request_.path, connection()->debuggerAttached());
    SqlOperation::report();
}

SqlCloseOperation::SqlCloseOperation(SQLConnectionObject& connection, vm::VMObject* responder, sqlite3* db)
    : SqlOperation(connection, responder, "CLOSE"), db_(db)
{
}

void SqlCloseOperation::body()
{
    if (!db_)
        return;
    if (worker)
        worker->setDbHandle(nullptr);
    {
        std::unique_lock<std::mutex> link;
        if (SQLConnectionObject* owner = lockConnection(link)) {
            std::lock_guard<std::mutex> hold(owner->statementsLock);
            for (SQLStatementObject* statement : owner->statements)
                statement->finalizePrepared();
        }
    }
    outcome = sqlClose(db_, contentVersion);
}

void SqlCloseOperation::report()
{
    connection()->closing = false;
    SqlOperation::report();
}

SqlAttachOperation::SqlAttachOperation(SQLConnectionObject& connection, vm::VMObject* responder, std::string path, bool fileExisted,
                                       std::string schemaName, bool hasKey, std::vector<uint8_t> key)
    : SqlOperation(connection, responder, "ATTACH"), path_(std::move(path)),
      fileExisted_(fileExisted), schemaName_(std::move(schemaName)), hasKey_(hasKey), key_(std::move(key))
{
}

void SqlAttachOperation::body()
{
    outcome = sqlAttach(bodyHandle(), path_, fileExisted_, schemaName_, hasKey_, key_);
}

void SqlAttachOperation::report()
{
    if (outcome.detailId == sqlDetailEngineOpen)
        addPathToOpenDetails(outcome, path_, connection()->debuggerAttached());
    SqlOperation::report();
}

SqlRekeyOperation::SqlRekeyOperation(SQLConnectionObject& connection, vm::VMObject* responder, std::vector<uint8_t> key)
    : SqlOperation(connection, responder, "REENCRYPT"), key_(std::move(key))
{
}

void SqlRekeyOperation::body()
{
    sqlite3* db = bodyHandle();
    outcome.code = db ? storage::sql::codecRekey(db, key_.data(), int(key_.size())) : SQLITE_MISUSE;
}

} // namespace api
