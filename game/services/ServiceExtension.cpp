#include "game/services/ServiceExtension.h"

#include "game/ScriptCalls.h"
#include "game/services/ServiceLog.h"

#include "PlayerApiFixtureBlock.h"

#include "extensions/ExtensionRegistry.h"
#include "extensions/services/ServiceLog.h"

#include "vm/core/HeldAtoms.h"
#include "vm/core/VMCore.h"
#include "vm/types/MethodEnv.h"

namespace game {

void ServiceExtension::install(extensions::ExtensionRegistry& registry, const std::string& bundlePath)
{
    registry.registerExtension(kId, bundlePath + "/META-INF/Tarnyx/extensions/" + kId, false, "",
                               "RavelmoorServicesInitializer", "RavelmoorServicesFinalizer");
    extensions::ExtensionRegistry::setProcess(&registry);
    extensions::ServiceLog::shared().setSink([](const std::string& line) { ServiceLog::record(line); });
}

void ServiceExtension::uninstall()
{
    extensions::ExtensionRegistry::setProcess(nullptr);
    extensions::ServiceLog::shared().setSink(nullptr);
}

void ServiceExtension::call(vm::MethodEnv* env, const char* function, std::initializer_list<vm::Atom> arguments)
{
    vm::Atom type = ScriptCalls::playerClass(env, api::PlayerApiFixtureBlock::ClassId::ExtensionContext);
    vm::Atom context = ScriptCalls::call(env, type, "createExtensionContext",
                                         {ScriptCalls::stringAtom(env, kId), ScriptCalls::stringAtom(env, "")});
    if (vm::atomIsNullOrUndefined(context))
        return;
    vm::HeldAtoms callArguments(env->core()->collector(), {ScriptCalls::stringAtom(env, function)});
    callArguments.insert(arguments.begin(), arguments.end());
    ScriptCalls::call(env, context, "call", callArguments.data(), int32_t(callArguments.size()));
    ScriptCalls::call(env, context, "dispose", {});
}

} // namespace game
