#include "MovieFixtures.h"
#include "RecordingPlayer.h"

#include "display/ActionQueues.h"

#include <gtest/gtest.h>

namespace displaytest {
namespace {

SecurityContext* someContext()
{
    static int token;
    return reinterpret_cast<SecurityContext*>(&token);
}

ActionRecord request(ScriptThread* timeline, int32_t eventIndex)
{
    ActionRecord record;
    record.timeline = timeline;
    record.eventIndex = eventIndex;
    record.securityContext = someContext();
    return record;
}

TEST(ActionList, OldContentQueuesPlainActionsOnly)
{
    RecordingPlayer player;
    ScriptPlayer movie {&player};
    deliver(movie, displayMovie(5).build(MovieWriter::Compression::None));
    ScriptThread timeline(nullptr);
    timeline.setMovie(&movie);
    ActionList list;
    EXPECT_FALSE(list.queueActions(request(&timeline, 2)));
    EXPECT_TRUE(list.queueActions(request(&timeline, -1)));
    ActionRecord anonymous = request(&timeline, -1);
    anonymous.securityContext = nullptr;
    EXPECT_FALSE(list.queueActions(anonymous));
    list.disabled = true;
    EXPECT_FALSE(list.queueActions(request(&timeline, -1)));
    EXPECT_EQ(list.size(), 1u);
}

TEST(ActionList, ForgottenTimelinesLeaveNeutralRecords)
{
    ScriptThread kept(nullptr), gone(nullptr);
    ActionQueues queues;
    queues.lists[1].queueActions(request(&gone, -1));
    queues.lists[1].queueActions(request(&kept, -1));
    queues.lists[3].queueActions(request(&gone, -1));
    queues.newTimelines.add(&gone);
    queues.loadingTimelines.add(&gone);
    queues.forgetTimeline(&gone);
    ASSERT_EQ(queues.lists[1].size(), 2u);
    EXPECT_EQ(queues.lists[1].records().front().timeline, nullptr);
    EXPECT_EQ(queues.lists[1].records().front().eventIndex, -1);
    EXPECT_EQ(queues.lists[1].records().back().timeline, &kept);
    EXPECT_EQ(queues.newTimelines.liveCount(), 0);
    EXPECT_FALSE(queues.loadingTimelines.contains(&gone));

    // Moving keeps order; prepend splices in front.
    ActionList other;
    queues.lists[1].moveTimelineActions(&kept, other, false);
    EXPECT_EQ(queues.lists[1].size(), 1u);
    queues.lists[1].prepend(other);
    EXPECT_TRUE(other.empty());
    EXPECT_EQ(queues.lists[1].records().front().timeline, &kept);
}

TEST(TimelineLists, RemovalUnderAWalkMovesTheWalkOn)
{
    ScriptThread a(nullptr), b(nullptr), c(nullptr);
    ScriptThreadList list;
    list.add(&a);
    list.add(&b);
    list.add(&c);
    ScriptThreadList::Iterator walk(list);
    EXPECT_EQ(walk.next(), &c);
    list.remove(&b);
    EXPECT_EQ(walk.next(), &a);
    EXPECT_EQ(walk.next(), nullptr);
}

TEST(TimelineLists, LastWalkCompactsASparseList)
{
    for (int holes : {2, 3}) {
        std::vector<std::unique_ptr<ScriptThread>> timelines;
        NewScriptThreadList list;
        for (int i = 0; i < 10; ++i) {
            timelines.push_back(std::make_unique<ScriptThread>(nullptr));
            list.add(timelines.back().get());
        }
        {
            NewScriptThreadList::Iterator walk(list);
            EXPECT_EQ(walk.next(), timelines[9].get());
            for (int i = 0; i < holes; ++i)
                list.remove(timelines[size_t(i * 3)].get());
            EXPECT_EQ(walk.next(), timelines[8].get());
        }
        EXPECT_EQ(list.length(), holes == 3 ? 7u : 10u);
        EXPECT_EQ(list.liveCount(), 10 - holes);
        if (holes == 3) {
            EXPECT_EQ(list.positionOf(timelines[1].get()), 0);
            EXPECT_EQ(list.positionOf(timelines[9].get()), 6);
        }
    }
}

} // namespace
} // namespace displaytest
