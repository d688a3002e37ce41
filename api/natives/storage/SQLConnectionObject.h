#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace vm {
class ClassClosure;
}

namespace api {

class SqlOperation;
class SqlWorker;
class SQLStatementObject;

// The native half of a script SQLConnection: the engine handle, the mode fixed by the first open,
// the worker of an asynchronous connection and the statements that run on it. The public methods
// check arguments and state the way the class promises before any work is built.
class SQLConnectionObject : public EventDispatcherObject {
public:
    SQLConnectionObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~SQLConnectionObject() override;

    // --- script methods ---
    bool get_autoCompact();
    bool get_connected() { return db.load() || closing || opening; }
    uint32_t get_cacheSize();
    void set_cacheSize(uint32_t value);
    vm::String* get_columnNameStyle();
    void set_columnNameStyle(vm::String* value);
    bool get_inTransaction();
    double get_lastInsertRowID();
    int32_t get_pageSize();
    double get_totalChanges();
    void open(vm::Atom reference, vm::String* openMode, bool autoCompact, int32_t pageSize, vm::VMObject* key);
    void openAsync(vm::Atom reference, vm::String* openMode, vm::VMObject* responder, bool autoCompact, int32_t pageSize,
                   vm::VMObject* key);
    void close(vm::VMObject* responder);
    void begin(vm::String* option, vm::VMObject* responder);
    void commit(vm::VMObject* responder);
    void rollback(vm::VMObject* responder);
    void setSavepoint(vm::String* name, vm::VMObject* responder);
    void releaseSavepoint(vm::String* name, vm::VMObject* responder);
    void rollbackToSavepoint(vm::String* name, vm::VMObject* responder);
    void attach(vm::String* name, vm::Atom reference, vm::VMObject* responder, vm::VMObject* key);
    void detach(vm::String* name, vm::VMObject* responder);
    void analyze(vm::String* resourceName, vm::VMObject* responder);
    void deanalyze(vm::VMObject* responder);
    void compact(vm::VMObject* responder);
    void cancel(vm::VMObject* responder);
    void reencrypt(vm::VMObject* key, vm::VMObject* responder);
    void loadSchema(vm::VMObject* type, vm::String* name, vm::String* database, bool includeColumns, vm::VMObject* responder);
    vm::VMObject* getSchemaResult();
    void addEventListener(vm::String* type, vm::VMObject* listener, bool useCapture, int32_t priority, bool useWeakReference);
    void removeEventListener(vm::String* type, vm::VMObject* listener, bool useCapture);
    void registerUpdateNotification() { ++updateListeners; }
    void unregisterUpdateNotification()
    {
        if (updateListeners > 0)
            --updateListeners;
    }

    // --- the operations' side ---
    // The handle is written by the open and close bodies on the worker and read by script.
    std::atomic<sqlite3*> db {nullptr};
    bool synchronous = true;
    bool closing = false;
    // An open is queued or running.
    bool opening = false;
    int64_t workerId = 0;
    // The registered worker, cleared by the worker when it retires or goes.
    SqlWorker* worker = nullptr;
    // The work running on the engine: linked by the work itself on the worker, read here when the
    // connection is finalized first.
    std::atomic<SqlOperation*> currentOperation {nullptr};
    int32_t updateListeners = 0;
    int32_t columnNameStyle = 0;
    // Guards the list: a cancel on the worker finalizes the statements' engine statements.
    std::mutex statementsLock;
    std::vector<SQLStatementObject*> statements;

    // The worker of an asynchronous connection; null for a synchronous one or while the player's
    // core goes away. Made on demand when asked to.
    SqlWorker* workerFor(bool create);
    int32_t contentVersion();
    bool debuggerAttached();
    vm::ArrayObject* schemaResults();
    // The result being filled by a running schema load.
    vm::VMObject* currentSchemaResult = nullptr;
    void setCurrentSchemaResult(vm::VMObject* result);
    bool hasListener(const char* type);

    // The script classes the outcomes are made of, looked up once per connection.
    enum class ScriptClass { event, errorEvent, error, result, updateEvent, errorOperation, count };
    vm::ClassClosure* scriptClass(ScriptClass which);
    // The SQLEvent type named by an operation's constant ("RESULT" is "result"), interned; read
    // from the class once per connection, as the class constants cannot change.
    vm::String* eventType(const char* name);

    void link(SQLStatementObject* statement);
    void unlink(SQLStatementObject* statement);

private:
    struct FileTarget {
        std::string path;
        bool existed = false;
    };
    FileTarget fileTarget(vm::Atom reference);
    void openWith(vm::Atom reference, vm::String* openMode, vm::VMObject* responder, bool autoCompact, int32_t pageSize,
                  vm::VMObject* key, bool synchronousMode);
    void checkConnected();
    void checkNotInTransaction();
    void checkTransactionActive();
    void checkKey(vm::VMObject* key, bool hasReference);
    std::string savepointName(vm::String* name, bool create);
    void submitText(const char* name, std::string sql, vm::VMObject* responder, bool takeEngineDetails, bool singleStatement);
    std::vector<uint8_t> keyBytes(vm::VMObject* key);
    int64_t pragma(const char* name);
    bool isUpdateType(vm::String* type);

    bool allowCommitRollback_ = false;
    std::vector<std::string> savepoints_;
    vm::ArrayObject* schemaResults_ = nullptr;
    vm::ClassClosure* classes_[int(ScriptClass::count)] = {};
    static constexpr int kEventTypeCount = 17;
    vm::String* eventTypes_[kEventTypeCount] = {};
};

} // namespace api
