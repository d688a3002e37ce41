#include "tests/api/natives/events/EventClassFixture.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"

#include <gtest/gtest.h>

namespace api::testing {

void EventClassTest::SetUp()
{
    SystemNativesTest::SetUp();
    kept_ = std::make_unique<vm::HeldAtoms>(collector);
}

void EventClassTest::TearDown()
{
    kept_.reset();
    SystemNativesTest::TearDown();
}

vm::Atom EventClassTest::kept(vm::Atom value)
{
    kept_->push_back(value);
    return value;
}

vm::Atom EventClassTest::member(vm::Atom object, const char* name, std::vector<vm::Atom> arguments)
{
    arguments.insert(arguments.begin(), object);
    return toplevel->callValue(toplevel->getPublicProperty(object, text(name)), int32_t(arguments.size() - 1), arguments.data());
}

vm::Atom EventClassTest::get(vm::Atom object, const char* name)
{
    return toplevel->getPublicProperty(object, text(name));
}

vm::Atom EventClassTest::str(const char* value)
{
    return kept(text(value)->toAtom());
}

vm::Atom EventClassTest::num(double value)
{
    return kept(core->doubleToAtom(value));
}

vm::Atom EventClassTest::array(std::vector<vm::Atom> values)
{
    vm::ArrayClass* type = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
    return kept(type->newArrayFromValues(values.data(), uint32_t(values.size()))->toAtom());
}

vm::Atom EventClassTest::constructAll(uint32_t classId, std::vector<vm::Atom> arguments)
{
    vm::ClassClosure* type = toplevel->playerClass(int32_t(classId));
    arguments.insert(arguments.begin(), type->toAtom());
    return type->construct(int32_t(arguments.size() - 1), arguments.data());
}

void EventClassTest::expectTextsAndClones(const char* type, const std::vector<ClassCase>& cases)
{
    for (const ClassCase& c : cases) {
        EXPECT_EQ(printed(construct(c.classId, {str(type)})), c.bare);
        std::vector<vm::Atom> arguments {str(type)};
        arguments.insert(arguments.end(), c.full.begin(), c.full.end());
        const vm::Atom event = constructAll(c.classId, arguments);
        EXPECT_EQ(printed(event), c.text);
        const vm::Atom copy = member(event, "clone");
        EXPECT_NE(copy, event);
        EXPECT_EQ(printed(copy), c.text) << "clone of " << c.bare;
    }
}

} // namespace api::testing
