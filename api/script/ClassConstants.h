#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace vm {
class VMObject;
}

namespace api {

// Class initialisers store their static constants themselves: a constant's declared value only
// names it in the block, the slot starts empty.
class ClassConstants
{
public:
    using Text = std::pair<const char*, const char*>;
    using Unsigned = std::pair<const char*, uint32_t>;

    static void store(vm::VMObject* classObject, std::initializer_list<Text> constants);
    static void store(vm::VMObject* classObject, std::initializer_list<Unsigned> constants);
};

} // namespace api
