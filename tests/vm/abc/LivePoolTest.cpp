// The core watches every pool weakly: strings made from a pool's constants read the block's bytes
// where they lie until the collection that frees the pool gives them their own text.

#include "AbcTestSupport.h"

#include "vm/abc/AbcParser.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/String.h"
#include "vm/types/Domain.h"

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace abctest {
namespace {

class LivePoolTest : public AbcTest {
protected:
    struct Held {
        vm::String* strings[3];
    };

    // Parses the block in place, makes a string from each of its constants and drops the pool:
    // the answer is a weak reference to it.
    __attribute__((noinline)) gc::GCWeakRef* stringsOfDroppedPool(const std::vector<uint8_t>& block, Held& held)
    {
        vm::BlockNatives natives(core, nullptr, nullptr, 0, 0);
        vm::PoolObject* pool = vm::AbcParser::decode(core, block.data(), uint32_t(block.size()), nullptr,
                                                     vm::Domain::create(core, nullptr), &natives, 0);
        for (uint32_t i = 0; i < 3; ++i)
            held.strings[i] = pool->stringAt(i + 1);
        return collector->weakRefFor(pool);
    }

    static bool inBlock(const vm::String* string, const std::vector<uint8_t>& block)
    {
        const uint8_t* chars = string->chars8();
        return chars >= block.data() && chars < block.data() + block.size();
    }
};

__attribute__((noinline)) void clobberStack()
{
    volatile char buffer[16384];
    std::memset(const_cast<char*>(buffer), 0, sizeof buffer);
    asm volatile("" : : "r"(buffer) : "memory");
}

TEST_F(LivePoolTest, StringsOfAFreedPoolKeepTheirTextAfterItsBytesAreFreed)
{
    // The core's first block is its builtin block, which the core keeps.
    parseWithNatives(BlockParts::minimal().build());
    BlockParts parts = BlockParts::minimal();
    // ASCII text, a substring's master and text that decodes to other code points.
    parts.strings = {"read where it lies", "the master of a window", "caf\xc3\xa9"};
    auto block = std::make_unique<std::vector<uint8_t>>(parts.build());
    Held held {};
    gc::GCRoot root(collector, &held, sizeof held);
    gc::GCWeakRef* pool = stringsOfDroppedPool(*block, held);
    EXPECT_TRUE(inBlock(held.strings[0], *block)) << "ASCII constants are not copied";
    EXPECT_TRUE(inBlock(held.strings[1], *block));
    EXPECT_FALSE(inBlock(held.strings[2], *block));
    vm::String* window = held.strings[1]->substring(4, 10);
    held.strings[1] = window;
    clobberStack();
    collector->collect(true, true);
    EXPECT_EQ(pool->target(), nullptr) << "the pool is finalized in the collection that detaches its strings";
    EXPECT_FALSE(inBlock(held.strings[0], *block));
    block.reset();
    EXPECT_TRUE(held.strings[0]->equalsLatin1("read where it lies"));
    EXPECT_TRUE(held.strings[1]->equalsLatin1("master"));
    EXPECT_EQ(held.strings[2]->length(), 4);
    EXPECT_EQ(held.strings[2]->charAt(3), 0xE9);
    // Interning finds the detached text.
    EXPECT_EQ(core->internStringLatin1("read where it lies"), held.strings[0]);
}

TEST_F(LivePoolTest, ALivePoolKeepsItsStringsOverItsBytesThroughCollections)
{
    BlockParts parts = BlockParts::minimal();
    parts.strings = {"one", "two", "three"};
    vm::PoolObject* pool = parseWithNatives(parts.build());
    gc::GCRoot root(collector, &pool, sizeof pool);
    const std::vector<uint8_t>& block = keptBlocks.back();
    vm::String* first = pool->stringAt(1);
    collector->collect(true, true);
    collector->collect(true, true);
    EXPECT_EQ(pool->stringAt(1), first);
    EXPECT_TRUE(inBlock(first, block));
    EXPECT_TRUE(inBlock(pool->stringAt(3), block));
}

} // namespace
} // namespace abctest
