#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

// An attribute name bound to a fixed location before a program links.
struct AttributeBinding
{
    uint32_t index;
    std::string name;
};

// A linked GPU program as the renderer sees it: uniforms set by name, made current, linked with
// fixed attribute locations. The defaults serve back ends whose uniforms are rows of four floats:
// such a back end implements only setUniform4fv and the abstract operations.
//
// Callers pass uniform names as texts at stable addresses: implementations may key a location
// cache by the address.
class ShaderProgram
{
public:
    virtual ~ShaderProgram() = default;

    virtual bool setUniform1fv(const char* name, const float* values, int32_t count);
    virtual bool setUniform2fv(const char* name, const float* values, int32_t count);
    virtual bool setUniform3fv(const char* name, const float* values, int32_t count);
    virtual bool setUniform4fv(const char* name, const float* values, int32_t count) = 0;
    virtual bool hasUniform(const char* name) = 0;
    // Four colour bytes, each scaled to 0..1.
    virtual bool setUniformColor(const char* name, const uint8_t bytes[4]);
    virtual bool setUniformMatrix3fv(const char* name, const float* values, int32_t count);
    virtual bool setUniformMatrix4fv(const char* name, const float* values, int32_t count);
    virtual bool setUniform1f(const char* name, float x);
    virtual bool setUniform2f(const char* name, float x, float y);
    virtual bool setUniform3f(const char* name, float x, float y, float z);
    virtual void use() = 0;
    virtual void unuse() = 0;
    // "fc<index>" or "vc<index>", cut to 8 characters, in one buffer that the next call overwrites.
    virtual const char* constantRegisterName(bool fragment, int32_t index);
    virtual void setLocationCaching(bool) {}
    virtual bool setUniform1i(const char* name, int32_t value) = 0;
    virtual bool link(const std::vector<AttributeBinding>& bindings) = 0;
};

} // namespace render
