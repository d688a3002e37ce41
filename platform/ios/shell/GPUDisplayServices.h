#pragma once

namespace render {
class GLRenderer;
class ShaderCompilerBase;
}

namespace platform {

// What the host gives the gpu kind of display context from the libraries above the shell: the
// compiler its GL renderer builds programs with, and whatever else draws through that renderer
// (device-font text), made beside it and let go before it. Outlives every display context.
class GPUDisplayServices
{
public:
    virtual render::ShaderCompilerBase& shaderCompiler() = 0;
    virtual void rendererMade(render::GLRenderer& renderer) = 0;
    virtual void rendererGoing(render::GLRenderer& renderer) = 0;

protected:
    ~GPUDisplayServices() = default;
};

} // namespace platform
