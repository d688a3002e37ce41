#include "TestCore.h"

#include "gc/CollectorSettings.h"

namespace vmtest {

void CoreTest::SetUp()
{
    session = new HeapSession(collectorSettings);
    collector = session->collector();
    core = new TestCore(collector);
    core->initialize(0);
}

void CoreTest::TearDown()
{
    delete core;
    delete session;
}

} // namespace vmtest
