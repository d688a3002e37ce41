#pragma once

#include "render/gpu/GLCapabilities.h"

namespace platform::eagl {
class Context;
}

namespace render {

// The capability probe's view of a current EAGL context.
class EaglInfoSource final : public GLInfoSource
{
public:
    explicit EaglInfoSource(platform::eagl::Context& context) : context_(context) {}
    const char* string(uint32_t name) override;
    int32_t integer(uint32_t name) override;
    std::vector<int32_t> integers(uint32_t name, int32_t count) override;
    void* procAddress(const char* name) override;
    bool acceptsSamples(void* multisampleStorage, int32_t samples) override;

private:
    platform::eagl::Context& context_;
};

} // namespace render
