#pragma once

#include "render/gpu/ShaderProgram.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stage3d {

// A linked OpenGL ES program with setters for uniforms by name. Locations of up to 64 names are
// cached by the address of the name text (callers pass constant texts), so equal texts at two
// addresses are two entries; names beyond the 64th are queried on every call.
class GLProgram final : public render::ShaderProgram
{
public:
    static constexpr int32_t kCacheEntries = 64;

    GLProgram(std::string vertexSource, std::string fragmentSource);
    ~GLProgram() override;
    GLProgram(const GLProgram&) = delete;
    GLProgram& operator=(const GLProgram&) = delete;

    bool hasUniform(const char* name) override;
    void use() override;
    void unuse() override;
    // Off empties the cache.
    void setLocationCaching(bool on) override;
    // Compiles the fragment, then the vertex source (those present), links them with the bindings;
    // a present source that fails to compile fails the link.
    bool link(const std::vector<render::AttributeBinding>& bindings) override;

    // A shader of the type from the source (trailing NUL bytes left out), or 0 when it does not compile.
    static uint32_t compileShader(uint32_t type, const std::string& source);
    // The cached or queried location; -1 when the program has none.
    int32_t uniformLocation(const char* name);
    uint32_t name() const { return program_; }

private:
    bool storeUniform1fv(const char* name, const float* values, int32_t count) override;
    bool storeUniform2fv(const char* name, const float* values, int32_t count) override;
    bool storeUniform3fv(const char* name, const float* values, int32_t count) override;
    bool storeUniform4fv(const char* name, const float* values, int32_t count) override;
    bool storeUniformMatrix3fv(const char* name, const float* values, int32_t count) override;
    bool storeUniformMatrix4fv(const char* name, const float* values, int32_t count) override;
    bool storeUniform1f(const char* name, float x) override;
    bool storeUniform2f(const char* name, float x, float y) override;
    bool storeUniform3f(const char* name, float x, float y, float z) override;
    bool storeUniform1i(const char* name, int32_t value) override;

    struct CachedLocation
    {
        const char* name;
        int32_t location;
    };

    std::string vertexSource_;
    std::string fragmentSource_;
    uint32_t vertexShader_ = 0;
    uint32_t fragmentShader_ = 0;
    uint32_t program_ = 0;
    bool caching_ = true;
    std::vector<CachedLocation> cache_;
};

} // namespace stage3d
