#pragma once

#include "gc/GCHeap.h"
#include "gc/HeapSettings.h"

#include <gtest/gtest.h>

namespace media::voicetest {

// The voice codecs take their memory from the process heap, which the runtime makes at launch:
// a test makes one unless it runs inside another's, and every codec block is back when it ends.
class CodecHeapTest : public ::testing::Test
{
protected:
    CodecHeapTest()
    {
        if (!gc::GCHeap::instance()) {
            gc::GCHeap::create(gc::HeapSettings());
            ownsHeap_ = true;
        }
    }
    ~CodecHeapTest() override
    {
        if (ownsHeap_) {
            EXPECT_EQ(gc::GCHeap::destroy(), 0u) << "codec memory left allocated";
        }
    }

private:
    bool ownsHeap_ = false;
};

template <typename Param>
class CodecHeapParamTest : public CodecHeapTest, public ::testing::WithParamInterface<Param>
{
};

} // namespace media::voicetest
