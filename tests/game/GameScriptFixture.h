#pragma once

// The player's script core with the fixture player API block and the game's block loaded from its
// compiled-block stub, as the movie's DoABC2 tag loads it.

#include "tests/api/natives/system/SystemNativesFixture.h"

#include <initializer_list>

namespace game::testing {

class GameScriptTest : public api::testing::SystemNativesTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A definition of the game by its qualified name ("com.hvx.utils.Delay").
    vm::Atom definition(const char* name);
    // A public static or instance member of the value, called with the arguments.
    vm::Atom callMember(vm::Atom receiver, const char* name, std::initializer_list<vm::Atom> arguments);
    vm::Atom member(vm::Atom receiver, const char* name);
};

} // namespace game::testing
