#include "HeadlessWorkers.h"

#include "vm/bytes/ByteArray.h"
#include "vm/concurrent/Aggregate.h"
#include "vm/concurrent/ChannelEndpoint.h"
#include "vm/concurrent/Isolate.h"
#include "vm/concurrent/SharedChannel.h"
#include "vm/concurrent/WorkerNatives.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace vm;
using concurrenttest::CoreWorld;

namespace {

class WorkerNativesTest : public ::testing::Test {
protected:
    CoreWorld& main() { return workers.main; }
    concurrenttest::Workers workers;
};

TEST_F(WorkerNativesTest, StartChecksAndStateNames)
{
    Toplevel* toplevel = main().toplevel;
    ByteArray swf(toplevel);
    EXPECT_EQ(main().errorOf([&] { WorkerNatives::createWorker(toplevel, nullptr, false, false); }), "Error #2007");
    Isolate* worker = workers.createWorker([](CoreWorld&, Isolate*) {});
    EXPECT_EQ(main().text(WorkerNatives::state(toplevel, worker)->toAtom()), "new");
    EXPECT_EQ(main().text(WorkerNatives::state(toplevel, nullptr)->toAtom()), "aborted");
    EXPECT_EQ(main().text(WorkerNatives::state(toplevel, workers.primordial)->toAtom()), "running");
    EXPECT_EQ(main().errorOf([&] { WorkerNatives::terminate(toplevel, workers.primordial); }), "Error #3732");
    EXPECT_FALSE(WorkerNatives::terminate(toplevel, nullptr));

    // Only the parent may start a worker.
    std::string fromOther;
    Isolate* other = workers.startWorker([&](CoreWorld& world, Isolate*) {
        fromOther = world.errorOf([&] { WorkerNatives::start(world.toplevel, worker, nullptr); });
    });
    ASSERT_TRUE(workers.waitForState(other, Isolate::kTerminated));
    EXPECT_EQ(fromOther, "Error #1521");

    // The body index is the code: start copies the bytes given at start.
    const std::vector<uint8_t> code = worker->code();
    swf.write(code.data(), uint32_t(code.size()));
    WorkerNatives::start(toplevel, worker, &swf);
    EXPECT_EQ(main().errorOf([&] { WorkerNatives::start(toplevel, worker, &swf); }), "Error #1511");
    ASSERT_TRUE(workers.waitForState(worker, Isolate::kTerminated));
    EXPECT_EQ(main().text(WorkerNatives::state(toplevel, worker)->toAtom()), "terminated");
}

TEST_F(WorkerNativesTest, ApplicationPrivilegesOnlyForBytesOfTheApplication)
{
    ByteArray swf(main().toplevel);
    struct Case {
        bool give;
        bool fromApplication;
        int32_t sandbox;
    } cases[] = {
        {false, false, WorkerNatives::kSandboxLocalWithNetwork},
        {true, false, WorkerNatives::kSandboxLocalWithNetwork},
        {false, true, WorkerNatives::kSandboxLocalWithNetwork},
        {true, true, WorkerNatives::kSandboxApplication},
    };
    for (const Case& c : cases) {
        Isolate* worker = WorkerNatives::createWorker(main().toplevel, &swf, c.give, c.fromApplication);
        ASSERT_NE(worker, nullptr);
        EXPECT_EQ(static_cast<concurrenttest::TestIsolate*>(worker)->requestedSandbox, c.sandbox);
        EXPECT_EQ(worker->parentId(), workers.primordial->id());
    }
}

struct RecordingOwner : ChannelEndpoint::Owner {
    bool post(bool stateChange) override
    {
        std::lock_guard<std::mutex> hold(lock);
        posted.push_back(stateChange);
        return true;
    }
    void dispatch(String* type) override
    {
        std::string text;
        for (int32_t i = 0; i < type->length(); ++i)
            text += char(type->charAt(i));
        dispatched.push_back(text);
    }
    // Delivers what was posted, on the owner's thread.
    void deliver(ChannelEndpoint& endpoint, Toplevel* toplevel)
    {
        std::vector<bool> pending;
        {
            std::lock_guard<std::mutex> hold(lock);
            pending.swap(posted);
        }
        for (bool stateChange : pending) {
            if (stateChange)
                endpoint.deliverState(toplevel);
            else
                endpoint.deliverMessage(toplevel);
        }
    }
    std::mutex lock;
    std::vector<bool> posted;
    std::vector<std::string> dispatched;
};

TEST_F(WorkerNativesTest, ChannelEndpointsCheckTheirSideAndCountUndeliveredMessages)
{
    Toplevel* toplevel = main().toplevel;
    EXPECT_EQ(main().errorOf([&] {
        WorkerNatives::createMessageChannel(toplevel, workers.primordial, nullptr, false);
    }),
              "Error #2007");
    // A channel from the main worker to itself: both ends in one object.
    FixedHeapRef<SharedChannel> channel(
        WorkerNatives::createMessageChannel(toplevel, workers.primordial, workers.primordial, true));
    RecordingOwner owner;
    auto endpoint = std::make_unique<ChannelEndpoint>(&owner);
    endpoint->bind(toplevel, channel.get());
    EXPECT_TRUE(endpoint->isSender());
    EXPECT_TRUE(endpoint->isReceiver());
    for (int n = 0; n < 3; ++n)
        endpoint->send(toplevel, main().core->intToAtom(n), -1);
    owner.deliver(*endpoint, toplevel);
    EXPECT_TRUE(owner.dispatched.empty());
    // A listener added after three messages hears of all three at once.
    endpoint->listenerAdded(toplevel, main().str("channelMessage"));
    EXPECT_EQ(owner.dispatched.size(), 3u);
    endpoint->listenerAdded(toplevel, main().str("channelState"));
    endpoint->close();
    EXPECT_EQ(main().text(endpoint->state(toplevel)->toAtom()), "closing");
    EXPECT_EQ(main().errorOf([&] { endpoint->send(toplevel, main().core->intToAtom(9), -1); }), "Error #3738");
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(main().text(endpoint->receive(toplevel, false)), std::to_string(n));
    EXPECT_EQ(main().text(endpoint->state(toplevel)->toAtom()), "closed");
    EXPECT_EQ(main().errorOf([&] { endpoint->receive(toplevel, false); }), "Error #3738");
    owner.deliver(*endpoint, toplevel);
    EXPECT_EQ(owner.dispatched.back(), "channelState");

    // The other side of a channel is refused.
    FixedHeapRef<SharedChannel> elsewhere(new SharedChannel(0, 0));
    ChannelEndpoint stranger(&owner);
    stranger.bind(toplevel, elsewhere.get());
    EXPECT_EQ(main().errorOf([&] { stranger.send(toplevel, kTrueAtom, -1); }), "Error #3736");
    EXPECT_EQ(main().errorOf([&] { stranger.receive(toplevel, false); }), "Error #3737");
    // Dropping the last object of a channel closes it.
    endpoint.reset();
    EXPECT_EQ(channel->state(), SharedChannel::kClosed);
}

} // namespace
