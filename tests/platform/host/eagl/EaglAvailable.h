#pragma once

#include "platform/host/eagl/Context.h"

#include <gtest/gtest.h>

#include <memory>

namespace platform::testing {

// Whether Mesa's EGL gives contexts at all on this machine; tests of GL skip with the EGL error
// only when it does not.
inline bool eaglAvailable()
{
    static const bool available = eagl::Context::create(eagl::kOpenGLES2) != nullptr;
    return available;
}

// A test with a current ES 2 context, skipped where EGL gives none.
class CurrentGLContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!eaglAvailable())
            GTEST_SKIP() << "EGL cannot initialise: " << eagl::Context::lastError();
        context = eagl::Context::create(eagl::kOpenGLES2);
        ASSERT_TRUE(context);
        ASSERT_TRUE(eagl::Context::setCurrent(context.get()));
    }
    void TearDown() override { eagl::Context::setCurrent(nullptr); }

    std::unique_ptr<eagl::Context> context;
};

} // namespace platform::testing
