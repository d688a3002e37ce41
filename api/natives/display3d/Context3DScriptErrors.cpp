#include "api/natives/display3d/Context3DScriptErrors.h"

#include "api/natives/media/SoundScript.h"

#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <algorithm>

namespace api {

void Context3DScriptErrors::throwDeviceError(stage3d::DeviceErrorClass errorClass, int32_t id, const std::vector<std::string>& arguments)
{
    const int32_t classId = errorClass == stage3d::DeviceErrorClass::kRangeError      ? vm::kClassRangeError
                            : errorClass == stage3d::DeviceErrorClass::kArgumentError ? vm::kClassArgumentError
                                                                                      : vm::kClassError;
    raise(classId, id, arguments);
}

int32_t Context3DScriptErrors::contentVersion() const
{
    return SoundScript::contentVersion(toplevel_);
}

void Context3DScriptErrors::throwShaderError(int32_t id, const std::vector<std::string>& arguments)
{
    raise(vm::kClassError, id, arguments);
}

void Context3DScriptErrors::raise(int32_t classId, int32_t id, const std::vector<std::string>& arguments)
{
    auto* core = static_cast<player::PlayerQvmCore*>(toplevel_->core());
    // Some texts take up to eight values, more than the toplevel's throw helpers carry.
    vm::String* given[8] = {};
    const int32_t count = int32_t(std::min<size_t>(arguments.size(), 8));
    for (int32_t i = 0; i < count; ++i)
        given[i] = core->newStringUTF8(reinterpret_cast<const uint8_t*>(arguments[size_t(i)].data()), int32_t(arguments[size_t(i)].size()));
    vm::String* message = core->formatPlayerError(id, given, count);
    vm::ClassClosure* errorClass = toplevel_->getClass(classId);
    vm::Atom argv[3] = {errorClass->toAtom(), message->toAtom(), core->intToAtom(id)};
    core->throwAtom(errorClass->construct(2, argv));
}

} // namespace api
