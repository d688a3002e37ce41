// Push notifiers: subscriptions reach the platform player, a notifier with listeners of its
// events is on the process's target list, and the registration's answers reach it as events.

#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/CTGlobals.h"
#include "player/core/RemoteNotificationTargets.h"
#include "tests/player/core/TestPlayer.h"

#include "vm/core/HeldAtoms.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VectorClass.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;
using platform::host::testing::RecordedCall;

class RemoteNotifierTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        playerGlobals = &globals;
        SystemNativesTest::SetUp();
        enterMovieCode();
    }

    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    vm::Atom call(vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, name), int32_t(arguments.size()), argv.data());
    }
    vm::Atom str(const char* value) { return text(value)->toAtom(); }
    vm::Atom styles(std::initializer_list<const char*> names)
    {
        auto* vectors = static_cast<vm::VectorClass*>(toplevel->getClass(vm::VectorClass::kVectorClassId));
        vm::TypedVectorObject* list = vectors->newVectorOf(toplevel->getClass(vm::kClassString), 0);
        for (const char* name : names) {
            const vm::Atom atom = str(name);
            list->push(&atom, 1);
        }
        return list->toAtom();
    }
    // "type tokenId" of a RemoteNotificationEvent, "type code level" of a StatusEvent.
    vm::VMObject* recorder(std::vector<std::string>& heard, std::initializer_list<const char*> fields)
    {
        std::vector<const char*> names(fields);
        return scriptFunction([this, &heard, names](int32_t, vm::Atom* argv) {
            std::string line = textOf(get(argv[1], "type"));
            for (const char* field : names)
                line += " " + textOf(get(argv[1], field));
            heard.push_back(line);
        });
    }
    void listen(vm::Atom notifier, const char* type, vm::VMObject* listener, bool add = true)
    {
        call(notifier, add ? "addEventListener" : "removeEventListener", {str(type), listener->toAtom()});
    }
    std::vector<RecordedCall> pushCalls()
    {
        std::vector<RecordedCall> out;
        for (const RecordedCall& recorded : player->calls.calls())
            if (recorded.name.find("ushNotification") != std::string::npos)
                out.push_back(recorded);
        return out;
    }
    player::RemoteNotificationTargets& targets() { return globals.remoteNotificationTargets(); }

    player::CTGlobals globals;
};

TEST_F(RemoteNotifierTest, SubscriptionsGoToThePlatformPlayerWithTheOptionsStyles)
{
    const vm::Atom first = readStatic(Block::ClassId::RemoteNotifier, "supportedNotificationStyles");
    EXPECT_EQ(first, readStatic(Block::ClassId::RemoteNotifier, "supportedNotificationStyles")) << "made once per player";
    auto* supported = static_cast<vm::TypedVectorObject*>(vm::atomPointer(first));
    ASSERT_EQ(supported->getLength(), 3u);
    EXPECT_EQ(textOf(supported->getUintProperty(1)), "badge") << "the platform player's own list";

    const vm::Atom notifier = construct(Block::ClassId::RemoteNotifier, {});
    const vm::Atom options = construct(Block::ClassId::RemoteNotifierSubscribeOptions, {});
    player->calls.clear();
    call(notifier, "subscribe", {options});
    toplevel->setPublicProperty(options, text("notificationStyles"), styles({"sound", "vibrate", "alert"}));
    call(notifier, "subscribe", {options});
    call(notifier, "subscribe", {});
    call(notifier, "unsubscribe", {});
    const std::vector<RecordedCall> expected {{"setPushNotificationStyles", {}},
                                              {"setPushNotificationStyles", {"sound", "alert"}},
                                              {"setPushNotificationStyles", {}},
                                              {"registerForPushNotifications", {}}};
    EXPECT_EQ(pushCalls(), expected);
}

TEST_F(RemoteNotifierTest, ANotifierIsATargetWhileItHasListenersOfItsEvents)
{
    const vm::Atom notifier = construct(Block::ClassId::RemoteNotifier, {});
    std::vector<std::string> heard;
    vm::VMObject* one = recorder(heard, {"tokenId"});
    vm::VMObject* two = recorder(heard, {"tokenId"});
    listen(notifier, "activate", one);
    EXPECT_EQ(targets().size(), 0u) << "other types change nothing";
    listen(notifier, "token", one);
    listen(notifier, "token", two);
    EXPECT_EQ(targets().size(), 1u);
    listen(notifier, "token", one, false);
    EXPECT_EQ(targets().size(), 1u) << "one token listener is left";
    listen(notifier, "activate", one, false);
    EXPECT_EQ(targets().size(), 1u);
    listen(notifier, "token", two, false);
    EXPECT_EQ(targets().size(), 0u);
    listen(notifier, "status", one);
    EXPECT_EQ(targets().size(), 1u) << "a status listener registers it again";
}

TEST_F(RemoteNotifierTest, TheTokenAndARegistrationFailureReachTheListeningNotifiers)
{
    const vm::Atom first = construct(Block::ClassId::RemoteNotifier, {});
    const vm::Atom second = construct(Block::ClassId::RemoteNotifier, {});
    const vm::Atom deaf = construct(Block::ClassId::RemoteNotifier, {});
    // Notifiers are listed weakly: these live through the deliveries only while held.
    const vm::HeldAtoms held(collector, {first, second, deaf});
    std::vector<std::string> heard;
    vm::VMObject* tokens = recorder(heard, {"tokenId", "data"});
    vm::VMObject* statuses = recorder(heard, {"code", "level"});
    listen(first, "token", tokens);
    listen(first, "status", statuses);
    listen(second, "token", tokens);
    listen(deaf, "notification", tokens);
    // The first notifier's token listener takes the second one's away before its turn.
    vm::VMObject* leaving = scriptFunction([&](int32_t, vm::Atom*) { listen(second, "token", tokens, false); });
    listen(first, "token", leaving);

    targets().deliverToken("0a1bff");
    EXPECT_EQ(heard, (std::vector<std::string> {"token 0a1bff null"}));
    heard.clear();
    targets().deliverRegistrationFailure(3010);
    EXPECT_EQ(heard, (std::vector<std::string> {"status 3010 error"}));
}

} // namespace
} // namespace api::testing
