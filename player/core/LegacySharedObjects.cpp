// The SharedObject natives of first-generation content (class 2106): the store's operations by
// their codes, on objects whose records the runtime keeps.
#include "player/core/LegacyNativeSupport.h"

#include "legacy/HeldValue.h"
#include "legacy/LegacySharedObject.h"
#include "player/core/LegacyStage.h"
#include "storage/SharedObjectHost.h"
#include "storage/SharedObjectList.h"
#include "storage/SharedObjectOrigin.h"
#include "storage/SharedObjectRemote.h"

#include "gc/GC.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace player {

using legacy::LegacySharedObject;

namespace {

enum Operation : int32_t {
    kFlush = 2,
    kClose = 3,
    kGetSize = 4,
    kSetFps = 5,
    kClear = 6,
    kFindLocal = 202,
    kFindRemote = 203,
    kCreateLocal = 204,
    kCreateRemote = 205,
    kDeleteAll = 206,
    kGetDiskUsage = 207,
};

bool isTrue(ScriptAtom value)
{
    return value.kind() == ScriptAtom::kBoolean && value.booleanValue();
}

} // namespace

LegacyRuntime::SharedObjectRelease::SharedObjectRelease(LegacyRuntime& runtime)
    : gc::GCEventListener(&runtime.context().collector()), runtime_(runtime)
{
}

void LegacyRuntime::SharedObjectRelease::presweep()
{
    for (const std::unique_ptr<LegacySharedObject>& record : runtime_.sharedObjects_) {
        ScriptObject* object = record->scriptObject();
        if (gc::GC::isMarked(object) || gc::GC::isQueued(object))
            continue;
        collector()->markNow(object);
        unreached_.push_back(record.get());
    }
}

void LegacyRuntime::SharedObjectRelease::postsweep()
{
    if (unreached_.empty())
        return;
    // Out of the list before they go: what their writes allocate may start another collection.
    std::vector<std::unique_ptr<LegacySharedObject>> going;
    std::erase_if(runtime_.sharedObjects_, [&](std::unique_ptr<LegacySharedObject>& record) {
        if (std::find(unreached_.begin(), unreached_.end(), record.get()) == unreached_.end())
            return false;
        going.push_back(std::move(record));
        return true;
    });
    unreached_.clear();
}

LegacySharedObject* LegacyRuntime::sharedObjectOf(const ScriptObject* object) const
{
    for (const std::unique_ptr<LegacySharedObject>& record : sharedObjects_)
        if (record->scriptObject() == object)
            return record.get();
    return nullptr;
}

ScriptObject* LegacyRuntime::scriptObjectOf(const storage::SharedObjectCore* core) const
{
    for (const std::unique_ptr<LegacySharedObject>& record : sharedObjects_)
        if (record.get() == core)
            return record->scriptObject();
    return nullptr;
}

void LegacyRuntime::callWithArguments(ScriptObject* object, const char* method, const legacy::HeldValues& arguments)
{
    ScriptAtom function;
    if (!object || !getMemberByName(object, method, function))
        return;
    ScriptObject* callee = LegacyContext::asObject(function);
    ScriptAtom result;
    if (callee)
        callFunction(callee, object, arguments.data(), int(arguments.size()), result);
}

void LegacyRuntime::callAsOwner(ScriptObject& object, const char* method, std::initializer_list<ScriptAtom> arguments)
{
    LegacySecurityContext* calling = securityContext;
    if (LegacySecurityContext* owner = contextOfDomain(object.domain()))
        securityContext = owner;
    callWithArguments(&object, method, arguments);
    securityContext = calling;
}

void LegacyRuntime::reportSystemStatus(const char* code, const char* level, const char* description)
{
    ScriptObject* global = getGlobalObject();
    if (!global)
        return;
    ScriptObject* system = LegacyContext::asObject(global->getMember("System"));
    ScriptObject* info = newScriptObject();
    info->setMemberByName("code", string(code));
    info->setMemberByName("level", string(level));
    info->setMemberByName("description", string(description));
    callWithArguments(system ? system : global, "onStatus", {objectValue(info)});
}

void LegacyRuntime::invokeSharedObject(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    storage::SharedObjectOrigin origin;
    storage::SharedObjectHost* host = runtime.stage().sharedObjectHost(call.thisObject, origin);
    if (!host)
        return;
    storage::SharedObjectList& list = host->sharedObjects();
    auto text = [&](int index) { return runtime.toText(call.argument(index)); };
    auto optionalText = [&](int index) -> std::optional<std::string> {
        if (call.argument(index).kind() != ScriptAtom::kString)
            return std::nullopt;
        return text(index);
    };
    // A text asks for a local copy (and so for persistence); a Boolean for persistence alone.
    auto persistence = [&](int index) {
        storage::SharedObjectList::Persistence kept;
        kept.localPath = optionalText(index);
        kept.persistent = kept.localPath || isTrue(call.argument(index));
        return kept;
    };

    switch (call.word) {
    case kFindLocal:
        if (ScriptObject* found = runtime.scriptObjectOf(list.findLocal(origin, text(0), optionalText(1), isTrue(call.argument(2)))))
            call.result = objectValue(found);
        else
            call.result = ScriptAtom::null();
        return;
    case kFindRemote:
        if (ScriptObject* found = runtime.scriptObjectOf(
                list.findRemote(origin, text(0), text(1), persistence(2), isTrue(call.argument(3)))))
            call.result = objectValue(found);
        else
            call.result = ScriptAtom::null();
        return;
    case kCreateLocal:
    case kCreateRemote: {
        ScriptObject* object = LegacyContext::asObject(call.argument(0));
        call.result = ScriptAtom::makeBool(false);
        if (!object || runtime.sharedObjectOf(object))
            return;
        const int kind = object->kind();
        auto record = std::make_unique<LegacySharedObject>(runtime.context(), object);
        record->callMethod = [&runtime](ScriptObject* target, std::string_view method, const legacy::HeldValues& arguments) {
            runtime.callWithArguments(target, std::string(method).c_str(), arguments);
        };
        const bool made = call.word == kCreateLocal
                              ? list.createLocal(*record, origin, text(1), optionalText(2), isTrue(call.argument(3)))
                              : list.createRemote(*record, origin, text(1), text(2), persistence(3), isTrue(call.argument(4)));
        if (!made) {
            record.reset();
            object->setKind(kind);
            return;
        }
        runtime.sharedObjects_.push_back(std::move(record));
        call.result = ScriptAtom::makeBool(true);
        return;
    }
    case kDeleteAll:
    case kGetDiskUsage: {
        const std::string url = text(0);
        const std::optional<int32_t> bytes = call.word == kDeleteAll ? list.deleteAll(&origin, url) : list.diskUsage(&origin, url);
        if (bytes)
            call.result = runtime.number(*bytes);
        return;
    }
    default:
        break;
    }

    LegacySharedObject* object = runtime.sharedObjectOf(call.thisObject);
    if (!object || object->list != &list)
        return;
    switch (call.word) {
    case kFlush: {
        // A missing, non-numeric or negative minimum size asks for nothing.
        const double minimum = runtime.toNumber(call.argument(0), true);
        const int64_t bytes = std::isnan(minimum) || minimum < 0 ? 0 : minimum > 2147483647.0 ? 2147483647 : int64_t(minimum);
        call.result = ScriptAtom::makeBool(list.flush(*object, false, bytes));
        return;
    }
    case kClose:
        list.close(*object);
        return;
    case kGetSize:
        call.result = runtime.number(list.size(*object));
        return;
    case kSetFps:
        storage::setSharedObjectFps(list, *object, runtime.toNumber(call.argument(0), true));
        return;
    case kClear:
        list.clear(*object);
        return;
    default:
        return;
    }
}

} // namespace player
