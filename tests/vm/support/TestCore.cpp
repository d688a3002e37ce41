#include "TestCore.h"

#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"

namespace vmtest {

void CoreTest::SetUp()
{
    if (!gc::GCHeap::instance()) {
        gc::HeapSettings settings;
        settings.cookie = kCookie;
        // The fixture's entry frame has no jump target: a heap abort ends the test run.
        settings.abortExitCode = 99;
        gc::GCHeap::create(settings);
    }
    collector = new gc::GC(gc::GCHeap::instance(), gc::CollectorSettings());
    gc::platformEntryLock().lock();
    frame = new gc::HeapEntryFrame();
    gc::platformEntryLock().unlock();
    scope = new gc::GCEnterScope(collector);
    core = new TestCore(collector);
    core->initialize(0);
}

void CoreTest::TearDown()
{
    delete core;
    delete scope;
    delete frame;
    delete collector;
}

} // namespace vmtest
