#include "MovieFixtures.h"
#include "RecordingPlayer.h"

#include "display/CollectorAccounting.h"
#include "gc/CollectorSettings.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/HeapSettings.h"

#include <gtest/gtest.h>

namespace displaytest {
namespace {

// The player reports movie buffers to its collector through this adapter.
class AccountingPlayer : public RecordingPlayer {
public:
    explicit AccountingPlayer(gc::GC* collector) : accounting(collector) {}
    MemoryAccounting* memoryAccounting() override { return &accounting; }
    display::CollectorAccounting accounting;
};

TEST(CollectorAccounting, MovieBufferIsCountedWhileTheMovieHoldsIt)
{
    if (!gc::GCHeap::instance())
        gc::GCHeap::create(gc::HeapSettings());
    gc::GC collector(gc::GCHeap::instance(), gc::CollectorSettings());
    {
        AccountingPlayer player(&collector);
        ScriptPlayer movie(&player);
        player.root = &movie;
        deliver(movie, threeFrameMovie().build(MovieWriter::Compression::Zlib));
        EXPECT_EQ(collector.externalBytes(0), uint64_t(movie.movieBufferCapacity()));
        movie.clear();
        EXPECT_EQ(collector.externalBytes(0), 0u);
    }
}

} // namespace
} // namespace displaytest
