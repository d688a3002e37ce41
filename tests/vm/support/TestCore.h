#pragma once

#include "HeapSession.h"

#include "vm/core/ErrorMessages.h"
#include "vm/core/VMCore.h"

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/HeapEntryFrame.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vmtest {

// Stands in for the player's core: the pure operations of the embedder.
class TestCore : public vm::VMCore {
public:
    explicit TestCore(gc::GC* collector, int32_t apiSeries = 0) : vm::VMCore(collector, apiSeries) {}

    vm::Toplevel* newToplevel(vm::BlockEnv*) override { return nullptr; }
    int32_t defaultApiVersion() override { return apiVersion; }
    [[noreturn]] void interrupt(vm::Toplevel*, int32_t kind) override
    {
        interruptsServed.push_back(kind);
        throwErrorOfType(vm::BuiltinErrorClass::Error, kind == 2 ? 1503 : 1502);
    }
    [[noreturn]] void stackOverflow(vm::Toplevel*) override { throwErrorOfType(vm::BuiltinErrorClass::Error, 1023); }
    void onFirstTryFrame() override { ++firstTryFrames; }
    void onCatch(int32_t action) override { catchActions.push_back(action); }

    int32_t apiVersion = 0;
    int firstTryFrames = 0;
    std::vector<int32_t> catchActions;
    std::vector<int32_t> interruptsServed;
};

// A page heap (made once), a collector entered by this thread and a core.
class CoreTest : public ::testing::Test {
protected:
    static constexpr uint32_t kCookie = HeapSession::kCookie;

    void SetUp() override;
    void TearDown() override;

    // Set before SetUp (kGreedy collects at every allocation).
    gc::CollectorSettings collectorSettings;
    gc::GC* collector = nullptr;
    TestCore* core = nullptr;

private:
    HeapSession* session = nullptr;
};

} // namespace vmtest
