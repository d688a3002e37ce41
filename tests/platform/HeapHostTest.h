#pragma once

#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"
#include "gc/HeapSettings.h"
#include "platform/host/testing/HostTest.h"

namespace platform::host::testing {

// A host test whose threads may enter the runtime: they do so only while a heap exists.
class HeapHostTest : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        gc::platformInitEntryLock();
        if (!gc::GCHeap::instance())
            gc::GCHeap::create(gc::HeapSettings());
    }
    // The heap goes after the fixture's members (players and their collected values) are gone.
    ~HeapHostTest() override
    {
        if (gc::GCHeap::instance())
            gc::GCHeap::destroy();
    }
};

} // namespace platform::host::testing
