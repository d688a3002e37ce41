#pragma once

#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gc::testing {

// Captures everything the heap logs while installed.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    const std::string& text() const;
    void clear();
};

// A fresh page heap per test, built from settings(); destroyed afterwards.
class HeapFixture : public ::testing::Test
{
protected:
    virtual HeapSettings settings() const;

    void SetUp() override;
    void TearDown() override;

    GCHeap& heap() { return *GCHeap::instance(); }
    const PageRuns& runs() { return heap().pageRuns(); }
    // Committed pages in the free lists.
    uint64_t freePages();
    // Takes every committed free run, without growing the heap.
    std::vector<void*> takeAllFreePages();
    void freeAll(const std::vector<void*>& runs);
};

// Records every status notification.
class RecordingListener : public OOMListener
{
public:
    void heapStatusChanged(HeapStatus oldStatus, HeapStatus newStatus) override;
    std::string events;
};

// Routes the heap's log to standard error, where death tests look for messages.
void logToStandardError();

} // namespace gc::testing
