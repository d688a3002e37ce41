#pragma once

#include "platform/host/core/Host.h"
#include "platform/host/core/HostConfig.h"
#include "platform/host/core/ManualClock.h"

#include <gtest/gtest.h>

#include <memory>

namespace platform::host::testing {

// Starts the host with HostConfig::forTests() around each test, and fails a test that leaves a
// stand-in thread running or a perform pending on the main run loop.
class HostTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The host's configuration; HostConfig::forTests() unless a suite needs more of it.
    virtual HostConfig hostConfig() const { return HostConfig::forTests(); }

    Host& host() { return *host_; }
    ManualClock& clock() { return *host_->manualClock(); }
    // Advances the manual clock by milliseconds.
    void advanceMs(uint64_t milliseconds);
    uint64_t nowMs() const { return host_->manualClock()->monotonicNanoseconds() / 1000000; }

private:
    std::unique_ptr<Host> host_;
};

} // namespace platform::host::testing
