#pragma once

#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/storage/SqlStatementEngine.h"

#include "vm/abc/Multiname.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3_stmt;

namespace vm {
class ArrayObject;
class ClassClosure;
class VTable;
}

namespace api {

class SQLConnectionObject;
class SqlExecuteOperation;

// The native half of a script SQLStatement: the text and parameters script set, the connection,
// the engine statement kept between executions, and the results waiting for getResult.
class SQLStatementObject : public EventDispatcherObject {
public:
    SQLStatementObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~SQLStatementObject() override;

    // --- script methods ---
    vm::String* get_text();
    void set_text(vm::String* value);
    vm::Atom get_parameters();
    bool get_executing() { return isExecuting(); }
    bool isExecuting() { return executing || !needsReset; }
    bool isSQLComplete(vm::String* text);
    vm::VMObject* get_sqlConnection();
    void set_sqlConnection(vm::VMObject* connection);
    vm::VMObject* get_itemClass();
    void set_itemClass(vm::VMObject* type);
    bool get_prepared() { return prepared != nullptr; }
    void execute(int32_t prefetch, vm::VMObject* responder);
    void next(int32_t prefetch, vm::VMObject* responder);
    void cancel();
    void clearParameters();
    vm::VMObject* getResult();

    // --- the operation's side ---
    sqlite3_stmt* prepared = nullptr;
    // The values the engine statement is bound to, read by it in place.
    std::vector<SqlParameter> boundParameters;
    bool needsReset = true;
    bool executing = false;
    // Set on the player thread, read between steps on the worker.
    std::atomic<bool> cancelRequested {false};
    int32_t statementKind = -1;
    SqlExecuteOperation* currentOperation = nullptr;

    SQLConnectionObject* connection() const { return connection_; }
    // Finalizes the engine statement and forgets its execution state.
    void finalizePrepared();
    // Player thread: rows of the running execution become objects of the item class.
    void convertRows(const SqlColumnTable& columns, const SqlRowBatch& rows);
    // Player thread: the end of an execution.
    void finishExecution(SQLConnectionObject& connection, const SqlOutcome& outcome, bool cancelled, double rowsAffected,
                         double lastInsertRowId, vm::VMObject* responder);
    // Column names changed: the next execute prepares its text again.
    void requirePreparation() { finalize_ = true; }
    // The connection is going: the statement no longer belongs to it.
    void forgetConnection();
    // Player thread: storage of an execution's parameters, done with, for the next capture.
    void recycleParameters(std::vector<SqlParameter>&& used);

private:
    void checkAllowed();
    std::vector<SqlParameter> captureParameters();
    vm::Atom convertValue(const SqlColumnTable::Column& column, const SqlRowBatch& rows, const SqlRowSnapshot::Value& value);
    vm::ArrayObject* resultsArray();
    // The public names the columns are stored under, interned once for as long as the columns stay.
    void useRowNames(const SqlColumnTable& columns);
    // Where each column lands in objects of the given class.
    void bindRowNames(vm::VTable* vtable);

    SQLConnectionObject* connection_ = nullptr;
    vm::String* sql_ = nullptr;
    vm::VMObject* parameters_ = nullptr;
    vm::VMObject* itemClass_ = nullptr;
    vm::ArrayObject* results_ = nullptr;
    vm::ArrayObject* currentData_ = nullptr;
    bool finalize_ = false;
    // The text as the engine takes it, copied once per text rather than once per execution.
    std::shared_ptr<const std::u16string> sqlUnits_;
    std::vector<SqlParameter> spareParameters_;
    // Keeps the interned names of rowNames_ alive.
    vm::ArrayObject* rowNameHolder_ = nullptr;
    std::vector<std::string> rowNameKeys_;
    std::vector<vm::Multiname> rowNames_;
    std::vector<intptr_t> rowBindings_;
    vm::VTable* rowVTable_ = nullptr;
};

} // namespace api
