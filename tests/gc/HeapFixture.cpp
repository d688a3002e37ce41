#include "HeapFixture.h"

#include <cstdio>

namespace gc::testing {

namespace {

std::string capturedHeapLog;

void appendToCapture(const char* text)
{
    capturedHeapLog += text;
}

void writeToStandardError(const char* text)
{
    std::fputs(text, stderr);
}

} // namespace

LogCapture::LogCapture()
{
    capturedHeapLog.clear();
    platformSetLogFunction(appendToCapture);
}

LogCapture::~LogCapture()
{
    platformSetLogFunction(nullptr);
}

const std::string& LogCapture::text() const
{
    return capturedHeapLog;
}

void LogCapture::clear()
{
    capturedHeapLog.clear();
}

HeapSettings HeapFixture::settings() const
{
    HeapSettings settings;
    settings.initialPages = 64;
    return settings;
}

void HeapFixture::SetUp()
{
    if (GCHeap::instance())
        GCHeap::destroy();
    GCHeap::create(settings());
}

uint64_t HeapFixture::freePages()
{
    uint64_t pages = 0;
    for (int list = 0; list < PageRuns::kFreeLists; ++list) {
        const PageRun* head = runs().freeList(list);
        for (const PageRun* run = head->next; run != head; run = run->next) {
            if (run->committed)
                pages += run->size;
        }
    }
    return pages;
}

std::vector<void*> HeapFixture::takeAllFreePages()
{
    std::vector<void*> taken;
    for (;;) {
        uint64_t size = 0;
        for (int list = 0; list < PageRuns::kFreeLists && !size; ++list) {
            const PageRun* head = runs().freeList(list);
            for (const PageRun* run = head->next; run != head && !size; run = run->next) {
                if (run->committed)
                    size = run->size;
            }
        }
        if (!size)
            return taken;
        taken.push_back(heap().allocPages(size, 0));
    }
}

void HeapFixture::freeAll(const std::vector<void*>& taken)
{
    for (void* run : taken)
        heap().freePages(run);
}

void HeapFixture::TearDown()
{
    if (GCHeap::instance())
        GCHeap::destroy();
}

void RecordingListener::heapStatusChanged(HeapStatus oldStatus, HeapStatus newStatus)
{
    char event[32];
    std::snprintf(event, sizeof event, "(%d,%d)", int(oldStatus), int(newStatus));
    events += event;
}

void logToStandardError()
{
    platformSetLogFunction(writeToStandardError);
}

} // namespace gc::testing
