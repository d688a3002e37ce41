#pragma once

#include <cstdint>
#include <memory>

namespace render {
struct ShaderProgramData;
}

namespace api {

class ShaderDataObject;

// What the platform does with shader byte code. This player compiles none: data is not prepared and
// no data yields a software program, so shader jobs, shader filters and blend shaders have nothing to
// run. The player's script API owns one; a platform that reads byte code puts its own in place.
class PlatformShaderSupport {
public:
    virtual ~PlatformShaderSupport() = default;

    // Called once data has taken its byte code.
    virtual void prepare(ShaderDataObject&) {}
    // The program of the data with its parameters' present values and copies of its inputs from
    // firstInput on (the caller supplies the earlier ones), run at full or fast precision; null when
    // there is none. May raise the script errors of a program that cannot be made.
    virtual std::shared_ptr<const render::ShaderProgramData> program(ShaderDataObject&, int32_t /*firstInput*/, bool /*fast*/)
    {
        return nullptr;
    }
};

} // namespace api
