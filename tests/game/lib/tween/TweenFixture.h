#pragma once

// The game's block on the real player script services, with the tweening engine's frame clock
// stepped by hand: each step moves the manual clock and broadcasts one ENTER_FRAME.

#include "tests/game/GameScriptFixture.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace game::testing {

class TweenTest : public GameScriptTest {
protected:
    using Field = std::pair<const char*, vm::Atom>;

    // A plain object with the fields, in order.
    vm::Atom object(std::initializer_list<Field> fields = {});
    vm::Atom array(std::initializer_list<vm::Atom> values);
    vm::Atom num(double value);
    vm::Atom str(const char* value);
    double number(vm::Atom object, const char* name);
    vm::Atom get(vm::Atom object, const char* name) { return member(object, name); }
    void set(vm::Atom object, const char* name, vm::Atom value);
    // A script function that appends its name (and its first argument, when it has one) to calls.
    vm::Atom recorder(const std::string& name);
    // A script function that appends its name to calls.
    vm::Atom listener(const std::string& name);
    vm::Atom function(std::function<void(int32_t argc, vm::Atom* argv)> body);

    // A class of the tweening library by its short name, and its static members.
    vm::Atom type(const char* name);
    vm::Atom callStatic(const char* typeName, const char* name, std::initializer_list<vm::Atom> arguments);
    vm::Atom to(vm::Atom target, double duration, vm::Atom vars) { return callStatic("QuickTween", "to", {target, num(duration), vars}); }
    vm::Atom fullTo(vm::Atom target, double duration, vm::Atom vars)
    {
        return callStatic("FullTween", "to", {target, num(duration), vars});
    }

    // One displayed frame after the clock moved by ms.
    void frame(int32_t ms = 0);
    void frames(int32_t count, int32_t ms = 0);
    // The error text of a call, empty when it raised nothing; fails the test otherwise.
    void run(const std::function<void()>& work);

    std::vector<std::string> calls;
};

} // namespace game::testing
