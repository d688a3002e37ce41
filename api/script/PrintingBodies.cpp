// The compiled members of the printing classes: the static answers of a platform without printing
// and the constructors' field values.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixturePrintingBodies.h"

#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/printing/PrintJobOptionsObject.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

namespace api::playerApiFixturePrinting {

vm::Atom Bodies::PrintJob_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

int32_t Bodies::PrintJob_static_get_isSupported(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::VMObject* Bodies::PrintJob_static_get_printers(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

int32_t Bodies::PrintJob_static_get_active(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::PrintJob_static_get_supportsPageSetupDialog(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::PrintJobOptions_construct(vm::VMObject* self, int32_t printAsBitmap, vm::MethodEnv*)
{
    static_cast<PrintJobOptionsObject*>(self)->set_printAsBitmap(printAsBitmap != 0);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::PrintUIOptions_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::PrintMethod_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::PrintJobOrientation_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::PaperSize_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Printing_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    using ClassId = PlayerApiFixtureBlock::ClassId;
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(ClassId::EventDispatcher);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::PrintJob, {object, dispatcher});
    for (uint32_t id : {ClassId::PrintJobOptions, ClassId::PrintUIOptions, ClassId::PrintMethod, ClassId::PrintJobOrientation,
                        ClassId::PaperSize})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixturePrinting
