#pragma once

#include <initializer_list>

namespace vm {
class VMObject;
}

namespace api {

// One String constant of a class: the name of its static slot and its value.
struct StringConstant {
    const char* name;
    const char* value;
};

// A class initializer's work for classes whose statics are String constants.
void setStringConstants(vm::VMObject* classObject, std::initializer_list<StringConstant> constants);

} // namespace api
