#include "api/natives/storage/SqlOperation.h"

#include "api/natives/net/NetText.h"
#include "api/natives/net/ScriptCalls.h"
#include "api/natives/storage/SQLConnectionObject.h"
#include "api/natives/storage/SqlEngine.h"
#include "api/natives/storage/SqlWorker.h"
#include "api/natives/system/ResponderObject.h"

#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "player/core/script/ScriptApiServices.h"

#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <sqlite3.h>

namespace api {

SqlOperation::SqlOperation(SQLConnectionObject& connection, vm::VMObject* responder, const char* name)
    : name(name), contentVersion(connection.contentVersion()), holds_(std::in_place), owner_(&connection),
      dbAtCreation_(connection.db.load()), openingAtCreation_(connection.opening)
{
    holds_->connection.hold(&connection);
    holds_->responder.hold(responder);
}

// Work whose completion is never delivered (the player purges its message, a shutdown drops it)
// goes without being released first.
SqlOperation::~SqlOperation()
{
    SqlOperation::release();
}

SQLConnectionObject* SqlOperation::connection() const
{
    return holds_ ? static_cast<SQLConnectionObject*>(holds_->connection.get()) : nullptr;
}

vm::VMObject* SqlOperation::responder() const
{
    return holds_ ? static_cast<vm::VMObject*>(holds_->responder.get()) : nullptr;
}

sqlite3* SqlOperation::bodyHandle()
{
    if (dbAtCreation_ || !openingAtCreation_)
        return dbAtCreation_;
    std::unique_lock<std::mutex> link;
    SQLConnectionObject* owner = lockConnection(link);
    return owner ? owner->db.load() : nullptr;
}

SQLConnectionObject* SqlOperation::lockConnection(std::unique_lock<std::mutex>& lock)
{
    lock = std::unique_lock<std::mutex>(linkLock_);
    return released_ ? nullptr : owner_;
}

vm::VMObject* SqlOperation::subject() const
{
    return holds_ ? static_cast<vm::VMObject*>(holds_->subject.get()) : nullptr;
}

void SqlOperation::holdSubject(vm::VMObject* object)
{
    holds_->subject.hold(object);
}

void SqlOperation::performLocked()
{
    std::lock_guard<std::mutex> hold(lock_);
    perform();
}

void SqlOperation::perform()
{
    // Run at once, the work never meets another thread.
    std::unique_lock<std::mutex> hold(linkLock_, std::defer_lock);
    if (!synchronousRun)
        hold.lock();
    if (!released_) {
        owner_->currentOperation.store(this);
        linked_ = true;
    }
    if (hold)
        hold.unlock();
    body();
    if (!synchronousRun)
        hold.lock();
    if (linked_) {
        SqlOperation* self = this;
        owner_->currentOperation.compare_exchange_strong(self, nullptr);
        linked_ = false;
    }
}

void SqlOperation::deliverOnPlayer()
{
    if (connection())
        report();
    release();
}

void SqlOperation::release()
{
    {
        std::unique_lock<std::mutex> hold(linkLock_, std::defer_lock);
        if (!synchronousRun)
            hold.lock();
        if (linked_) {
            SqlOperation* self = this;
            owner_->currentOperation.compare_exchange_strong(self, nullptr);
            linked_ = false;
        }
        released_ = true;
    }
    holds_.reset();
}

bool SqlOperation::isCancelled()
{
    if (!cancelSeen_ && worker && worker->cancelRequested())
        cancelSeen_ = true;
    return cancelSeen_;
}

void SqlOperation::report()
{
    SQLConnectionObject& owner = *connection();
    if (outcome.ok())
        sqlReportSuccess(owner, owner, name, responder(), nullptr);
    else
        sqlReportError(owner, owner, outcome, name, owner.synchronous, responder());
}

SqlTextOperation::SqlTextOperation(SQLConnectionObject& connection, vm::VMObject* responder, const char* name, std::string sql,
                                   bool takeEngineDetails, bool singleStatement)
    : SqlOperation(connection, responder, name), sql_(std::move(sql)),
      takeEngineDetails_(takeEngineDetails), singleStatement_(singleStatement)
{
}

void SqlTextOperation::body()
{
    sqlite3* db = bodyHandle();
    if (!db) {
        outcome.fail(1, sqlDetailMustBeOpen, sqlDetailText(sqlDetailMustBeOpen));
        return;
    }
    outcome = singleStatement_ ? sqlRunSingleStatement(db, sql_) : sqlRunText(db, sql_, takeEngineDetails_);
}

void sqlSubmit(SQLConnectionObject& connection, SqlOperation* operation)
{
    std::unique_ptr<SqlOperation> owned(operation);
    if (SqlWorker* worker = connection.workerFor(true)) {
        operation->worker = worker;
        worker->enqueue(owned.release());
        return;
    }
    // A thrown SQLError leaves through here; the operation goes with the unwinding.
    operation->synchronousRun = true;
    operation->perform();
    operation->deliverOnPlayer();
}

namespace {

player::PlayerQvmCore* playerCoreOf(vm::VMObject& object)
{
    return static_cast<player::PlayerQvmCore*>(object.core());
}

vm::String* latin1(vm::VMObject& object, const char* text)
{
    return object.core()->internStringLatin1(text);
}

// A static constant of a class, read by its name ("OPEN" of SQLEvent is "open").
vm::Atom constantOf(vm::ClassClosure* type, const char* name)
{
    return type->toplevel()->getPublicProperty(type->toAtom(), type->core()->internStringLatin1(name));
}

vm::VMObject* constructOf(vm::ClassClosure* type, std::initializer_list<vm::Atom> arguments)
{
    vm::Atom argv[8] = {type->toAtom()};
    int32_t count = 0;
    for (vm::Atom argument : arguments)
        argv[1 + count++] = argument;
    return ScriptCalls::objectOf(type->construct(count, argv));
}

// Runs work with what script throws in it reported as uncaught.
template <class Work>
void guarded(EventDispatcherObject& target, Work&& work)
{
    player::PlayerQvmCore* core = playerCoreOf(target);
    player::PlayerQvmCore::ScriptEntry entry(core);
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        work();
        region.leave();
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        core->reportUncaughtError(core->currentException, static_cast<player::PlayerToplevel*>(target.toplevel()));
    }
}

} // namespace

void sqlReportSuccess(SQLConnectionObject& connection, EventDispatcherObject& target, const char* name, vm::VMObject* responder,
                      vm::VMObject* value)
{
    auto* holder = static_cast<ResponderObject*>(responder);
    if (value && holder) {
        ResponderObject::invoke(holder, holder->resultFunction(), value->toAtom());
        return;
    }
    guarded(target, [&] {
        vm::String* type = connection.eventType(name);
        // Nobody could see an event without a listener.
        if (!holder && !target.willTriggerType(type, true))
            return;
        vm::ClassClosure* eventClass = connection.scriptClass(SQLConnectionObject::ScriptClass::event);
        vm::VMObject* event = constructOf(eventClass, {type->toAtom(), vm::kFalseAtom, vm::kFalseAtom});
        if (holder)
            ResponderObject::invoke(holder, holder->resultFunction(), event->toAtom());
        else
            target.dispatchEventFunction(event);
    });
}

void sqlReportError(SQLConnectionObject& connection, EventDispatcherObject& target, const SqlOutcome& outcome, const char* name,
                    bool synchronous, vm::VMObject* responder)
{
    player::PlayerQvmCore* core = playerCoreOf(target);
    const int32_t errorId = sqlErrorId(outcome.code);
    const vm::Atom operation = constantOf(connection.scriptClass(SQLConnectionObject::ScriptClass::errorOperation), name);
    vm::String* message = core->formatPlayerError(errorId, nullptr, 0);
    vm::String* details = NetText::stringOf(core, outcome.details);
    auto* arrayClass = static_cast<vm::ArrayClass*>(target.toplevel()->getClass(vm::kClassArray));
    vm::ArrayObject* arguments = arrayClass->newArray();
    for (const std::string& argument : outcome.detailArguments)
        arguments->setUintProperty(arguments->getLengthProperty(), NetText::stringOf(core, argument)->toAtom());
    vm::VMObject* error = constructOf(connection.scriptClass(SQLConnectionObject::ScriptClass::error),
                                      {operation, details->toAtom(), message->toAtom(), core->intToAtom(errorId),
                                                  core->intToAtom(outcome.detailId), arguments->toAtom()});
    auto* holder = static_cast<ResponderObject*>(responder);
    if (holder) {
        ResponderObject::invoke(holder, holder->statusFunction(), error->toAtom());
        return;
    }
    if (synchronous)
        core->throwAtom(error->toAtom());
    vm::String* errorType = latin1(target, "error");
    if (target.hasEventListener(errorType)) {
        guarded(target, [&] {
            vm::VMObject* event = constructOf(connection.scriptClass(SQLConnectionObject::ScriptClass::errorEvent),
                                              {errorType->toAtom(), vm::kFalseAtom, vm::kFalseAtom, error->toAtom()});
            target.dispatchEventFunction(event);
        });
        return;
    }
    vm::VMObject* event = constructOf(connection.scriptClass(SQLConnectionObject::ScriptClass::errorEvent),
                                      {errorType->toAtom(), vm::kFalseAtom, vm::kFalseAtom, error->toAtom()});
    if (!target.reportUnhandledEvent(event))
        return;
    vm::String* eventName = latin1(target, "SQLErrorEvent");
    std::string line = NetText::utf8Of(core->formatPlayerError(2044, &eventName, 1));
    line += " errorID=" + std::to_string(errorId);
    line += ", operation=" + NetText::utf8Of(core->atomToString(operation));
    line += " , message=" + NetText::utf8Of(message);
    line += " , details=" + outcome.details;
    core->api().traceLine(line);
}

} // namespace api
