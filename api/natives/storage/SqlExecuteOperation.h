#pragma once

#include "api/natives/storage/SqlOperation.h"
#include "api/natives/storage/SqlStatementEngine.h"
#include "storage/sql/EngineConnection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace api {

class SQLStatementObject;

// Runs a statement's text (or continues its rows, for next): prepare or reset, bind, step. Rows
// reach the player thread in batches of about 51200 copied bytes.
class SqlExecuteOperation final : public SqlOperation {
public:
    static constexpr size_t kBatchBytes = 51200;

    SqlExecuteOperation(SQLStatementObject& statement, SQLConnectionObject& connection, vm::VMObject* responder,
                        std::shared_ptr<const std::u16string> sql, std::vector<SqlParameter> parameters, bool finalizeFirst,
                        int32_t prefetch);
    ~SqlExecuteOperation() override;
    Kind kind() const override { return Kind::execute; }
    void body() override;
    void report() override;
    void release() override;

    SQLStatementObject* statement() const;
    // Player thread, from a batch's message.
    void deliverRows(const SqlRowBatch& rows);

private:
    // Player thread: the statement stops naming this work.
    void unlinkStatement();
    void run();
    void fetchRows(sqlite3_stmt* prepared, storage::sql::ConnectionLock& engine);
    void postBatch();
    bool stopped();
    static void onUpdate(void* self, int kind, const char* database, const char* table, long long rowId);

    // For the worker, which may not read the held objects.
    SQLStatementObject* const statementObject_;
    SQLConnectionObject* const connectionObject_;
    sqlite3* db_ = nullptr;
    // Null for next, which continues the prepared statement.
    const std::shared_ptr<const std::u16string> sql_;
    std::vector<SqlParameter> parameters_;
    const bool finalizeFirst_;
    const int32_t prefetch_;
    const bool updateHook_;
    bool cancelled_ = false;
    double rowsAffected_ = 0;
    double lastInsertRowId_ = 0;
    SqlColumnTable columns_;
    bool haveColumns_ = false;
    SqlRowBatch batch_;
    SqlRowBatch rowInPlace_;
};

} // namespace api
