#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/events/EventObject.h"

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureEventsBodies.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/HeldAtoms.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;
using Bodies = PlayerApiFixtureEventsBodies;

class DispatcherScriptTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
        dispatcher = static_cast<EventDispatcherObject*>(vm::atomPointer(construct(Block::ClassId::EventDispatcher, {})));
        root(dispatcher);
    }
    vm::Atom member(vm::Atom object, const char* name, std::vector<vm::Atom> arguments = {})
    {
        arguments.insert(arguments.begin(), object);
        return toplevel->callValue(toplevel->getPublicProperty(object, text(name)), int32_t(arguments.size() - 1), arguments.data());
    }
    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    vm::Atom str(const char* value) { return text(value)->toAtom(); }
    std::string printed(vm::Atom event) { return textOf(member(event, "toString")); }
    // Every event of the type that reaches the dispatcher.
    // Events heard are held where the collector looks: they outlive their dispatch.
    void listen(const char* type, vm::HeldAtoms* heard)
    {
        vm::VMObject* listener = scriptFunction([heard](int32_t argc, vm::Atom* argv) {
            if (argc >= 1)
                heard->push_back(argv[1]);
        });
        dispatcher->addEventListener(text(type), listener, false, 0, false);
    }
    vm::String* trimmed(const char* value)
    {
        return Bodies::EventDispatcher_static_trimHeaderValue(nullptr, text(value), dispatcher->vtable()->init());
    }

    EventDispatcherObject* dispatcher = nullptr;
};

TEST_F(DispatcherScriptTest, HeaderBlocksBecomeHeadersWithTheirValuesTrimmed)
{
    vm::HeldAtoms heard(collector);
    listen("httpResponseStatus", &heard);
    Bodies::EventDispatcher_dispatchHttpStatusEvent(dispatcher, 200, 0, text("http://host/page"),
                                                    text("A: b\r\nnocolon\r\n C :  x:y\t\r\n"), dispatcher->vtable()->init());
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(textOf(get(heard[0], "status")), "200");
    EXPECT_EQ(textOf(get(heard[0], "responseURL")), "http://host/page");
    const vm::Atom headers = get(heard[0], "responseHeaders");
    ASSERT_EQ(textOf(get(headers, "length")), "2");
    const vm::Atom first = toplevel->getPublicProperty(headers, text("0"));
    const vm::Atom second = toplevel->getPublicProperty(headers, text("1"));
    EXPECT_EQ(textOf(get(first, "name")) + "|" + textOf(get(first, "value")), "A|b");
    EXPECT_EQ(textOf(get(second, "name")) + "|" + textOf(get(second, "value")), " C |x:y");

    EXPECT_EQ(errorOf([&] {
                  Bodies::EventDispatcher_dispatchHttpStatusEvent(dispatcher, 200, 0, nullptr, nullptr, dispatcher->vtable()->init());
              }),
              "TypeError: Error #1009");
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(DispatcherScriptTest, TrimmingTakesOnlySpacesAndTabsAtTheEnds)
{
    const struct {
        const char* value;
        const char* trimmed;
    } cases[] = {{" \t a  b \t", "a  b"}, {" \t ", ""}, {"", ""}, {"\nx\r", "\nx\r"}, {"x", "x"}};
    for (const auto& c : cases)
        EXPECT_EQ(textOf(trimmed(c.value)->toAtom()), c.trimmed) << c.value;
    EXPECT_EQ(errorOf([&] { Bodies::EventDispatcher_static_trimHeaderValue(nullptr, nullptr, dispatcher->vtable()->init()); }),
              "TypeError: Error #1009");
}

TEST_F(DispatcherScriptTest, DispatchersPrintTheirClassAndRefuseNull)
{
    EXPECT_EQ(printed(dispatcher->toAtom()), "[object EventDispatcher]");
    EXPECT_EQ(printed(construct(Block::ClassId::UncaughtErrorEvents, {})), "[object UncaughtErrorEvents]");
    EXPECT_EQ(errorOf([&] { member(dispatcher->toAtom(), "dispatchEvent", {vm::kNullObjectAtom}); }), "TypeError: Error #1009");
    const vm::ClassClosure* face = toplevel->playerClass(int32_t(Block::ClassId::IEventDispatcher));
    EXPECT_TRUE(toplevel->atomIsType(dispatcher->toAtom(), face->instanceTraits()));
}

// A script class that implements the dispatcher interface hands itself as the target; it is no
// native dispatcher, so dispatch must not read it as one.
TEST_F(DispatcherScriptTest, AWrappedTargetThatIsNoNativeDispatcherReceivesItsEventsAtTheTarget)
{
    const vm::Atom target = construct(Block::ClassId::Point, {});
    auto* wrapping = static_cast<EventDispatcherObject*>(vm::atomPointer(construct(Block::ClassId::EventDispatcher, {})));
    wrapping->initialize(static_cast<vm::VMObject*>(vm::atomPointer(target)));
    vm::HeldAtoms heard(collector);
    wrapping->addEventListener(text("complete"), scriptFunction([&](int32_t argc, vm::Atom* argv) {
                                   if (argc >= 1)
                                       heard.push_back(argv[1]);
                               }),
                               false, 0, false);

    EXPECT_EQ(member(wrapping->toAtom(), "dispatchEvent", {construct(Block::ClassId::Event, {str("complete"), vm::kTrueAtom})}), vm::kTrueAtom);
    EXPECT_EQ(member(wrapping->toAtom(), "hasEventListener", {str("complete")}), vm::kTrueAtom);
    EXPECT_EQ(member(wrapping->toAtom(), "willTrigger", {str("complete")}), vm::kTrueAtom);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(get(heard[0], "target"), target);
    EXPECT_EQ(get(heard[0], "currentTarget"), target);
    EXPECT_EQ(textOf(get(heard[0], "eventPhase")), "2");
}

TEST_F(DispatcherScriptTest, ErrorEventsDeriveTheirIdsAndUncaughtOnesKeepTheirTextEmpty)
{
    const vm::Atom plain = construct(Block::ClassId::AsyncErrorEvent, {str("asyncError")});
    EXPECT_EQ(printed(plain), "[AsyncErrorEvent type=\"asyncError\" bubbles=false cancelable=false eventPhase=2 text=\"\" error=null errorID=0]");
    vm::ClassClosure* errorClass = toplevel->getClass(vm::kClassError);
    vm::Atom errorArguments[3] = {errorClass->toAtom(), str("broken"), vm::integerAtom(1502)};
    const vm::Atom error = errorClass->construct(2, errorArguments);
    const vm::Atom async = construct(Block::ClassId::AsyncErrorEvent, {str("asyncError"), vm::kFalseAtom, vm::kFalseAtom, str("late"), error});
    EXPECT_EQ(textOf(get(async, "errorID")), "1502");
    EXPECT_EQ(get(async, "error"), error);
    EXPECT_EQ(printed(member(async, "clone")), printed(async));

    const vm::Atom uncaught = construct(Block::ClassId::UncaughtErrorEvent, {});
    EXPECT_EQ(printed(uncaught), "[UncaughtErrorEvent type=\"uncaughtError\" bubbles=true cancelable=true eventPhase=2]");
    const vm::Atom carrying = construct(Block::ClassId::UncaughtErrorEvent, {str("uncaughtError"), vm::kTrueAtom, vm::kTrueAtom, error});
    EXPECT_EQ(textOf(get(carrying, "text")), "");
    EXPECT_EQ(textOf(get(carrying, "errorID")), "0");
    EXPECT_EQ(get(member(carrying, "clone"), "error"), error);

    const vm::Atom header = construct(Block::ClassId::URLRequestHeader, {});
    EXPECT_EQ(textOf(get(header, "name")) + "|" + textOf(get(header, "value")), "|");
}

} // namespace
} // namespace api::testing
