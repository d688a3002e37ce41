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
    // The constant location table of a translated program.
    static constexpr int32_t kConstantEntries = 454;
    static constexpr int32_t kVertexArrayEntry = 0;
    static constexpr int32_t kLastFragmentEntry = 1;
    static constexpr int32_t kFirstFragmentEntry = 2;
    static constexpr int32_t kLastVertexEntry = 202;
    static constexpr int32_t kFirstVertexEntry = 203;
    static constexpr int32_t kYFlipEntry = 453;
    static constexpr int32_t kFragmentRegisters = 200;
    static constexpr int32_t kVertexRegisters = 250;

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

    // Fills the constant location table: "vcarrr", then fc0-fc199 and vc0-vc249 (elements of
    // vcarrr when the vertex program reads its constants as one array), the highest register of
    // each with a location, and "yflip".
    void buildConstantLocations();
    bool hasConstantLocations() const { return !constants_.empty(); }
    int32_t constantLocation(int32_t entry) const { return constants_.empty() ? -1 : constants_[size_t(entry)]; }
    // Each sends only what differs from the value last sent: the vertex registers of an array in
    // runs of consecutive changed registers, other registers one by one. They answer the number
    // of glUniform calls made.
    int32_t sendVertexConstants(const float (*registers)[4]);
    int32_t sendFragmentConstants(const float (*registers)[4]);
    int32_t sendYFlip(float value);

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
    std::vector<int32_t> constants_;
    // What was last sent; a linked program's uniforms start at zero.
    std::vector<float> sentVertex_;
    std::vector<float> sentFragment_;
    float sentYFlip_ = 0;
};

} // namespace stage3d
