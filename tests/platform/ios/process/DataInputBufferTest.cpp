// The output ring: wrapping positions, full and empty at equal positions, the growing final
// append, and reads that fail whole through the shared readers.

#include "platform/ios/process/DataInputBuffer.h"

#include "tests/player/core/script/ScriptCoreFixture.h"

#include "vm/core/Exception.h"
#include "vm/core/TryFrame.h"
#include "vm/core/Utf8Buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace platform {
namespace {

class RecordingListener final : public BufferSpaceListener {
public:
    void onSpaceFreed(uint32_t freeBytes) override { freed.push_back(freeBytes); }
    std::vector<uint32_t> freed;
};

// Fills the writable span with a running byte sequence and commits up to count bytes of it.
uint32_t produce(DataInputBuffer& buffer, uint32_t count, uint8_t& next)
{
    uint8_t* span = nullptr;
    uint32_t size = 0;
    buffer.writableSpan(&span, &size);
    const uint32_t taken = std::min(size, count);
    for (uint32_t i = 0; i < taken; ++i)
        span[i] = next++;
    buffer.commit(taken);
    return taken;
}

TEST(DataInputBufferTest, PositionsWrapAndEqualPositionsMeanEmptyOrFull)
{
    DataInputBuffer buffer(nullptr, DataInputBuffer::kPipeCapacity);
    RecordingListener listener;
    buffer.setListener(&listener);
    uint8_t next = 0;
    uint8_t expected = 0;
    std::vector<uint8_t> out(DataInputBuffer::kPipeCapacity);

    EXPECT_EQ(produce(buffer, 30000, next), 30000u);
    buffer.read(out.data(), 30000);
    EXPECT_EQ(buffer.readPosition(), 30000u);
    EXPECT_EQ(buffer.available(), 0u);
    // The span runs to the end of the storage; the writer wraps to 0 there.
    EXPECT_EQ(produce(buffer, 10000, next), 2768u);
    EXPECT_EQ(buffer.writePosition(), 0u);
    EXPECT_EQ(produce(buffer, 40000, next), 30000u);
    EXPECT_EQ(buffer.writePosition(), 30000u);
    EXPECT_EQ(buffer.available(), DataInputBuffer::kPipeCapacity);

    // A read across the wrap gives the bytes in order; catching up with the writer empties it.
    buffer.read(out.data(), DataInputBuffer::kPipeCapacity);
    for (uint32_t i = 0; i < DataInputBuffer::kPipeCapacity; ++i)
        ASSERT_EQ(out[i], uint8_t(expected++ + 30000)) << i;
    EXPECT_EQ(buffer.available(), 0u);
    EXPECT_EQ(buffer.readPosition(), 30000u);
    EXPECT_EQ(listener.freed.back(), DataInputBuffer::kPipeCapacity);

    buffer.reset();
    EXPECT_EQ(buffer.writePosition(), 0u);
    EXPECT_EQ(listener.freed.back(), DataInputBuffer::kPipeCapacity);
}

TEST(DataInputBufferTest, AppendGrowsToExactlyTheUnreadBytesAndTheNewOnes)
{
    DataInputBuffer buffer(nullptr, 8);
    uint8_t next = 0;
    produce(buffer, 8, next);
    std::vector<uint8_t> out(16);
    buffer.read(out.data(), 6);
    produce(buffer, 4, next); // wraps: unread bytes 6..11 sit at 6, 7, 0..3
    const uint8_t tail[5] = {12, 13, 14, 15, 16};
    buffer.append(tail, 5);
    EXPECT_EQ(buffer.capacity(), 11u);
    EXPECT_EQ(buffer.available(), 11u);
    EXPECT_EQ(buffer.writePosition(), 0u);
    buffer.read(out.data(), 11);
    std::vector<uint8_t> want(11);
    std::iota(want.begin(), want.end(), uint8_t(6));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 11), want);
}

class DataInputBufferScriptTest : public player::testing::ScriptCoreTest {
protected:
    void SetUp() override
    {
        ScriptCoreTest::SetUp();
        makeCore(true);
        toplevel = core->getToplevel(&movie);
    }

    // The text of the error the work raises, empty when it raises none.
    std::string errorOf(const std::function<void()>& work)
    {
        vm::TryFrame frame(core);
        frame.catchAction = vm::TryFrame::kCatchHere;
        try {
            work();
            frame.leave();
            return "";
        } catch (const vm::ScriptUnwind&) {
            frame.beginCatch();
            vm::Utf8Buffer message(core->atomToString(core->currentException->value));
            return message.c_str();
        }
    }

    player::PlayerToplevel* toplevel = nullptr;
};

TEST_F(DataInputBufferScriptTest, AReadPastTheBufferedBytesRaisesEofAndConsumesNothing)
{
    DataInputBuffer buffer(toplevel, DataInputBuffer::kPipeCapacity);
    const uint8_t head[] = {0x00, 0x06, 'h', 0xc3, 0xa9, 'l', 'l'};
    buffer.append(head, sizeof head);
    EXPECT_NE(errorOf([&] { buffer.readDouble(); }).find("2030"), std::string::npos);
    EXPECT_EQ(buffer.available(), sizeof head);
    const uint8_t tail[] = {'o', 0x12};
    buffer.append(tail, sizeof tail);
    vm::Utf8Buffer text(buffer.readUTF());
    EXPECT_STREQ(text.c_str(), "h\xc3\xa9llo");
    EXPECT_NE(errorOf([&] { buffer.readShort(); }).find("2030"), std::string::npos);
    EXPECT_EQ(buffer.readByte(), 0x12);
}

} // namespace
} // namespace platform
