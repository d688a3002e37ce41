#pragma once

#include "render/gpu/GLRenderer.h"
#include "stage3d/ShaderTranslator.h"
#include "tests/platform/host/eagl/EaglAvailable.h"
#include "tests/render/gpu/FramebufferTarget.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace render::testing {

// A GL renderer and a square framebuffer target on a current ES 2 context; skipped where EGL gives
// none.
class RendererFixture : public platform::testing::CurrentGLContextTest
{
protected:
    explicit RendererFixture(int32_t size) : size_(size) {}
    // With a colour (ARGB), the target is pushed and cleared to it at set-up.
    RendererFixture(int32_t size, uint32_t clearColour) : size_(size), clearColour_(clearColour) {}

    void SetUp() override
    {
        CurrentGLContextTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        target = std::make_unique<FramebufferTarget>(size_, size_);
        renderer = std::make_unique<GLRenderer>(translator, ProgramFeatures{false, true});
        if (!clearColour_)
            return;
        ASSERT_TRUE(renderer->pushTarget(*target));
        renderer->clear(nullptr, *clearColour_);
    }
    void TearDown() override
    {
        renderer.reset();
        target.reset();
        CurrentGLContextTest::TearDown();
    }

    stage3d::ShaderTranslator translator;
    std::unique_ptr<FramebufferTarget> target;
    std::unique_ptr<GLRenderer> renderer;

private:
    int32_t size_;
    std::optional<uint32_t> clearColour_;
};

} // namespace render::testing
