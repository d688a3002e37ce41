#include "tests/game/lib/tween/TweenFixture.h"

#include "player/core/FrameContent.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/core/VMCore.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

namespace game::testing {

namespace {

const char* packageOf(const std::string& name)
{
    if (name == "Sine" || name == "Cubic" || name == "FastEase")
        return "com.glidekit.easing.";
    if (name == "TweenEvent")
        return "com.glidekit.events.";
    if (name == "TweenCore" || name == "SimpleTimeline" || name == "PropTween")
        return "com.glidekit.core.";
    if (name.find("Plugin") != std::string::npos)
        return "com.glidekit.plugins.";
    return "com.glidekit.";
}

} // namespace

vm::Atom TweenTest::object(std::initializer_list<Field> fields)
{
    vm::Atom made = ScriptCoreTest::plainObject(toplevel)->toAtom();
    for (const auto& [name, value] : fields)
        set(made, name, value);
    return made;
}

vm::Atom TweenTest::array(std::initializer_list<vm::Atom> values)
{
    auto* arrayClass = static_cast<vm::ClassClosure*>(vm::atomPointer(definition("Array")));
    vm::Atom argv[1] = {arrayClass->toAtom()};
    vm::ArrayObject* list = vm::ArrayObject::fromAtom(arrayClass->construct(0, argv));
    list->push(values.begin(), uint32_t(values.size()));
    return list->toAtom();
}

vm::Atom TweenTest::num(double value)
{
    return core->doubleToAtom(value);
}

vm::Atom TweenTest::str(const char* value)
{
    return text(value)->toAtom();
}

double TweenTest::number(vm::Atom object, const char* name)
{
    return core->atomToNumber(member(object, name));
}

void TweenTest::set(vm::Atom object, const char* name, vm::Atom value)
{
    toplevel->setPublicProperty(object, text(name), value);
}

vm::Atom TweenTest::recorder(const std::string& name)
{
    return function([this, name](int32_t argc, vm::Atom* argv) { calls.push_back(argc > 0 ? name + " " + textOf(argv[1]) : name); });
}

vm::Atom TweenTest::listener(const std::string& name)
{
    return function([this, name](int32_t, vm::Atom*) { calls.push_back(name); });
}

vm::Atom TweenTest::function(std::function<void(int32_t argc, vm::Atom* argv)> body)
{
    return scriptFunction(std::move(body))->toAtom();
}

vm::Atom TweenTest::type(const char* name)
{
    return definition((std::string(packageOf(name)) + name).c_str());
}

vm::Atom TweenTest::callStatic(const char* typeName, const char* name, std::initializer_list<vm::Atom> arguments)
{
    vm::Atom result = vm::kUndefinedAtom;
    run([&] { result = callMember(type(typeName), name, arguments); });
    return result;
}

void TweenTest::frame(int32_t ms)
{
    advanceMs(uint64_t(ms));
    player::FrameContent* content = player->frameContent;
    display::DisplayList* list = content && !content->displayLists().empty() ? content->displayLists().front() : nullptr;
    run([&] { core->dispatchFrameEvent(list, player::PlayerQvmCore::kEnterFrame); });
}

void TweenTest::frames(int32_t count, int32_t ms)
{
    for (int32_t i = 0; i < count; ++i)
        frame(ms);
}

void TweenTest::run(const std::function<void()>& work)
{
    EXPECT_EQ(errorOf(work), "");
}

} // namespace game::testing
