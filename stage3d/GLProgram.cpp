#include "stage3d/GLProgram.h"

#include "platform/host/eagl/GLFunctions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace stage3d {

namespace {

using platform::eagl::gl;

} // namespace

GLProgram::GLProgram(std::string vertexSource, std::string fragmentSource)
    : vertexSource_(std::move(vertexSource)), fragmentSource_(std::move(fragmentSource))
{
}

GLProgram::~GLProgram()
{
    const auto& f = gl();
    for (uint32_t* shader : {&vertexShader_, &fragmentShader_}) {
        if (*shader == 0)
            continue;
        if (program_ != 0)
            f.DetachShader(program_, *shader);
        f.DeleteShader(*shader);
    }
    if (program_ != 0)
        f.DeleteProgram(program_);
}

uint32_t GLProgram::compileShader(uint32_t type, const std::string& source)
{
    const auto& f = gl();
    GLuint shader = f.CreateShader(type);
    if (shader == 0)
        return 0;
    size_t length = source.size();
    while (length > 0 && source[length - 1] == '\0')
        --length;
    const GLchar* text = source.data();
    const GLint textLength = GLint(length);
    f.ShaderSource(shader, 1, &text, &textLength);
    f.CompileShader(shader);
    GLint compiled = GL_FALSE;
    f.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_FALSE) {
        f.DeleteShader(shader);
        return 0;
    }
    return shader;
}

bool GLProgram::link(const std::vector<render::AttributeBinding>& bindings)
{
    if (!fragmentSource_.empty() && (fragmentShader_ = compileShader(GL_FRAGMENT_SHADER, fragmentSource_)) == 0)
        return false;
    if (!vertexSource_.empty() && (vertexShader_ = compileShader(GL_VERTEX_SHADER, vertexSource_)) == 0)
        return false;
    const auto& f = gl();
    program_ = f.CreateProgram();
    if (program_ == 0)
        return false;
    if (vertexShader_ != 0)
        f.AttachShader(program_, vertexShader_);
    if (fragmentShader_ != 0)
        f.AttachShader(program_, fragmentShader_);
    for (const render::AttributeBinding& binding : bindings)
        f.BindAttribLocation(program_, binding.index, binding.name.c_str());
    f.LinkProgram(program_);
    GLint linked = GL_FALSE;
    f.GetProgramiv(program_, GL_LINK_STATUS, &linked);
    return linked != GL_FALSE;
}

int32_t GLProgram::uniformLocation(const char* name)
{
    // Draws set the same uniform again and again: the last hit answers before the search.
    if (isLastName(name))
        return lastLocation();
    auto byAddress = [](const CachedLocation& entry, const char* key) { return std::less<const char*>()(entry.name, key); };
    auto found = std::lower_bound(cache_.begin(), cache_.end(), name, byAddress);
    if (found != cache_.end() && found->name == name) {
        rememberLocation(name, found->location);
        return found->location;
    }
    if (program_ == 0)
        return -1;
    const int32_t location = gl().GetUniformLocation(program_, name);
    if (location >= 0 && caching_ && int32_t(cache_.size()) < kCacheEntries)
        cache_.insert(found, {name, location});
    return location;
}

bool GLProgram::hasUniform(const char* name)
{
    return program_ != 0 && gl().GetUniformLocation(program_, name) >= 0;
}

void GLProgram::setLocationCaching(bool on)
{
    caching_ = on;
    if (!on) {
        cache_.clear();
        forgetLocation();
    }
}

bool GLProgram::storeUniform1fv(const char* name, const float* values, int32_t count)
{
    const int32_t found = uniformLocation(name);
    if (found < 0)
        return false;
    gl().Uniform1fv(found, count, values);
    return true;
}

bool GLProgram::storeUniform2fv(const char* name, const float* values, int32_t count)
{
    const int32_t found = uniformLocation(name);
    if (found < 0)
        return false;
    gl().Uniform2fv(found, count, values);
    return true;
}

bool GLProgram::storeUniform3fv(const char* name, const float* values, int32_t count)
{
    const int32_t found = uniformLocation(name);
    if (found < 0)
        return false;
    gl().Uniform3fv(found, count, values);
    return true;
}

bool GLProgram::storeUniform4fv(const char* name, const float* values, int32_t count)
{
    const int32_t found = uniformLocation(name);
    if (found < 0)
        return false;
    gl().Uniform4fv(found, count, values);
    return true;
}

bool GLProgram::storeUniformMatrix3fv(const char* name, const float* values, int32_t count)
{
    const int32_t found = uniformLocation(name);
    if (found < 0)
        return false;
    gl().UniformMatrix3fv(found, count, GL_FALSE, values);
    return true;
}

bool GLProgram::storeUniformMatrix4fv(const char* name, const float* values, int32_t count)
{
    const int32_t found = uniformLocation(name);
    if (found < 0)
        return false;
    gl().UniformMatrix4fv(found, count, GL_FALSE, values);
    return true;
}

bool GLProgram::storeUniform1f(const char* name, float x)
{
    const int32_t found = uniformLocation(name);
    if (found < 0)
        return false;
    gl().Uniform1f(found, x);
    return true;
}

bool GLProgram::storeUniform2f(const char* name, float x, float y)
{
    const int32_t found = uniformLocation(name);
    if (found < 0)
        return false;
    gl().Uniform2f(found, x, y);
    return true;
}

bool GLProgram::storeUniform3f(const char* name, float x, float y, float z)
{
    const int32_t found = uniformLocation(name);
    if (found < 0)
        return false;
    gl().Uniform3f(found, x, y, z);
    return true;
}

bool GLProgram::storeUniform1i(const char* name, int32_t value)
{
    const int32_t found = uniformLocation(name);
    if (found < 0)
        return false;
    gl().Uniform1i(found, value);
    return true;
}

void GLProgram::use()
{
    gl().UseProgram(program_);
}

void GLProgram::unuse()
{
    gl().UseProgram(0);
}

void GLProgram::buildConstantLocations()
{
    constants_.assign(kConstantEntries, -1);
    sentVertex_.assign(size_t(kVertexRegisters) * 4, 0.0f);
    sentFragment_.assign(size_t(kFragmentRegisters) * 4, 0.0f);
    sentYFlip_ = 0;
    if (program_ == 0)
        return;
    const auto& f = gl();
    char name[24];
    constants_[kVertexArrayEntry] = f.GetUniformLocation(program_, "vcarrr");
    for (int32_t n = 0; n < kFragmentRegisters; ++n) {
        std::snprintf(name, sizeof name, "fc%d", n);
        if ((constants_[size_t(kFirstFragmentEntry + n)] = f.GetUniformLocation(program_, name)) >= 0)
            constants_[kLastFragmentEntry] = n;
    }
    const bool array = constants_[kVertexArrayEntry] >= 0;
    for (int32_t n = 0; n < kVertexRegisters; ++n) {
        std::snprintf(name, sizeof name, array ? "vcarrr[%d]" : "vc%d", n);
        if ((constants_[size_t(kFirstVertexEntry + n)] = f.GetUniformLocation(program_, name)) >= 0)
            constants_[kLastVertexEntry] = n;
    }
    constants_[kYFlipEntry] = f.GetUniformLocation(program_, "yflip");
}

int32_t GLProgram::sendVertexConstants(const float (*registers)[4])
{
    if (constants_.empty())
        return 0;
    const auto& f = gl();
    const bool array = constants_[kVertexArrayEntry] >= 0;
    const int32_t last = constants_[kLastVertexEntry];
    int32_t calls = 0;
    for (int32_t n = 0; n <= last; ++n) {
        float* sent = &sentVertex_[size_t(n) * 4];
        const int32_t location = constants_[size_t(kFirstVertexEntry + n)];
        if (location < 0 || std::memcmp(sent, registers[n], sizeof registers[n]) == 0)
            continue;
        int32_t end = n + 1;
        // Array elements are consecutive locations: changed neighbours go in one call.
        while (array && end <= last && constants_[size_t(kFirstVertexEntry + end)] >= 0 &&
               std::memcmp(&sentVertex_[size_t(end) * 4], registers[end], sizeof registers[end]) != 0)
            ++end;
        std::memcpy(sent, registers[n], size_t(end - n) * sizeof registers[n]);
        f.Uniform4fv(location, end - n, registers[n]);
        ++calls;
        n = end - 1;
    }
    return calls;
}

int32_t GLProgram::sendFragmentConstants(const float (*registers)[4])
{
    if (constants_.empty())
        return 0;
    const auto& f = gl();
    int32_t calls = 0;
    for (int32_t n = 0; n <= constants_[kLastFragmentEntry]; ++n) {
        float* sent = &sentFragment_[size_t(n) * 4];
        const int32_t location = constants_[size_t(kFirstFragmentEntry + n)];
        if (location < 0 || std::memcmp(sent, registers[n], sizeof registers[n]) == 0)
            continue;
        std::memcpy(sent, registers[n], sizeof registers[n]);
        f.Uniform4fv(location, 1, registers[n]);
        ++calls;
    }
    return calls;
}

int32_t GLProgram::sendYFlip(float value)
{
    if (constants_.empty() || constants_[kYFlipEntry] < 0 || sentYFlip_ == value)
        return 0;
    sentYFlip_ = value;
    gl().Uniform1f(constants_[kYFlipEntry], value);
    return 1;
}

} // namespace stage3d
