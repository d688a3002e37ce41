#pragma once

#include "gc/CollectorSettings.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"

#include <gtest/gtest.h>

namespace gc::testing {

#if defined(RAVELMOOR_GC_STRESS) && RAVELMOOR_GC_STRESS
constexpr bool kStress = true;
#else
constexpr bool kStress = false;
#endif

// A fresh collector per test, entered for the whole test body.
class CollectorFixture : public ::testing::Test
{
protected:
    static void ensureHeap()
    {
        if (!GCHeap::instance())
            GCHeap::create(HeapSettings());
    }

    virtual CollectorSettings collectorSettings() const { return CollectorSettings(); }

    void SetUp() override
    {
        ensureHeap();
        collector = new GC(GCHeap::instance(), collectorSettings());
        scope = new GCEnterScope(collector);
    }

    void TearDown() override
    {
        delete scope;
        delete collector;
    }

    GC* collector = nullptr;
    GCEnterScope* scope = nullptr;
};

// Overwrites the stack below the caller so that stale words of finished calls do not pin objects.
void clobberStack();

} // namespace gc::testing
