#pragma once

#include "render/gpu/GLRenderer.h"
#include "stage3d/ShaderTranslator.h"
#include "tests/platform/host/eagl/EaglAvailable.h"
#include "tests/render/gpu/FramebufferTarget.h"

#include <cstdint>
#include <memory>

namespace render::testing {

// A GL renderer and a square framebuffer target on a current ES 2 context; skipped where EGL gives
// none.
class RendererFixture : public platform::testing::CurrentGLContextTest
{
protected:
    explicit RendererFixture(int32_t size) : size_(size) {}

    void SetUp() override
    {
        CurrentGLContextTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        target = std::make_unique<FramebufferTarget>(size_, size_);
        renderer = std::make_unique<GLRenderer>(translator, ProgramFeatures{false, true});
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
};

} // namespace render::testing
