#pragma once

#include "platform/host/testing/LoopbackHttpServer.h"

#include <gtest/gtest.h>

namespace platform::host::testing {

// A test suite over one loopback HTTP server: started before the suite's first test, stopped
// after its last; each test first runs Base's set-up, then checks that the server runs.
template <class Base>
class WithLoopbackServer : public Base
{
protected:
    static void SetUpTestSuite() { server = new LoopbackHttpServer(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        Base::SetUp();
        ASSERT_TRUE(server->running());
    }

    static inline LoopbackHttpServer* server = nullptr;
};

} // namespace platform::host::testing
