#pragma once

#include "gc/GCHeap.h"
#include "gc/HeapSettings.h"
#include "platform/host/testing/PrivateFonts.h"
#include "text/natives/TextEngineGlobals.h"

#include <gtest/gtest.h>

namespace displaytest {

// The font engine on a heap of the test's own, over the private fonts, for fields drawn in device fonts.
struct DeviceFontEngine {
    DeviceFontEngine()
    {
        EXPECT_TRUE(platform::host::testing::usePrivateFonts());
        gc::HeapSettings settings;
        settings.hardLimit = 4096;
        gc::GCHeap::create(settings);
    }
    ~DeviceFontEngine()
    {
        globals.stop();
        gc::GCHeap::destroy();
    }
    DeviceFontEngine(const DeviceFontEngine&) = delete;
    DeviceFontEngine& operator=(const DeviceFontEngine&) = delete;
    text::TextEngineGlobals globals;
};

} // namespace displaytest
