#pragma once

#include "stage3d/Context3DDevice.h"
#include "stage3d/shader/ShaderErrorReporter.h"

namespace player {
class PlayerToplevel;
}

namespace api {

// The device core's and the shader pipeline's errors raised as script errors of the player's
// table, in the toplevel of the calling code.
class Context3DScriptErrors final : public stage3d::DeviceErrorContext, public stage3d::shader::ShaderErrorContext {
public:
    explicit Context3DScriptErrors(player::PlayerToplevel* toplevel) : toplevel_(toplevel) {}

    [[noreturn]] void throwDeviceError(stage3d::DeviceErrorClass errorClass, int32_t id, const std::vector<std::string>& arguments) override;
    int32_t contentVersion() const override;
    // Shader errors are plain Errors.
    [[noreturn]] void throwShaderError(int32_t id, const std::vector<std::string>& arguments) override;

private:
    [[noreturn]] void raise(int32_t classId, int32_t id, const std::vector<std::string>& arguments);

    player::PlayerToplevel* toplevel_;
};

} // namespace api
