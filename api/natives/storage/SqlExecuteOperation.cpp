#include "api/natives/storage/SqlExecuteOperation.h"

#include "api/natives/net/NetText.h"
#include "api/natives/net/ScriptCalls.h"
#include "api/natives/storage/SQLConnectionObject.h"
#include "api/natives/storage/SQLStatementObject.h"
#include "api/natives/storage/SqlWorker.h"

#include "player/core/NetworkASyncMessageImpl.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "storage/sql/EngineConnection.h"

#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"

#include <sqlite3.h>

namespace api {

namespace {

constexpr int kCodeAborted = SQLITE_ABORT;

class RowBatchMessage final : public player::NetworkASyncMessageImpl {
public:
    RowBatchMessage(SqlExecuteOperation* operation, SqlRowBatch rows) : operation_(operation), rows_(std::move(rows)) {}
    void deliver(player::NetworkASync*) override { operation_->deliverRows(rows_); }

private:
    SqlExecuteOperation* const operation_;
    const SqlRowBatch rows_;
};

// The connection stays held by the operation that posted this until that operation's own
// completion, which comes later in the same queue.
class UpdateMessage final : public player::NetworkASyncMessageImpl {
public:
    UpdateMessage(SQLConnectionObject* connection, int kind, std::string table, double rowId)
        : connection_(connection), kind_(kind), table_(std::move(table)), rowId_(rowId)
    {
    }
    void deliver(player::NetworkASync*) override { dispatchUpdate(*connection_, kind_, table_, rowId_); }

    static void dispatchUpdate(SQLConnectionObject& connection, int kind, const std::string& table, double rowId)
    {
        auto* core = static_cast<player::PlayerQvmCore*>(connection.core());
        player::PlayerQvmCore::ScriptEntry entry(core);
        vm::TryFrame region(core);
        region.catchAction = vm::TryFrame::kCatchHere;
        try {
            const char* type = kind == SQLITE_DELETE ? "delete" : kind == SQLITE_INSERT ? "insert" : kind == SQLITE_UPDATE ? "update" : "unknown";
            vm::ClassClosure* eventClass = connection.scriptClass(SQLConnectionObject::ScriptClass::updateEvent);
            vm::Atom argv[6] = {eventClass->toAtom(), core->internStringLatin1(type)->toAtom(), vm::kFalseAtom, vm::kFalseAtom,
                                NetText::stringOf(core, table)->toAtom(), core->doubleToAtom(rowId)};
            vm::VMObject* event = ScriptCalls::objectOf(eventClass->construct(5, argv));
            connection.dispatchEventFunction(event);
            region.leave();
        } catch (const vm::ScriptUnwind&) {
            region.beginCatch();
            core->reportUncaughtError(core->currentException, static_cast<player::PlayerToplevel*>(connection.toplevel()));
        }
    }

private:
    SQLConnectionObject* const connection_;
    const int kind_;
    const std::string table_;
    const double rowId_;
};

} // namespace

SqlExecuteOperation::SqlExecuteOperation(SQLStatementObject& statement, SQLConnectionObject& connection, vm::VMObject* responder,
                                         std::shared_ptr<const std::u16string> sql, std::vector<SqlParameter> parameters,
                                         bool finalizeFirst, int32_t prefetch)
    : SqlOperation(connection, responder, "EXECUTE"), statementObject_(&statement), connectionObject_(&connection),
      sql_(std::move(sql)), parameters_(std::move(parameters)), finalizeFirst_(finalizeFirst),
      prefetch_(prefetch), updateHook_((connection.db.load() || connection.opening) && connection.updateListeners > 0)
{
    holdSubject(&statement);
    statement.currentOperation = this;
}

// The statement names this work until its outcome is reported, however the work ends.
SqlExecuteOperation::~SqlExecuteOperation()
{
    unlinkStatement();
}

void SqlExecuteOperation::unlinkStatement()
{
    if (SQLStatementObject* owner = statement(); owner && owner->currentOperation == this)
        owner->currentOperation = nullptr;
}

void SqlExecuteOperation::release()
{
    unlinkStatement();
    SqlOperation::release();
}

SQLStatementObject* SqlExecuteOperation::statement() const
{
    return static_cast<SQLStatementObject*>(subject());
}

bool SqlExecuteOperation::stopped()
{
    if (!cancelled_ && (statementObject_->cancelRequested || isCancelled()))
        cancelled_ = true;
    return cancelled_;
}

void SqlExecuteOperation::onUpdate(void* self, int kind, const char*, const char* table, long long rowId)
{
    auto* operation = static_cast<SqlExecuteOperation*>(self);
    if (operation->synchronousRun)
        UpdateMessage::dispatchUpdate(*operation->connectionObject_, kind, table ? table : "", double(rowId));
    else if (operation->worker)
        operation->worker->postMessage(new UpdateMessage(operation->connectionObject_, kind, table ? table : "", double(rowId)));
}

void SqlExecuteOperation::body()
{
    db_ = bodyHandle();
    if (updateHook_ && db_)
        sqlite3_update_hook(db_, &SqlExecuteOperation::onUpdate, this);
    run();
    if (updateHook_ && db_)
        sqlite3_update_hook(db_, nullptr, nullptr);
}

void SqlExecuteOperation::run()
{
    SQLStatementObject& statement = *statementObject_;
    if (stopped() || !db_) {
        outcome.code = kCodeAborted;
        statement.finalizePrepared();
        return;
    }
    storage::sql::ConnectionLock engine(db_);
    if (finalizeFirst_ && statement.prepared) {
        sqlite3_finalize(statement.prepared);
        statement.prepared = nullptr;
    }
    if (statement.prepared) {
        if (statement.needsReset) {
            outcome.code = sqlite3_reset(statement.prepared);
            statement.needsReset = outcome.code != SQLITE_OK;
        }
    } else {
        int firstAction = -1;
        outcome.code = storage::sql::prepareRestricted(db_, sql_ ? std::u16string_view(*sql_) : std::u16string_view(), &statement.prepared,
                                                       &firstAction);
        // A new text has a kind of its own; the one of a text it replaced does not carry over.
        statement.statementKind = firstAction;
        if (outcome.code != SQLITE_OK) {
            outcome.takeEngineDetails(db_);
            statement.finalizePrepared();
            return;
        }
        statement.needsReset = false;
    }
    if (!statement.prepared) {
        // Text with no statement in it (blanks or comments): nothing to run.
        outcome.code = SQLITE_DONE;
        return;
    }
    if (sql_ && outcome.ok()) {
        statement.boundParameters.swap(parameters_);
        outcome = sqlBindParameters(db_, statement.prepared, statement.boundParameters);
        if (!outcome.ok()) {
            statement.finalizePrepared();
            return;
        }
    }
    if (outcome.ok())
        fetchRows(statement.prepared, engine);
    if (stopped()) {
        outcome = SqlOutcome();
        outcome.code = kCodeAborted;
        statement.finalizePrepared();
        return;
    }
    if (outcome.code != SQLITE_ROW && outcome.code != SQLITE_DONE && outcome.code != SQLITE_OK)
        outcome.takeEngineDetails(db_);
    const int kind = statement.statementKind;
    if (kind == SQLITE_DELETE || kind == SQLITE_INSERT || kind == SQLITE_UPDATE)
        rowsAffected_ = sqlite3_changes(db_);
    if (kind == SQLITE_INSERT)
        lastInsertRowId_ = double(sqlite3_last_insert_rowid(db_));
    if (outcome.code != SQLITE_ROW && outcome.code != SQLITE_DONE) {
        statement.finalizePrepared();
    } else if (outcome.code == SQLITE_DONE && kind != SQLITE_DELETE && kind != SQLITE_INSERT && kind != SQLITE_SELECT
               && kind != SQLITE_UPDATE) {
        sqlite3_finalize(statement.prepared);
        statement.prepared = nullptr;
    }
}

void SqlExecuteOperation::fetchRows(sqlite3_stmt* prepared, storage::sql::ConnectionLock& engine)
{
    if (prefetch_ == 0) {
        // Nothing fetched: the statement stays where it is and the result reads as not complete.
        outcome.code = SQLITE_ROW;
        return;
    }
    int32_t fetched = 0;
    // One hold per row for the step and the copy; script and other threads get in between rows.
    while (!stopped()) {
        engine.lock();
        outcome.code = sqlite3_step(prepared);
        if (outcome.code != SQLITE_ROW)
            break;
        if (!haveColumns_) {
            columns_ = sqlColumnTable(prepared, SqlColumnNaming::statement);
            haveColumns_ = true;
        }
        if (synchronousRun) {
            // Row by row, through storage that serves every row.
            rowInPlace_.clear();
            sqlSnapshotRow(prepared, rowInPlace_);
            engine.unlock();
            deliverRows(rowInPlace_);
        } else {
            sqlSnapshotRow(prepared, batch_);
            engine.unlock();
            if (batch_.size >= kBatchBytes)
                postBatch();
        }
        if (prefetch_ > 0 && ++fetched >= prefetch_)
            break;
    }
    if (!stopped() && !batch_.rows.empty()) {
        engine.unlock();
        postBatch();
        engine.lock();
    }
    engine.lock();
}

void SqlExecuteOperation::postBatch()
{
    if (batch_.rows.empty())
        return;
    SqlRowBatch rows = std::move(batch_);
    batch_.clear();
    // The next batch of the same statement is about as large: room for it is made once.
    batch_.rows.reserve(rows.rows.size());
    batch_.values.reserve(rows.values.size());
    batch_.texts.reserve(rows.texts.size());
    batch_.blobs.reserve(rows.blobs.size());
    if (worker)
        worker->postMessage(new RowBatchMessage(this, std::move(rows)));
}

void SqlExecuteOperation::deliverRows(const SqlRowBatch& rows)
{
    if (SQLStatementObject* owner = statement())
        owner->convertRows(columns_, rows);
}

void SqlExecuteOperation::report()
{
    SQLStatementObject* owner = statement();
    if (!owner)
        return;
    unlinkStatement();
    owner->recycleParameters(std::move(parameters_));
    owner->finishExecution(*connection(), outcome, cancelled_, rowsAffected_, lastInsertRowId_, responder());
}

} // namespace api
