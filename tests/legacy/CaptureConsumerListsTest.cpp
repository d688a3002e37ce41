#include "legacy/DisplayConsumerList.h"
#include "legacy/StreamConsumerList.h"

#include "display/DisplayObjectHandle.h"
#include "display/SObject.h"

#include <gtest/gtest.h>

#include <memory>

namespace legacy {
namespace {

size_t entries(const DisplayConsumerList& list)
{
    size_t count = 0;
    for (DisplayConsumerList::Entry* entry = list.head(); entry; entry = entry->next)
        ++count;
    return count;
}

TEST(CaptureConsumerListsTest, ADisplayObjectIsListedOnceAndItsEntryOutlivesItAsNull)
{
    auto video = std::make_unique<display::SObject>();
    auto other = std::make_unique<display::SObject>();
    DisplayConsumerList list;
    intptr_t first = 1, second = 1, third = 1;
    list.add(video.get(), &first);
    list.add(video.get(), &second);
    ASSERT_EQ(entries(list), 1u);
    EXPECT_EQ(video->handle->references, 2) << "the object's and the entry's";
    list.remove(video.get());
    EXPECT_EQ(entries(list), 0u);
    EXPECT_EQ(first, 0) << "the consumer hears it is detached";
    EXPECT_EQ(second, 1) << "the second add never made an entry";
    EXPECT_EQ(video->handle->references, 1);

    list.add(video.get(), &first);
    list.add(other.get(), &third);
    video.reset();
    ASSERT_EQ(entries(list), 2u) << "a dead object's entry stays";
    DisplayConsumerList::Entry* dead = list.head()->next;
    EXPECT_EQ(DisplayConsumerList::objectOf(dead), nullptr);
    EXPECT_EQ(DisplayConsumerList::objectOf(list.head()), other.get());
    EXPECT_EQ(dead->handle->references, 1) << "only the entry holds the handle now";
    DisplayConsumerList::setObject(dead, other.get());
    EXPECT_EQ(other->handle->references, 3) << "the dead handle was freed for the live one";
    list.clear();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(third, 0);
    EXPECT_EQ(other->handle->references, 1);
}

// A stream that sends nothing.
class Stream final : public StreamConsumer {
public:
    bool sendsVideo() override { return false; }
    void sendVideo(media::StreamMessage*, int32_t) override {}
    void skipFrame() override {}
};

TEST(CaptureConsumerListsTest, StreamsAreListedOnceAndClearingDetachesEveryOne)
{
    Stream a, b, stranger;
    intptr_t wordA = 7, wordB = 8, wordAgain = 9;
    StreamConsumerList list;
    list.add(&a, &wordA);
    list.add(&b, &wordB);
    list.add(&a, &wordAgain);
    list.remove(&stranger);
    EXPECT_EQ(wordA, 7);
    EXPECT_EQ(wordB, 8);
    ASSERT_NE(list.head(), nullptr);
    EXPECT_EQ(list.head()->stream, &b);
    EXPECT_EQ(list.head()->next->stream, &a);
    EXPECT_EQ(list.head()->next->next, nullptr);
    list.clear();
    EXPECT_EQ(list.head(), nullptr);
    EXPECT_EQ(wordA, 0);
    EXPECT_EQ(wordB, 0);
    EXPECT_EQ(wordAgain, 9);
}

} // namespace
} // namespace legacy
