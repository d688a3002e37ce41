#include "api/natives/storage/SQLConnectionObject.h"

#include "api/natives/media/SoundScript.h"
#include "api/natives/net/NetText.h"
#include "api/natives/net/ScriptCalls.h"
#include "api/natives/storage/FileObject.h"
#include "api/natives/storage/SQLStatementObject.h"
#include "api/natives/storage/SqlConnectionOperations.h"
#include "api/natives/storage/SqlSchemaOperation.h"
#include "api/natives/storage/SqlWorker.h"

#include "player/core/ASyncManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/NetworkServices.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "storage/sql/EngineConnection.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <sqlite3.h>

#include <cstring>

namespace api {

namespace {

constexpr int32_t kConnectionAlreadyOpen = 3101;
constexpr int32_t kConnectionInvalidName = 3102;
constexpr int32_t kConnectionInTransaction = 3103;
constexpr int32_t kConnectionNotOpen = 3104;
constexpr int32_t kConnectionNoTransaction = 3105;
constexpr int32_t kConnectionInvalidSchemaType = 3111;
constexpr int32_t kConnectionInvalidLockType = 3112;
constexpr int32_t kConnectionNotAFile = 3113;
constexpr int32_t kConnectionInvalidOpenMode = 3114;
constexpr int32_t kConnectionInvalidPageSize = 3139;
constexpr int32_t kConnectionInvalidKeySize = 3140;
constexpr int32_t kConnectionUnsupportedConfiguration = 3141;
constexpr int32_t kConnectionInvalidParameter = 2004;
constexpr int32_t kConnectionNullParameter = 2007;
constexpr int32_t kConnectionSharedBytes = 3735;
constexpr size_t kConnectionKeyLength = 16;
constexpr const char* kConnectionSavepointPrefix = "$tarnyx_sp$";

std::string utf8(vm::String* text)
{
    return text ? NetText::utf8Of(text) : std::string();
}

} // namespace

SQLConnectionObject::SQLConnectionObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

// A synchronous connection still open is closed here with its transaction rolled back, never
// committed: content that forgot to close cannot have meant half its work to stay.
SQLConnectionObject::~SQLConnectionObject()
{
    if (SqlOperation* operation = currentOperation.load())
        operation->release();
    if (worker)
        worker->detachConnection();
    {
        std::lock_guard<std::mutex> hold(statementsLock);
        for (SQLStatementObject* statement : statements)
            statement->forgetConnection();
        statements.clear();
    }
    // An asynchronous connection's handle is its worker's to close.
    if (sqlite3* handle = db.load(); handle && (synchronous || !worker)) {
        sqlite3_update_hook(handle, nullptr, nullptr);
        if (storage::sql::inTransaction(handle))
            sqlite3_exec(handle, "rollback;", nullptr, nullptr, nullptr);
        sqlite3_close_v2(handle);
    }
    db.store(nullptr);
    gc::RCObject::clearSlot(&schemaResults_);
    for (vm::ClassClosure*& type : classes_)
        gc::RCObject::clearSlot(&type);
    for (vm::String*& type : eventTypes_)
        gc::RCObject::clearSlot(&type);
    gc::RCObject::clearSlot(&currentSchemaResult);
}

void SQLConnectionObject::link(SQLStatementObject* statement)
{
    std::lock_guard<std::mutex> hold(statementsLock);
    statements.push_back(statement);
}

void SQLConnectionObject::unlink(SQLStatementObject* statement)
{
    std::lock_guard<std::mutex> hold(statementsLock);
    std::erase(statements, statement);
}

SqlWorker* SQLConnectionObject::workerFor(bool create)
{
    if (synchronous)
        return nullptr;
    if (worker && !worker->closed)
        return worker;
    if (!create)
        return nullptr;
    auto* made = new SqlWorker(&playerCore()->player(), *this);
    made->start();
    if (sqlite3* handle = db.load())
        made->setDbHandle(handle);
    worker = made;
    workerId = made->id;
    return made;
}

int32_t SQLConnectionObject::contentVersion()
{
    player::SecurityContext* context = static_cast<player::PlayerToplevel*>(toplevel())->currentSecurityContext();
    // Without running content the newest rules apply.
    return context ? context->contentVersion() : INT32_MAX;
}

bool SQLConnectionObject::debuggerAttached()
{
    return core()->debugger != nullptr;
}

vm::ArrayObject* SQLConnectionObject::schemaResults()
{
    if (!schemaResults_) {
        auto* arrays = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray));
        gc::GC::writeBarrierRC(collector(), this, &schemaResults_, arrays->newArray());
    }
    return schemaResults_;
}

vm::ClassClosure* SQLConnectionObject::scriptClass(ScriptClass which)
{
    static const char* const names[] = {"skellan.events.SQLEvent",       "skellan.events.SQLErrorEvent",
                                        "skellan.errors.SQLError",       "skellan.data.SQLResult",
                                        "skellan.events.SQLUpdateEvent", "skellan.errors.SQLErrorOperation"};
    vm::ClassClosure*& slot = classes_[int(which)];
    if (!slot)
        gc::GC::writeBarrierRC(collector(), this, &slot,
                               SoundScript::requireClass(static_cast<player::PlayerToplevel*>(toplevel()), names[int(which)]));
    return slot;
}

vm::String* SQLConnectionObject::eventType(const char* name)
{
    static const char* const names[kEventTypeCount] = {
        "RESULT", "OPEN", "CLOSE", "BEGIN", "COMMIT", "ROLLBACK", "SET_SAVEPOINT", "RELEASE_SAVEPOINT", "ROLLBACK_TO_SAVEPOINT",
        "ATTACH", "DETACH", "ANALYZE", "DEANALYZE", "COMPACT", "REENCRYPT", "SCHEMA", "CANCEL"};
    vm::ClassClosure* events = scriptClass(ScriptClass::event);
    vm::VMCore* core = this->core();
    auto typeOf = [&] {
        const vm::Atom type = toplevel()->getPublicProperty(events->toAtom(), core->internStringLatin1(name));
        return core->internString(core->atomToString(type));
    };
    for (int i = 0; i < kEventTypeCount; ++i) {
        if (std::strcmp(names[i], name) != 0)
            continue;
        if (!eventTypes_[i])
            gc::GC::writeBarrierRC(collector(), this, &eventTypes_[i], typeOf());
        return eventTypes_[i];
    }
    return typeOf();
}

void SQLConnectionObject::setCurrentSchemaResult(vm::VMObject* result)
{
    gc::GC::writeBarrierRC(collector(), this, &currentSchemaResult, result);
}

int64_t SQLConnectionObject::pragma(const char* name)
{
    sqlite3* handle = db.load();
    if (!handle)
        return 0;
    sqlite3_stmt* statement = nullptr;
    int64_t value = 0;
    if (sqlite3_prepare_v2(handle, (std::string("PRAGMA ") + name).c_str(), -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

bool SQLConnectionObject::get_autoCompact()
{
    return get_connected() && pragma("auto_vacuum") == 1;
}

uint32_t SQLConnectionObject::get_cacheSize()
{
    return get_connected() ? uint32_t(pragma("cache_size")) : 0;
}

void SQLConnectionObject::set_cacheSize(uint32_t value)
{
    checkConnected();
    checkNotInTransaction();
    if (sqlite3* handle = db.load())
        sqlite3_exec(handle, ("PRAGMA cache_size = " + std::to_string(int32_t(value))).c_str(), nullptr, nullptr, nullptr);
}

int32_t SQLConnectionObject::get_pageSize()
{
    return get_connected() ? int32_t(pragma("page_size")) : 0;
}

bool SQLConnectionObject::get_inTransaction()
{
    sqlite3* handle = db.load();
    return handle && storage::sql::inTransaction(handle);
}

double SQLConnectionObject::get_totalChanges()
{
    sqlite3* handle = db.load();
    return handle ? double(sqlite3_total_changes(handle)) : 0;
}

double SQLConnectionObject::get_lastInsertRowID()
{
    sqlite3* handle = db.load();
    return get_connected() && handle ? double(sqlite3_last_insert_rowid(handle)) : 0;
}

vm::String* SQLConnectionObject::get_columnNameStyle()
{
    static const char* const names[] = {"default", "short", "long"};
    return core()->internStringLatin1(get_connected() ? names[columnNameStyle] : names[0]);
}

void SQLConnectionObject::set_columnNameStyle(vm::String* value)
{
    checkConnected();
    if (!value)
        toplevel()->throwTypeError(kConnectionNullParameter, core()->internStringLatin1("columnNameStyle"));
    const std::string style = utf8(value);
    columnNameStyle = style == "short" ? 1 : style == "long" ? 2 : 0;
    const char* shortNames = columnNameStyle == 1 ? "PRAGMA short_column_names = 1" : "PRAGMA short_column_names = 0";
    const char* fullNames = columnNameStyle == 2 ? "PRAGMA full_column_names = 1" : "PRAGMA full_column_names = 0";
    sqlite3* handle = db.load();
    if (!handle || sqlite3_exec(handle, shortNames, nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_exec(handle, fullNames, nullptr, nullptr, nullptr) != SQLITE_OK)
        toplevel()->throwArgumentError(kConnectionInvalidParameter);
    // Column names are fixed when a statement is prepared.
    std::lock_guard<std::mutex> hold(statementsLock);
    for (SQLStatementObject* statement : statements)
        statement->requirePreparation();
}

void SQLConnectionObject::checkConnected()
{
    if (!get_connected())
        toplevel()->throwError(vm::kClassIllegalOperationError, kConnectionNotOpen);
}

void SQLConnectionObject::checkNotInTransaction()
{
    if (get_inTransaction())
        toplevel()->throwError(vm::kClassIllegalOperationError, kConnectionInTransaction);
}

void SQLConnectionObject::checkTransactionActive()
{
    if (!allowCommitRollback_ && !get_inTransaction())
        toplevel()->throwError(vm::kClassIllegalOperationError, kConnectionNoTransaction);
}

void SQLConnectionObject::checkKey(vm::VMObject* key, bool hasReference)
{
    if (!key)
        return;
    if (static_cast<vm::ByteArrayObject*>(key)->bytes().length() != kConnectionKeyLength)
        toplevel()->throwArgumentError(kConnectionInvalidKeySize);
    // An in-memory database is never encrypted.
    if (!hasReference)
        toplevel()->throwArgumentError(kConnectionUnsupportedConfiguration);
}

std::vector<uint8_t> SQLConnectionObject::keyBytes(vm::VMObject* key)
{
    if (!key)
        return {};
    const vm::ByteArray& bytes = static_cast<vm::ByteArrayObject*>(key)->bytes();
    return std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.length());
}

SQLConnectionObject::FileTarget SQLConnectionObject::fileTarget(vm::Atom reference)
{
    FileTarget target;
    if (vm::atomIsNullOrUndefined(reference)) {
        target.path = ":memory:";
        return target;
    }
    vm::VMObject* object = ScriptCalls::objectOf(reference);
    if (!object || !isInstanceOfClassNamed(object, "skellan.filesystem.File"))
        toplevel()->throwArgumentError(kConnectionNotAFile);
    auto* file = static_cast<FileObject*>(object);
    target.existed = file->get_exists();
    target.path = file->path().text();
    return target;
}

void SQLConnectionObject::open(vm::Atom reference, vm::String* openMode, bool autoCompact, int32_t pageSize, vm::VMObject* key)
{
    openWith(reference, openMode, nullptr, autoCompact, pageSize, key, true);
}

void SQLConnectionObject::openAsync(vm::Atom reference, vm::String* openMode, vm::VMObject* responder, bool autoCompact, int32_t pageSize,
                                    vm::VMObject* key)
{
    openWith(reference, openMode, responder, autoCompact, pageSize, key, false);
}

void SQLConnectionObject::openWith(vm::Atom reference, vm::String* openMode, vm::VMObject* responder, bool autoCompact, int32_t pageSize,
                                   vm::VMObject* key, bool synchronousMode)
{
    if (get_connected())
        toplevel()->throwError(vm::kClassIllegalOperationError, kConnectionAlreadyOpen);
    checkKey(key, !vm::atomIsNullOrUndefined(reference));
    const std::string mode = utf8(openMode);
    SqlOpenRequest request;
    if (openMode && mode == "read")
        request.openFlags = sqlOpenRead;
    else if (openMode && mode == "create")
        request.openFlags = sqlOpenCreate;
    else if (openMode && mode == "update")
        request.openFlags = sqlOpenUpdate;
    else
        toplevel()->throwArgumentError(kConnectionInvalidOpenMode);
    if (!sqlPageSizeValid(pageSize, request.openFlags))
        toplevel()->throwArgumentError(kConnectionInvalidPageSize);
    if (key && static_cast<vm::ByteArrayObject*>(key)->bytes().isSharedStorage())
        toplevel()->throwArgumentError(kConnectionSharedBytes);
    FileTarget target = fileTarget(reference);
    request.path = std::move(target.path);
    request.fileExisted = target.existed;
    request.autoCompact = autoCompact;
    request.pageSize = pageSize;
    request.hasKey = key != nullptr;
    request.key = keyBytes(key);
    synchronous = synchronousMode;
    opening = true;
    sqlSubmit(*this, new SqlOpenOperation(*this, responder, std::move(request)));
}

void SQLConnectionObject::close(vm::VMObject* responder)
{
    allowCommitRollback_ = false;
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray));
    gc::GC::writeBarrierRC(collector(), this, &schemaResults_, arrays->newArray());
    sqlite3* handle = db.exchange(nullptr);
    closing = true;
    sqlSubmit(*this, new SqlCloseOperation(*this, responder, handle));
}

void SQLConnectionObject::submitText(const char* name, std::string sql, vm::VMObject* responder, bool takeEngineDetails,
                                     bool singleStatement)
{
    sqlSubmit(*this, new SqlTextOperation(*this, responder, name, std::move(sql), takeEngineDetails, singleStatement));
}

void SQLConnectionObject::begin(vm::String* option, vm::VMObject* responder)
{
    checkConnected();
    if (!get_inTransaction()) {
        const std::string lockType = utf8(option);
        if (!lockType.empty() && lockType != "deferred" && lockType != "exclusive" && lockType != "immediate")
            toplevel()->throwArgumentError(kConnectionInvalidLockType);
        submitText("BEGIN", "begin " + lockType + ";", responder, true, true);
    }
    allowCommitRollback_ = true;
}

void SQLConnectionObject::commit(vm::VMObject* responder)
{
    checkConnected();
    checkTransactionActive();
    allowCommitRollback_ = false;
    submitText("COMMIT", "commit;", responder, true, false);
}

void SQLConnectionObject::rollback(vm::VMObject* responder)
{
    checkConnected();
    checkTransactionActive();
    allowCommitRollback_ = false;
    submitText("ROLLBACK", "rollback;", responder, true, false);
}

std::string SQLConnectionObject::savepointName(vm::String* name, bool create)
{
    std::string chosen;
    if (!name) {
        if (create) {
            chosen = kConnectionSavepointPrefix + std::to_string(savepoints_.size());
            savepoints_.push_back(chosen);
        } else if (!savepoints_.empty()) {
            chosen = savepoints_.back();
            savepoints_.pop_back();
        }
    } else {
        if (name->isEmpty())
            toplevel()->throwArgumentError(kConnectionUnsupportedConfiguration);
        chosen = utf8(name);
    }
    return sqlQuotedIdentifier(chosen);
}

void SQLConnectionObject::setSavepoint(vm::String* name, vm::VMObject* responder)
{
    checkConnected();
    submitText("SET_SAVEPOINT", "savepoint " + savepointName(name, true) + ";", responder, true, true);
    allowCommitRollback_ = true;
}

void SQLConnectionObject::releaseSavepoint(vm::String* name, vm::VMObject* responder)
{
    checkConnected();
    checkTransactionActive();
    submitText("RELEASE_SAVEPOINT", "release savepoint " + savepointName(name, false) + ";", responder, true, true);
}

void SQLConnectionObject::rollbackToSavepoint(vm::String* name, vm::VMObject* responder)
{
    checkConnected();
    checkTransactionActive();
    submitText("ROLLBACK_TO_SAVEPOINT", "rollback to " + savepointName(name, false) + ";", responder, true, true);
}

void SQLConnectionObject::attach(vm::String* name, vm::Atom reference, vm::VMObject* responder, vm::VMObject* key)
{
    if (!name || name->isEmpty())
        toplevel()->throwArgumentError(kConnectionInvalidName);
    checkConnected();
    checkNotInTransaction();
    checkKey(key, !vm::atomIsNullOrUndefined(reference));
    FileTarget target = fileTarget(reference);
    sqlSubmit(*this, new SqlAttachOperation(*this, responder, std::move(target.path), target.existed, utf8(name), key != nullptr,
                                            keyBytes(key)));
}

void SQLConnectionObject::detach(vm::String* name, vm::VMObject* responder)
{
    if (!name || name->isEmpty())
        toplevel()->throwArgumentError(kConnectionInvalidName);
    checkConnected();
    checkNotInTransaction();
    submitText("DETACH", sqlDetachText(utf8(name)), responder, true, false);
}

void SQLConnectionObject::analyze(vm::String* resourceName, vm::VMObject* responder)
{
    checkConnected();
    const std::string name = utf8(resourceName);
    submitText("ANALYZE", sqlAnalyzeText(resourceName ? &name : nullptr), responder, true, false);
}

void SQLConnectionObject::deanalyze(vm::VMObject* responder)
{
    checkConnected();
    checkNotInTransaction();
    submitText("DEANALYZE", "delete from sqlite_stat1;", responder, true, false);
}

void SQLConnectionObject::compact(vm::VMObject* responder)
{
    checkConnected();
    checkNotInTransaction();
    submitText("COMPACT", "vacuum;", responder, false, false);
}

void SQLConnectionObject::cancel(vm::VMObject* responder)
{
    checkConnected();
    if (sqlite3* handle = db.load())
        sqlite3_interrupt(handle);
    if (SqlWorker* worker = workerFor(false)) {
        {
            std::lock_guard<std::mutex> hold(statementsLock);
            for (SQLStatementObject* statement : statements)
                statement->cancelRequested = true;
        }
        worker->requestCancel(responder);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(statementsLock);
        for (SQLStatementObject* statement : statements)
            statement->finalizePrepared();
    }
    if (get_inTransaction())
        submitText("ROLLBACK", "rollback;", responder, true, false);
}

void SQLConnectionObject::reencrypt(vm::VMObject* key, vm::VMObject* responder)
{
    checkConnected();
    checkNotInTransaction();
    checkKey(key, true);
    if (!key)
        toplevel()->throwArgumentError(kConnectionNullParameter, core()->internStringLatin1("newEncryptionKey"));
    sqlSubmit(*this, new SqlRekeyOperation(*this, responder, keyBytes(key)));
}

void SQLConnectionObject::loadSchema(vm::VMObject* type, vm::String* name, vm::String* database, bool includeColumns,
                                     vm::VMObject* responder)
{
    checkConnected();
    std::string kind;
    bool hasKind = type != nullptr;
    if (type) {
        static const std::pair<const char*, const char*> kinds[] = {{"skellan.data.SQLIndexSchema", "index"},
                                                                    {"skellan.data.SQLTableSchema", "table"},
                                                                    {"skellan.data.SQLTriggerSchema", "trigger"},
                                                                    {"skellan.data.SQLViewSchema", "view"}};
        auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
        for (const auto& [className, word] : kinds) {
            vm::ClassClosure* candidate = toplevel->getClassByName(toplevel->movieDomainEnv(), core()->internStringLatin1(className));
            if (candidate == type) {
                kind = word;
                break;
            }
        }
        if (kind.empty())
            toplevel->throwArgumentError(kConnectionInvalidSchemaType);
    }
    const std::string schemaName = utf8(name);
    sqlSubmit(*this, new SqlSchemaOperation(*this, responder, hasKind ? &kind : nullptr, name ? &schemaName : nullptr,
                                            database ? utf8(database) : std::string("main"), includeColumns));
}

vm::VMObject* SQLConnectionObject::getSchemaResult()
{
    vm::ArrayObject* results = schemaResults();
    const uint32_t length = results->getLengthProperty();
    if (length == 0)
        return nullptr;
    const vm::Atom last = results->getUintProperty(length - 1);
    results->setLengthProperty(length - 1);
    return ScriptCalls::objectOf(last);
}

bool SQLConnectionObject::isUpdateType(vm::String* type)
{
    const std::string text = utf8(type);
    return text == "update" || text == "insert" || text == "delete";
}

bool SQLConnectionObject::hasListener(const char* type)
{
    return hasEventListener(core()->internStringLatin1(type));
}

// The count follows calls, not distinct listeners, and never goes below zero.
void SQLConnectionObject::addEventListener(vm::String* type, vm::VMObject* listener, bool useCapture, int32_t priority,
                                           bool useWeakReference)
{
    EventDispatcherObject::addEventListener(type, listener, useCapture, priority, useWeakReference);
    if (type && isUpdateType(type) && hasEventListener(type))
        registerUpdateNotification();
}

void SQLConnectionObject::removeEventListener(vm::String* type, vm::VMObject* listener, bool useCapture)
{
    if (type && isUpdateType(type) && hasEventListener(type))
        unregisterUpdateNotification();
    EventDispatcherObject::removeEventListener(type, listener, useCapture);
}

} // namespace api
