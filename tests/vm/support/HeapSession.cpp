#include "HeapSession.h"

#include "gc/CollectorSettings.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"

#include <mutex>

namespace vmtest {

namespace {

// Worker threads start their sessions at the same time.
std::mutex heapCreation;

} // namespace

HeapSession::HeapSession(const gc::CollectorSettings& settings)
{
    {
        std::lock_guard<std::mutex> hold(heapCreation);
        if (!gc::GCHeap::instance()) {
            gc::HeapSettings heapSettings;
            heapSettings.cookie = kCookie;
            // The session's entry frame has no jump target: a heap abort ends the test run.
            heapSettings.abortExitCode = 99;
            gc::GCHeap::create(heapSettings);
        }
    }
    collector_ = new gc::GC(gc::GCHeap::instance(), settings);
    gc::platformEntryLock().lock();
    frame_ = new gc::HeapEntryFrame();
    gc::platformEntryLock().unlock();
    scope_ = new gc::GCEnterScope(collector_);
}

HeapSession::~HeapSession()
{
    delete scope_;
    delete frame_;
    delete collector_;
}

} // namespace vmtest
