#include "api/natives/external/ScriptExternalCallback.h"

#include "api/natives/events/ScriptEntryCall.h"

#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/VMObject.h"
#include "vm/xml/XMLObject.h"

namespace api {

ScriptExternalCallback::ScriptExternalCallback(player::PlayerToplevel& toplevel, std::string name,
                                               player::SecurityContext* context, vm::VMObject* closure, bool closureIsNull,
                                               bool privileged, std::string url)
    : ExternalCallback(std::move(name), context), toplevel_(toplevel), closureIsNull_(closureIsNull), privileged_(privileged),
      url_(std::move(url))
{
    closure_.hold(closure);
}

vm::VMObject* ScriptExternalCallback::closure() const
{
    return static_cast<vm::VMObject*>(closure_.get());
}

std::string ScriptExternalCallback::invoke(const std::string& request)
{
    vm::VMObject* function = closure();
    if (!function)
        return std::string();
    vm::VMCore* core = toplevel_.core();
    // The container passes the request text and no script arguments.
    struct Call {
        vm::VMObject* function;
        vm::Atom argv[3];
        vm::String* reply;
    } call {function,
            {vm::kNullObjectAtom,
             core->newStringUTF8(reinterpret_cast<const uint8_t*>(request.data()), int32_t(request.size()))->toAtom(),
             vm::kNullObjectAtom},
            nullptr};
    const bool answered = runScriptEntry(toplevel_.playerCore(), &toplevel_, vm::VMObject::definingCodeContext(function), false,
                                         [](void* data) {
                                             auto* c = static_cast<Call*>(data);
                                             const vm::Atom result = c->function->call(2, c->argv);
                                             vm::VMCore* vmCore = c->function->core();
                                             if (vm::XMLObject* xml = vm::XMLObject::asXML(result))
                                                 c->reply = xml->toXMLString();
                                             else
                                                 c->reply = vmCore->atomToStringOrNull(result);
                                         },
                                         &call);
    if (!answered || !call.reply)
        return std::string();
    vm::Utf8Buffer text(call.reply);
    return std::string(text.c_str(), size_t(text.length()));
}

} // namespace api
