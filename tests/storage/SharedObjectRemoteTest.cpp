#include "storage/SharedObjectRemote.h"

#include "legacy/StringRep16.h"
#include "tests/storage/RecordingSharedObjectConnection.h"
#include "tests/storage/SharedObjectFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace storage {
namespace {

using legacy::LegacyContext;
using legacy::ScriptAtom;
using legacy::ScriptObject;
using legacy::ScriptSlot;

using RecordingConnection = testing::RecordingSharedObjectConnection;

void putU16(std::vector<uint8_t>& out, size_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void putU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

void putName(std::vector<uint8_t>& out, const std::string& name)
{
    putU16(out, name.size());
    out.insert(out.end(), name.begin(), name.end());
}

std::vector<uint8_t> amf0Number(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    std::vector<uint8_t> out{0};
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(uint8_t(bits >> shift));
    return out;
}

std::vector<uint8_t> amf0Text(const std::string& text)
{
    std::vector<uint8_t> out{2};
    putName(out, text);
    return out;
}

struct Event
{
    uint8_t type;
    std::vector<uint8_t> data;
};

Event changeEvent(const std::string& name, double value)
{
    Event event{kChangeEvent, {}};
    putName(event.data, name);
    std::vector<uint8_t> number = amf0Number(value);
    event.data.insert(event.data.end(), number.begin(), number.end());
    return event;
}

Event successEvent(std::initializer_list<std::string> names)
{
    Event event{kSuccessEvent, {}};
    for (const std::string& name : names)
        putName(event.data, name);
    return event;
}

std::vector<uint8_t> serverMessage(const std::string& name, const std::vector<Event>& events, uint32_t flags = 0)
{
    std::vector<uint8_t> out;
    putName(out, name);
    putU32(out, 1);
    putU32(out, flags);
    putU32(out, 0);
    for (const Event& event : events)
        appendSharedObjectEvent(out, event.type, event.data.data(), event.data.size());
    return out;
}

// The event types of a message sent for an object named `name`.
std::vector<int> eventTypes(const std::vector<uint8_t>& message, size_t nameLength)
{
    std::vector<int> types;
    for (size_t at = 2 + nameLength + 12; at + 5 <= message.size();) {
        types.push_back(message[at]);
        size_t length = size_t(message[at + 1]) << 24 | size_t(message[at + 2]) << 16 | size_t(message[at + 3]) << 8 | message[at + 4];
        at += 5 + length;
    }
    return types;
}

class SharedObjectRemoteTest : public testing::SharedObjectFixture
{
protected:
    void SetUp() override
    {
        SharedObjectFixture::SetUp();
        list->clock = [this] { return now; };
        list->frameInterval = 40;
        room = std::make_unique<legacy::LegacySharedObject>(context, context.newObject());
        ASSERT_TRUE(list->createRemote(*room, web, "room", "rtmp://media.example.com/chat", {}, false));
        room->callMethod = [this](ScriptObject* target, std::string_view method, const legacy::HeldValues& arguments) {
            calls.push_back({target, std::string(method), std::vector<ScriptAtom>(arguments.begin(), arguments.end())});
        };
    }

    void TearDown() override
    {
        room.reset();
        SharedObjectFixture::TearDown();
    }

    void receive(const std::vector<Event>& events)
    {
        std::vector<uint8_t> message = serverMessage("room", events);
        handleIncomingSharedObjectMessage(*list, connection, web, SharedObjectConnection::kAmf0Message, message.data(),
                                          message.size());
    }

    // Connected and past the server's first answer.
    void connect()
    {
        ASSERT_TRUE(connectSharedObject(*list, *room, connection, std::nullopt));
        receive({Event{kUseSuccessEvent, {}}});
        calls.clear();
    }

    void change(const char* name, double value)
    {
        set(room.get(), name, value);
        room->markChanged(name);
    }

    int state(const char* name)
    {
        ScriptSlot* slot = room->data()->findSlot(context.internUtf8Name(name));
        return slot ? slot->flags : -1;
    }

    // The "code" of each entry of the last onSync list.
    std::vector<std::string> syncCodes()
    {
        std::vector<std::string> codes;
        for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
            if (call->method != "onSync")
                continue;
            ScriptObject* list = LegacyContext::asObject(call->arguments[0]);
            for (std::int32_t i = 0; i < list->getLength(); ++i) {
                ScriptAtom code = LegacyContext::asObject(list->getIndexedMember(i))->getMember("code");
                codes.push_back(legacy::StringRep16::toUtf8(LegacyContext::asText(code)->units()));
            }
            break;
        }
        return codes;
    }

    struct Call
    {
        ScriptObject* target;
        std::string method;
        std::vector<ScriptAtom> arguments;
    };

    double now = 0;
    RecordingConnection connection{"rtmp://media.example.com/chat?token=1"};
    std::unique_ptr<legacy::LegacySharedObject> room;
    std::vector<Call> calls;
};

TEST_F(SharedObjectRemoteTest, ConnectSendsUseAndIgnoresTheServerUntilUseSuccess)
{
    ASSERT_TRUE(connectSharedObject(*list, *room, connection, std::string("p=1")));
    ASSERT_EQ(connection.sent.size(), 1u);
    EXPECT_EQ(connection.sent[0].first, SharedObjectConnection::kAmf0Message);
    const std::vector<uint8_t>& use = connection.sent[0].second;
    EXPECT_EQ(std::string(use.begin() + 2, use.begin() + 10), "room?p=1");
    EXPECT_EQ(eventTypes(use, 8), std::vector<int>{kUseEvent});
    EXPECT_EQ(connection.attached, 1);

    receive({changeEvent("a", 5)});
    EXPECT_EQ(state("a"), -1) << "changes before use success are skipped";
    receive({Event{kUseSuccessEvent, {}}, changeEvent("a", 5)});
    EXPECT_EQ(get(room.get(), "a"), 5);
    EXPECT_EQ(syncCodes(), std::vector<std::string>{"change"});
    EXPECT_FALSE(room->awaitingAcknowledgement);
}

TEST_F(SharedObjectRemoteTest, PropertyStatesFollowSendsAndConfirmations)
{
    connect();
    change("a", 1);
    EXPECT_EQ(state("a"), 1);
    now = 100;
    serviceSharedObjects(*list);
    ASSERT_EQ(connection.sent.size(), 2u);
    EXPECT_EQ(eventTypes(connection.sent[1].second, 4), std::vector<int>{kRequestChangeEvent});
    EXPECT_EQ(state("a"), 2);

    change("a", 2);
    EXPECT_EQ(state("a"), 3);
    now = 200;
    serviceSharedObjects(*list);
    EXPECT_EQ(connection.sent.size(), 2u) << "nothing goes out while an answer is awaited";

    receive({successEvent({"a"})});
    EXPECT_EQ(state("a"), 1) << "changed again while sent";
    now = 300;
    serviceSharedObjects(*list);
    ASSERT_EQ(connection.sent.size(), 3u);
    receive({successEvent({"a"})});
    EXPECT_EQ(state("a"), 0);
    EXPECT_EQ(syncCodes(), std::vector<std::string>{"success"});
}

TEST_F(SharedObjectRemoteTest, TheServerWinsOverAnUnsentChange)
{
    connect();
    change("a", 1);
    receive({changeEvent("a", 9)});
    EXPECT_EQ(get(room.get(), "a"), 9);
    EXPECT_EQ(state("a"), 0);
    EXPECT_EQ(syncCodes(), std::vector<std::string>{"reject"});
}

TEST_F(SharedObjectRemoteTest, FpsZeroStopsAutomaticSendsButSetFpsSendsAtOnce)
{
    connect();
    change("a", 1);
    setSharedObjectFps(*list, *room, 0);
    EXPECT_EQ(connection.sent.size(), 2u) << "setFps sends pending changes whatever its argument";
    receive({successEvent({"a"})});
    change("b", 2);
    now = 1e9;
    serviceSharedObjects(*list);
    EXPECT_EQ(connection.sent.size(), 2u);
    setSharedObjectFps(*list, *room, 10);
    EXPECT_EQ(room->sendInterval, 100);
    EXPECT_EQ(connection.sent.size(), 3u);
}

TEST_F(SharedObjectRemoteTest, ADeletedPropertyGoesOnlyWhenTheServerConfirms)
{
    connect();
    change("a", 1);
    now = 100;
    serviceSharedObjects(*list);
    receive({successEvent({"a"})});

    room->deleteProperty("a");
    now = 200;
    serviceSharedObjects(*list);
    EXPECT_EQ(eventTypes(connection.sent.back().second, 4), std::vector<int>{kRequestRemoveEvent});
    EXPECT_NE(state("a"), -1);
    receive({successEvent({"a"})});
    EXPECT_EQ(state("a"), -1);
}

TEST_F(SharedObjectRemoteTest, ReconnectingResendsUnconfirmedChanges)
{
    connect();
    change("a", 1);
    now = 100;
    serviceSharedObjects(*list);
    EXPECT_EQ(state("a"), 2);
    disconnectSharedObject(*room);
    EXPECT_EQ(state("a"), 1);
    EXPECT_EQ(connection.attached, 0);

    connect();
    now = 200;
    serviceSharedObjects(*list);
    EXPECT_EQ(eventTypes(connection.sent.back().second, 4), std::vector<int>{kRequestChangeEvent});
    list->close(*room);
    EXPECT_EQ(eventTypes(connection.sent.back().second, 4), std::vector<int>{kReleaseEvent});
    EXPECT_EQ(room->connection, nullptr);
}

TEST_F(SharedObjectRemoteTest, ServerSendsCallOnlyAnExplicitClient)
{
    connect();
    auto send = [&](const std::string& handler) {
        Event event{kSendMessageEvent, amf0Text(handler)};
        std::vector<uint8_t> argument = amf0Number(3);
        event.data.insert(event.data.end(), argument.begin(), argument.end());
        receive({event});
    };
    send("close");
    EXPECT_TRUE(calls.empty()) << "never the object's own methods";
    ScriptObject* client = context.newObject();
    room->client = client;
    send("onBWDone");
    EXPECT_TRUE(calls.empty()) << "reserved handler";
    send("hello");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].target, client);
    EXPECT_EQ(calls[0].method, "hello");
    ASSERT_EQ(calls[0].arguments.size(), 1u);
    EXPECT_EQ(context.toNumber(calls[0].arguments[0]), 3);
}

TEST_F(SharedObjectRemoteTest, MismatchesAndStrayMessagesAreRefused)
{
    RecordingConnection other("rtmp://media.example.com/lobby");
    EXPECT_FALSE(connectSharedObject(*list, *room, other, std::nullopt));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "onStatus");
    EXPECT_EQ(LegacyContext::asText(LegacyContext::asObject(calls[0].arguments[0])->getMember("code"))->units(),
              u"SharedObject.UriMismatch");

    connect();
    std::vector<uint8_t> message = serverMessage("room", {changeEvent("a", 1)});
    handleIncomingSharedObjectMessage(*list, other, web, SharedObjectConnection::kAmf0Message, message.data(), message.size());
    handleIncomingSharedObjectMessage(*list, connection, web, SharedObjectConnection::kAmf3Message, message.data(),
                                      message.size());
    std::vector<uint8_t> unknown = serverMessage("nobody", {changeEvent("a", 1)});
    handleIncomingSharedObjectMessage(*list, connection, web, SharedObjectConnection::kAmf0Message, unknown.data(),
                                      unknown.size());
    for (size_t cut = 0; cut < message.size(); ++cut)
        handleIncomingSharedObjectMessage(*list, connection, web, SharedObjectConnection::kAmf0Message, message.data(), cut);
    EXPECT_EQ(state("a"), -1);

}

TEST_F(SharedObjectRemoteTest, AnObjectWithALocalCopyFoundAsServerPersistentGetsBadPersistence)
{
    legacy::LegacySharedObject kept(context, context.newObject());
    ASSERT_TRUE(list->createRemote(kept, web, "kept", "rtmp://media.example.com/chat", {std::string("/"), false}, false));
    EXPECT_EQ(kept.flags, SharedObjectCore::kLocalCopy | SharedObjectCore::kServerPersistent);
    std::vector<std::string> statuses;
    kept.callMethod = [&](ScriptObject*, std::string_view method, const legacy::HeldValues& arguments) {
        ScriptAtom code = LegacyContext::asObject(arguments[0])->getMember("code");
        statuses.push_back(std::string(method) + " " + legacy::StringRep16::toUtf8(LegacyContext::asText(code)->units()));
    };
    EXPECT_EQ(list->findRemote(web, "kept", "rtmp://media.example.com/chat", {std::nullopt, true}, false), &kept);
    EXPECT_EQ(statuses, std::vector<std::string>{"onStatus SharedObject.BadPersistence"});
    EXPECT_EQ(list->findRemote(web, "kept", "rtmp://media.example.com/chat", {std::nullopt, false}, false), nullptr);

    set(&kept, "a", 1);
    kept.markChanged("a");
    ASSERT_TRUE(list->flush(kept, false, 0));
    EXPECT_TRUE(kept.filePath.ends_with("/chat/kept.sor")) << kept.filePath;
    list->unregister(kept);

    // The next run reads the unconfirmed change back as one to send.
    legacy::LegacySharedObject reread(context, context.newObject());
    ASSERT_TRUE(list->createRemote(reread, web, "kept", "rtmp://media.example.com/chat", {std::string("/"), false}, false));
    EXPECT_EQ(reread.data()->findSlot(context.internUtf8Name("a"))->flags, 1);
    EXPECT_TRUE(reread.changesToSend);
    list->unregister(reread);
}

TEST_F(SharedObjectRemoteTest, HandlerCallsGoOutOnlyWhileConnectedAndNotClosing)
{
    const std::vector<uint8_t> values = amf0Text("greet");
    sendSharedObjectHandlerCall(*room, values);
    EXPECT_TRUE(connection.sent.empty());
    connect();
    connection.sent.clear();
    room->closePending = true;
    sendSharedObjectHandlerCall(*room, values);
    EXPECT_TRUE(connection.sent.empty());
    room->closePending = false;
    sendSharedObjectHandlerCall(*room, values);
    ASSERT_EQ(connection.sent.size(), 1u);
    const std::vector<uint8_t>& message = connection.sent[0].second;
    EXPECT_EQ(eventTypes(message, 4), std::vector<int>{kSendMessageEvent});
    EXPECT_EQ(std::vector<uint8_t>(message.end() - std::ptrdiff_t(values.size()), message.end()), values);
}

} // namespace
} // namespace storage
