#pragma once

#include "render/gpu/GLCapabilities.h"

#include <GLES3/gl3.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace render::testing {

// A context described by its strings and limits: entry points are answered for every name asked
// (recorded in order), sample counts accepted as listed.
class FakeGLInfo final : public GLInfoSource
{
public:
    std::map<uint32_t, std::string> strings;
    std::map<uint32_t, int32_t> integerValues;
    std::vector<int32_t> coverageModes;
    std::set<int32_t> acceptedSamples;
    std::vector<std::string> lookedUp;
    std::vector<int32_t> samplesTried;

    FakeGLInfo(const std::string& version, const std::string& extensions)
    {
        strings[GL_VERSION] = version;
        strings[GL_EXTENSIONS] = extensions;
        integerValues[GL_MAX_TEXTURE_SIZE] = 4096;
        integerValues[GL_MAX_RENDERBUFFER_SIZE] = 4096;
    }

    const char* string(uint32_t name) override
    {
        auto found = strings.find(name);
        return found == strings.end() ? nullptr : found->second.c_str();
    }
    int32_t integer(uint32_t name) override { return integerValues.count(name) ? integerValues[name] : 0; }
    std::vector<int32_t> integers(uint32_t, int32_t count) override
    {
        return std::vector<int32_t>(coverageModes.begin(), coverageModes.begin() + std::min<size_t>(count, coverageModes.size()));
    }
    void* procAddress(const char* name) override
    {
        lookedUp.push_back(name);
        return this;
    }
    bool acceptsSamples(void*, int32_t samples) override
    {
        samplesTried.push_back(samples);
        return acceptedSamples.count(samples) != 0;
    }
};

} // namespace render::testing
