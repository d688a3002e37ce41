#pragma once

#include "platform/host/eagl/GLFunctions.h"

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
// such a back end implements only storeUniform4fv and the abstract operations.
//
// Callers pass uniform names as texts at stable addresses: implementations may key a location
// cache by the address.
//
// The setters are inline front ends: draws set the same uniform again and again, so a GL back end
// that remembers the last name and its location (rememberLocation) has it set here without a
// virtual call. Any other name goes to the store operation of the back end.
class ShaderProgram
{
public:
    virtual ~ShaderProgram() = default;

    bool setUniform1fv(const char* name, const float* values, int32_t count)
    {
        if (name != lastName_)
            return storeUniform1fv(name, values, count);
        platform::eagl::gl().Uniform1fv(lastLocation_, count, values);
        return true;
    }
    bool setUniform2fv(const char* name, const float* values, int32_t count)
    {
        if (name != lastName_)
            return storeUniform2fv(name, values, count);
        platform::eagl::gl().Uniform2fv(lastLocation_, count, values);
        return true;
    }
    bool setUniform3fv(const char* name, const float* values, int32_t count)
    {
        if (name != lastName_)
            return storeUniform3fv(name, values, count);
        platform::eagl::gl().Uniform3fv(lastLocation_, count, values);
        return true;
    }
    bool setUniform4fv(const char* name, const float* values, int32_t count)
    {
        if (name != lastName_)
            return storeUniform4fv(name, values, count);
        platform::eagl::gl().Uniform4fv(lastLocation_, count, values);
        return true;
    }
    bool setUniformMatrix3fv(const char* name, const float* values, int32_t count)
    {
        if (name != lastName_)
            return storeUniformMatrix3fv(name, values, count);
        platform::eagl::gl().UniformMatrix3fv(lastLocation_, count, GL_FALSE, values);
        return true;
    }
    bool setUniformMatrix4fv(const char* name, const float* values, int32_t count)
    {
        if (name != lastName_)
            return storeUniformMatrix4fv(name, values, count);
        platform::eagl::gl().UniformMatrix4fv(lastLocation_, count, GL_FALSE, values);
        return true;
    }
    bool setUniform1f(const char* name, float x)
    {
        if (name != lastName_)
            return storeUniform1f(name, x);
        platform::eagl::gl().Uniform1f(lastLocation_, x);
        return true;
    }
    bool setUniform2f(const char* name, float x, float y)
    {
        if (name != lastName_)
            return storeUniform2f(name, x, y);
        platform::eagl::gl().Uniform2f(lastLocation_, x, y);
        return true;
    }
    bool setUniform3f(const char* name, float x, float y, float z)
    {
        if (name != lastName_)
            return storeUniform3f(name, x, y, z);
        platform::eagl::gl().Uniform3f(lastLocation_, x, y, z);
        return true;
    }
    bool setUniform1i(const char* name, int32_t value)
    {
        if (name != lastName_)
            return storeUniform1i(name, value);
        platform::eagl::gl().Uniform1i(lastLocation_, value);
        return true;
    }

    // The overridable operations in their slot order; the store operations answer the setters.
protected:
    virtual bool storeUniform1fv(const char* name, const float* values, int32_t count);
    virtual bool storeUniform2fv(const char* name, const float* values, int32_t count);
    virtual bool storeUniform3fv(const char* name, const float* values, int32_t count);
    virtual bool storeUniform4fv(const char* name, const float* values, int32_t count) = 0;

public:
    virtual bool hasUniform(const char* name) = 0;
    // Four colour bytes, each scaled to 0..1.
    virtual bool setUniformColor(const char* name, const uint8_t bytes[4]);

protected:
    virtual bool storeUniformMatrix3fv(const char* name, const float* values, int32_t count);
    virtual bool storeUniformMatrix4fv(const char* name, const float* values, int32_t count);
    virtual bool storeUniform1f(const char* name, float x);
    virtual bool storeUniform2f(const char* name, float x, float y);
    virtual bool storeUniform3f(const char* name, float x, float y, float z);

public:
    virtual void use() = 0;
    virtual void unuse() = 0;
    // "fc<index>" or "vc<index>", cut to 8 characters, in one buffer that the next call overwrites.
    virtual const char* constantRegisterName(bool fragment, int32_t index);
    virtual void setLocationCaching(bool) {}

protected:
    virtual bool storeUniform1i(const char* name, int32_t value) = 0;

public:
    virtual bool link(const std::vector<AttributeBinding>& bindings) = 0;

protected:
    // For GL back ends only: the location must be one of this program's, valid until forgotten.
    void rememberLocation(const char* name, int32_t location)
    {
        lastName_ = name;
        lastLocation_ = location;
    }
    void forgetLocation() { lastName_ = kNoName; }
    bool isLastName(const char* name) const { return name == lastName_; }
    int32_t lastLocation() const { return lastLocation_; }

private:
    // No caller holds this address, a null name included.
    static constexpr char kNoName[] = "";
    const char* lastName_ = kNoName;
    int32_t lastLocation_ = -1;
};

} // namespace render
