#pragma once

#include "gc/GCHeap.h"
#include "gc/HeapSettings.h"

// The voice codecs take their memory from the process heap, which the runtime makes at launch.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gc::GCHeap::create(gc::HeapSettings());
    return 0;
}
