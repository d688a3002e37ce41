#include "api/natives/external/ExtensionContextObject.h"

#include "api/natives/external/ExtensionScriptValues.h"

#include "extensions/ExtensionContextObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/AtomBarriers.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/types/Toplevel.h"

#include <string>
#include <utility>
#include <vector>

namespace api {

namespace {

constexpr int32_t kNoSuchMethod = 3500;

} // namespace

ExtensionContextObject::ExtensionContextObject(vm::VTable* vtable, vm::VMObject* delegate)
    : EventDispatcherObject(vtable, delegate)
{
}

ExtensionContextObject::~ExtensionContextObject()
{
    // A context nobody refers to any more is disposed as if script had asked.
    if (context_)
        context_->dispose(playerRunning());
    vm::atomClearRC(&quillScriptData_);
}

void ExtensionContextObject::attach(std::unique_ptr<extensions::ExtensionContextObject> context,
                                    std::shared_ptr<ExtensionScriptValues> values)
{
    values_ = std::move(values);
    context_ = std::move(context);
    context_->scriptObject = this;
}

vm::Atom ExtensionContextObject::_call(vm::String* functionName, vm::VMObject* args)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    if (disposed_)
        toplevel->throwError(vm::kClassIllegalOperationError, extensions::ExtensionContextObject::kDisposedError);
    if (!context_)
        toplevel->throwArgumentError(kNoSuchMethod, functionName);
    std::string name;
    if (functionName) {
        vm::Utf8Buffer buffer(functionName);
        name.assign(buffer.c_str(), size_t(buffer.length()));
    }
    std::vector<vm::Atom> arguments;
    if (vm::ArrayObject* array = vm::ArrayObject::fromAtom(args ? args->toAtom() : vm::kNullObjectAtom)) {
        const uint32_t length = array->getLength();
        arguments.reserve(length);
        for (uint32_t i = 0; i < length; ++i)
            arguments.push_back(array->getUintProperty(i));
    }
    const auto result = context_->call(name, arguments.data(), uint32_t(arguments.size()));
    switch (result.error) {
    case extensions::ExtensionContextObject::kNoError:
        return result.value;
    case extensions::ExtensionContextObject::kNoSuchMethod:
        toplevel->throwArgumentError(kNoSuchMethod, functionName);
    default:
        toplevel->throwError(vm::kClassIllegalOperationError, result.error);
    }
}

void ExtensionContextObject::dispose()
{
    if (disposed_)
        return;
    if (context_)
        context_->dispose(playerRunning());
    disposed_ = true;
}

void ExtensionContextObject::setQuillScriptData(vm::Atom value)
{
    vm::atomWriteBarrierRC(collector(), this, &quillScriptData_, value);
}

bool ExtensionContextObject::playerRunning() const
{
    player::PlayerQvmCore* core = playerCore();
    return core && !core->player().destroying;
}

} // namespace api
