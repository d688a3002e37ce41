#include "net/LocalConnectionRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace net {
namespace {

using R = LocalConnectionRegistry;

// A segment in plain memory with a lock that always succeeds; the platform's real lock is tested
// with the area.
class MemoryRegistry final : public LocalConnectionRegistry
{
public:
    MemoryRegistry() : memory(kSegmentSize, 0xEE) { attach(memory.data(), true); }
    int32_t lock() override { return ++depth; }
    int32_t unlock() override { return --depth; }
    int32_t clock() override { return now; }

    std::vector<uint8_t> memory;
    int32_t depth = 0;
    int32_t now = 100;
};

std::vector<uint8_t> messageFor(const std::string& target, size_t padding = 0)
{
    std::vector<uint8_t> bytes = {0x02, uint8_t(target.size() >> 8), uint8_t(target.size())};
    bytes.insert(bytes.end(), target.begin(), target.end());
    bytes.resize(bytes.size() + padding, 0x05);
    return bytes;
}

TEST(LocalConnectionRegistryTest, TheSegmentStartsEmptyAtItsFixedOffsets)
{
    MemoryRegistry registry;
    uint32_t words[4];
    std::memcpy(words, registry.memory.data(), sizeof words);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 1u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(words[3], 0u);
    EXPECT_EQ(registry.memory[R::kNameTableOffset], 0);
    EXPECT_EQ(R::kMessageOffset, 16u);
    EXPECT_EQ(R::kNameTableOffset, 40976u);

    std::vector<uint8_t> stranger(R::kSegmentSize, 0);
    MemoryRegistry other;
    EXPECT_FALSE(other.attach(stranger.data(), false)) << "no marker";
    EXPECT_FALSE(other.isValid());
}

TEST(LocalConnectionRegistryTest, NamesAreSeenByTheSandboxesTheyMayReach)
{
    MemoryRegistry registry;
    ASSERT_TRUE(registry.addName("a", R::kRemote, '3'));
    ASSERT_TRUE(registry.addName("A", R::kLocalWithFile, '2')) << "the other side of the wall";
    EXPECT_FALSE(registry.addName("a", R::kRemote, '3')) << "twice from one sandbox";
    EXPECT_EQ(registry.getVersion("a", R::kLocalWithNetwork), 3);
    EXPECT_EQ(registry.getVersion("a", R::kLocalWithFile), 2);
    EXPECT_EQ(registry.getVersion("b", R::kRemote), 0);
    ASSERT_TRUE(registry.addName("c", R::kRemote, '3'));
    EXPECT_TRUE(registry.removeName("A", R::kLocalWithFile));
    EXPECT_EQ(registry.listNames("", ""), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(registry.listNames("C", ""), std::vector<std::string>{"c"});
    // An entry of an older player has no suffixes: version 1, seen by everyone.
    const char old[] = "old\0";
    const size_t end = R::kNameTableOffset + std::string("a\0::3\0::1\0c\0::3\0::1\0", 20).size();
    std::memcpy(registry.memory.data() + end, old, sizeof old);
    EXPECT_EQ(registry.getVersion("OLD", R::kLocalWithFile), 1);
    EXPECT_TRUE(registry.removeName("old", R::kRemote));
    EXPECT_EQ(registry.listNames("", ""), (std::vector<std::string>{"a", "c"}));
}

TEST(LocalConnectionRegistryTest, ANameFitsWhenItsEntryEndsAtTheLastByte)
{
    MemoryRegistry registry;
    // Name, its NUL, two four-byte suffixes and the table's closing NUL.
    const size_t room = R::kSegmentSize - R::kNameTableOffset - 1 - 8 - 1;
    EXPECT_FALSE(registry.addName(std::string(room + 1, 'n'), R::kRemote, '3'));
    EXPECT_TRUE(registry.addName(std::string(room, 'n'), R::kRemote, '3'));
    EXPECT_EQ(registry.memory.back(), 0);
    EXPECT_FALSE(registry.addName("x", R::kRemote, '3')) << "full";
}

TEST(LocalConnectionRegistryTest, TheSlotTakesOneMessageForARegisteredName)
{
    MemoryRegistry registry;
    ASSERT_TRUE(registry.addName("b.c:x", R::kRemote, '3'));
    const std::vector<uint8_t> message = messageFor("B.C:X", 10);
    EXPECT_EQ(registry.writeMessage(message.data(), message.size(), 10, 3, R::kRemote), R::kWritten);
    EXPECT_EQ(registry.writeMessage(message.data(), message.size(), 10, 3, R::kRemote), R::kSlotBusy);
    std::string name;
    ASSERT_TRUE(registry.readMessageName(name));
    EXPECT_EQ(name, "B.C:X");
    EXPECT_EQ(registry.peekMessage(), message);
    registry.clearMessage();
    EXPECT_TRUE(registry.peekMessage().empty());

    const std::vector<uint8_t> nobody = messageFor("b.c:y");
    EXPECT_EQ(registry.writeMessage(nobody.data(), nobody.size(), 10, 3, R::kRemote), R::kRefused);
    EXPECT_TRUE(registry.peekMessage().empty()) << "cleared";
    // A header version the listener doesn't speak: left for version 10, cleared from 11.
    EXPECT_EQ(registry.writeMessage(message.data(), message.size(), 10, 2, R::kRemote), R::kRefused);
    EXPECT_FALSE(registry.peekMessage().empty());
    registry.clearMessage();
    EXPECT_EQ(registry.writeMessage(message.data(), message.size(), 11, 2, R::kRemote), R::kRefused);
    EXPECT_TRUE(registry.peekMessage().empty());
    EXPECT_EQ(registry.writeMessage(message.data(), message.size(), 8, 2, R::kRemote), R::kWritten);
    EXPECT_EQ(registry.depth, 0) << "every lock released";
}

TEST(LocalConnectionRegistryTest, MalformedMessagesNameNoTarget)
{
    MemoryRegistry registry;
    const std::vector<std::vector<uint8_t>> kMessages = {
        {0x00, 0x40, 0x00, 0, 0, 0, 0, 0, 0},
        {0x02, 0x00, 0x09, 'a'},
        {0x0C, 0x00, 0x00, 0x00},
        {0x02},
    };
    for (const std::vector<uint8_t>& bytes : kMessages) {
        std::memcpy(registry.memory.data() + R::kMessageOffset, bytes.data(), bytes.size());
        const uint32_t length = uint32_t(bytes.size());
        std::memcpy(registry.memory.data() + R::kLengthOffset, &length, 4);
        std::string name;
        EXPECT_FALSE(registry.readMessageName(name)) << int(bytes[0]) << " " << bytes.size();
    }
}

TEST(LocalConnectionRegistryTest, AStaleMessageTakesItsTargetsNamesWithIt)
{
    MemoryRegistry registry;
    ASSERT_TRUE(registry.addName("gone", R::kRemote, '3'));
    ASSERT_TRUE(registry.addName("gone", R::kLocalWithFile, '3'));
    ASSERT_TRUE(registry.addName("kept", R::kRemote, '3'));
    const std::vector<uint8_t> message = messageFor("gone");
    ASSERT_EQ(registry.writeMessage(message.data(), message.size(), 10, 3, R::kRemote), R::kWritten);
    registry.now += R::kStaleAfter;
    EXPECT_FALSE(registry.expireMessage());
    registry.now += 1;
    EXPECT_TRUE(registry.expireMessage());
    EXPECT_TRUE(registry.peekMessage().empty());
    EXPECT_EQ(registry.listNames("", ""), std::vector<std::string>{"kept"});
}

} // namespace
} // namespace net
