#pragma once

#include "program/ProgramFixture.h"

#include "vm/core/Atom.h"

#include <functional>
#include <string>

namespace vm {
class ArrayObject;
class String;
class VMObject;
}

namespace jsontest {

// A booted toplevel with the JSON parser and stringifier called directly, and native test functions.
class JsonTest : public vmtest::ProgramTest {
public:
    using Callback = std::function<vm::Atom(vm::Atom self, int32_t argc, vm::Atom* args)>;

protected:
    void TearDown() override;

    vm::String* utf8String(const std::string& text);
    std::string utf8(vm::Atom string);
    vm::Atom parse(const std::string& text);
    // The errorID that parsing raises, 0 when it succeeds.
    int32_t parseError(const std::string& text);
    // The text, or "<null>" when nothing is representable.
    std::string stringify(vm::Atom value, vm::ArrayObject* propertyList = nullptr, vm::VMObject* replacer = nullptr,
                          const std::string& gap = "");

    vm::VMObject* newObject();
    vm::ArrayObject* newArray(std::initializer_list<vm::Atom> values = {});
    // name is static text: it is interned without a copy.
    void put(vm::VMObject* object, const char* name, vm::Atom value);
    vm::Atom number(double value);
    // A Function object that runs callback; the callback lives as long as the fixture.
    vm::VMObject* function(Callback callback);

private:
    std::vector<Callback*> callbacks_;
};

} // namespace jsontest
