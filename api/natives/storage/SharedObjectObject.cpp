#include "api/natives/storage/SharedObjectObject.h"

#include "api/natives/net/NetConnectionObject.h"
#include "api/natives/net/NetText.h"
#include "api/natives/net/ScriptCalls.h"
#include "api/natives/storage/ScriptSharedObjectData.h"
#include "api/natives/storage/SharedObjectClass.h"
#include "api/natives/storage/SharedObjectConnectionLink.h"

#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"
#include "storage/SharedObjectConnection.h"
#include "storage/SharedObjectHost.h"
#include "storage/SharedObjectList.h"
#include "storage/SharedObjectRemote.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <optional>
#include <string>
#include <vector>

namespace api {

namespace {

// The encoding of a remote object without a connection: the connection class's default.
constexpr uint32_t kDefaultConnectionEncoding = 3;

std::string pendingNameOf(vm::String* text)
{
    vm::Utf8Buffer buffer(text);
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

} // namespace

SharedObjectObject::SharedObjectObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

SharedObjectObject::~SharedObjectObject()
{
    // The record leaves the store without writing: other collected objects may be gone already.
    // The player writes every local copy when it closes.
    record_.reset();
    pendingChanges_.clear();
    gc::RCObject::clearSlot(&client_);
    gc::RCObject::clearSlot(&data_);
}

void SharedObjectObject::resetData()
{
    gc::GC::writeBarrierRC(collector(), this, &data_, toplevel()->objectClass()->newPlainInstance());
}

ScriptSharedObjectData& SharedObjectObject::createSharedObjectData()
{
    record_ = std::make_unique<ScriptSharedObjectData>(*this);
    return *record_;
}

void SharedObjectObject::dropRecord()
{
    record_.reset();
}

bool SharedObjectObject::isRemote() const
{
    return record_ && !(record_->flags & storage::SharedObjectCore::kLocalObject);
}

void SharedObjectObject::throwInvalid()
{
    toplevel()->throwError(vm::kClassError, 2159);
}

vm::Atom SharedObjectObject::client()
{
    return client_ ? client_->toAtom() : toAtom();
}

void SharedObjectObject::setClient(vm::Atom client)
{
    if (vm::atomKind(client) != vm::kObjectTag || vm::atomIsNull(client))
        toplevel()->throwTypeError(2004);
    // The object itself is the receiver when no other is set.
    auto* object = static_cast<vm::VMObject*>(vm::atomPointer(client));
    gc::GC::writeBarrierRC(collector(), this, &client_, object == this ? nullptr : object);
}

uint32_t SharedObjectObject::objectEncoding()
{
    if (!record_)
        throwInvalid();
    if (!isRemote())
        return objectEncoding_;
    return record_->connection ? uint32_t(record_->connection->objectEncoding()) : kDefaultConnectionEncoding;
}

void SharedObjectObject::setObjectEncoding(uint32_t encoding)
{
    vm::VMCore* core = toplevel()->core();
    if (encoding != 0 && encoding != 3)
        toplevel()->throwArgumentError(2008, core->internStringLatin1("objectEncoding"));
    if (!record_)
        throwInvalid();
    if (isRemote())
        toplevel()->throwError(vm::kClassReferenceError, 1074, core->internStringLatin1("objectEncoding"),
                               core->internStringLatin1("skellan.net::SharedObject"));
    objectEncoding_ = encoding;
}

void SharedObjectObject::setDirty(vm::String* propertyName)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(propertyName, "propertyName");
    if (!record_)
        throwInvalid();
    pendingChanges_[pendingNameOf(propertyName)] |= kChangedByScript;
    storage::markSharedObjectModified(*record_);
}

uint8_t SharedObjectObject::pendingFlags(const std::string& name) const
{
    const auto found = pendingChanges_.find(name);
    return found == pendingChanges_.end() ? 0 : uint8_t(found->second);
}

void SharedObjectObject::setPendingFlags(const std::string& name, uint32_t flags)
{
    pendingChanges_[name] = flags;
}

vm::Atom SharedObjectObject::invoke(uint32_t operation, vm::Atom* arguments, int32_t count)
{
    storage::SharedObjectList* list = record_ ? record_->list : nullptr;
    if (!list)
        return vm::kUndefinedAtom;
    vm::VMCore* core = toplevel()->core();
    const vm::Atom first = count > 0 ? arguments[0] : vm::kUndefinedAtom;
    switch (operation) {
    case kFlush: {
        const double minimum = core->atomToNumber(first);
        const int64_t minimumSize = minimum > 0 ? int64_t(std::min(minimum, 2147483647.0)) : 0;
        return list->flush(*record_, false, minimumSize) ? vm::kTrueAtom : vm::kFalseAtom;
    }
    case kClose:
        list->close(*record_);
        return vm::kUndefinedAtom;
    case kGetSize:
        return vm::integerAtom(list->size(*record_));
    case kSetFps:
        setSharedObjectFps(*list, *record_, core->atomToNumber(first));
        return vm::kUndefinedAtom;
    case kClear:
        list->clear(*record_);
        pendingChanges_.clear();
        return vm::kUndefinedAtom;
    case kConnect:
        return connect(first, count > 1 ? arguments[1] : vm::kUndefinedAtom) ? vm::kTrueAtom : vm::kFalseAtom;
    case kSend:
        send(arguments, count);
        return vm::kUndefinedAtom;
    default:
        return vm::kUndefinedAtom;
    }
}

bool SharedObjectObject::connect(vm::Atom connection, vm::Atom parameter)
{
    storage::SharedObjectList& list = *record_->list;
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    player::PlayerSystemServices* services = toplevel->systemServices();
    storage::SharedObjectHost* host = services ? services->sharedObjectHost() : nullptr;
    // The script half only passes NetConnections (or null) here.
    auto* owner = static_cast<NetConnectionObject*>(ScriptCalls::objectOf(connection));
    if (!owner || !owner->peer() || !host) {
        // A connect always leaves the previous connection first.
        storage::releaseSharedObject(list, *record_);
        return false;
    }
    std::optional<std::string> suffix;
    if (!vm::atomIsNullOrUndefined(parameter))
        suffix = pendingNameOf(toplevel->core()->atomToString(parameter));
    SharedObjectConnectionLink& link = owner->sharedObjectLink(list, SharedObjectClass::callerOrigin(toplevel, *host));
    return storage::connectSharedObject(list, *record_, link, suffix);
}

void SharedObjectObject::send(const vm::Atom* arguments, int32_t count)
{
    std::vector<uint8_t> values;
    if (record_->writeCallValues(values, arguments, count))
        storage::sendSharedObjectHandlerCall(*record_, values);
}

vm::String* SharedObjectObject::flushStatus(vm::VMCore* core, vm::Atom answer)
{
    if (core->equals(answer, vm::kTrueAtom) == vm::kTrueAtom)
        return core->internStringLatin1("flushed");
    vm::String* pending = core->internStringLatin1("pending");
    return core->equals(answer, pending->toAtom()) == vm::kTrueAtom ? pending : nullptr;
}

vm::Atom SharedObjectObject::invokeWithArgsArray(uint32_t operation, vm::VMObject* arguments)
{
    std::vector<vm::Atom> values;
    if (vm::ArrayObject* array = arguments ? arguments->asArray() : nullptr) {
        for (uint32_t i = 0; i < array->getLength(); ++i)
            values.push_back(array->getUintProperty(i));
    }
    return invoke(operation, values.data(), int32_t(values.size()));
}

void SharedObjectObject::dispatchStatus(const char* code, const char* level, const char* description)
{
    vm::Toplevel* toplevel = this->toplevel();
    vm::VMCore* core = toplevel->core();
    vm::VMObject* info = toplevel->objectClass()->newPlainInstance();
    toplevel->setPublicProperty(info->toAtom(), core->internStringLatin1("code"), core->internStringLatin1(code)->toAtom());
    toplevel->setPublicProperty(info->toAtom(), core->internStringLatin1("level"), core->internStringLatin1(level)->toAtom());
    if (description)
        toplevel->setPublicProperty(info->toAtom(), core->internStringLatin1("description"),
                                    core->internStringLatin1(description)->toAtom());
    dispatchPlayerEvent("skellan.events.NetStatusEvent", "netStatus", info->toAtom());
}

void SharedObjectObject::dispatchSync(vm::VMObject* changeList)
{
    dispatchPlayerEvent("skellan.events.SyncEvent", "sync", changeList->toAtom());
}

void SharedObjectObject::dispatchPlayerEvent(const char* className, const char* type, vm::Atom payload)
{
    vm::Toplevel* toplevel = this->toplevel();
    vm::VMCore* core = toplevel->core();
    auto* playerToplevel = static_cast<player::PlayerToplevel*>(toplevel);
    vm::DomainEnv* domain = playerToplevel->movieDomainEnv();
    vm::String* eventName = core->internStringLatin1(className);
    vm::TryFrame frame(core);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        if (!domain || !playerToplevel->hasDefinition(domain, eventName)) {
            frame.leave();
            return;
        }
        vm::ClassClosure* eventClass = playerToplevel->getClassByName(domain, eventName);
        vm::Atom eventArguments[] = {eventClass->toAtom(), core->internStringLatin1(type)->toAtom(), vm::kFalseAtom,
                                     vm::kFalseAtom, payload};
        const vm::Atom event = eventClass->construct(4, eventArguments);
        vm::Atom dispatchArguments[] = {toAtom(), event};
        toplevel->callValue(toplevel->getPublicProperty(toAtom(), core->internStringLatin1("dispatchEvent")), 1,
                            dispatchArguments);
        frame.leave();
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
    }
}

void SharedObjectObject::callClientMethod(vm::String* name, const vm::Atom* arguments, int32_t count)
{
    if (client_)
        ScriptCalls::callHandler(this, client_, NetText::utf8Of(name), arguments, count);
}

} // namespace api
