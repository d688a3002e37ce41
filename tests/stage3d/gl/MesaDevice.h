#pragma once

#include "platform/host/eagl/Context.h"
#include "stage3d/gl/Context3DDeviceGL.h"
#include "tests/platform/host/eagl/EaglAvailable.h"

#include <gtest/gtest.h>

#include <memory>

namespace stage3d::testing {

// An ES context of its own on Mesa, current whenever its device uses it.
class MesaPlatform final : public gl::Stage3DPlatform
{
public:
    MesaPlatform() : context_(platform::eagl::Context::create(platform::eagl::kOpenGLES2)) {}
    ~MesaPlatform() override
    {
        if (platform::eagl::Context::current() == context_.get())
            platform::eagl::Context::setCurrent(nullptr);
    }
    bool makeCurrent(bool) override { return context_ && platform::eagl::Context::setCurrent(context_.get()); }
    bool isContextLost() const override { return lost; }
    bool lost = false;

private:
    std::unique_ptr<platform::eagl::Context> context_;
};

struct MesaPlatformHolder
{
    MesaPlatform mesa;
};

// The GL device over its own context, probed for the profile asked for unless its user probes.
class MesaDevice : private MesaPlatformHolder, public gl::Context3DDeviceGL
{
public:
    explicit MesaDevice(int32_t profile = 1, bool probe = true) : Context3DDeviceGL(mesa, profile)
    {
        usable = probe && Context3DDeviceGL::initialize();
    }
    bool usable = false;
};

// Tests of a device on Mesa, skipped where EGL gives no context.
class MesaDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!platform::testing::eaglAvailable())
            GTEST_SKIP() << "EGL cannot initialise: " << platform::eagl::Context::lastError();
    }
};

} // namespace stage3d::testing
