#pragma once

#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/stage/StageObject.h"

#include <functional>
#include <initializer_list>

namespace api::testing {

// Script natives over a real stage: the core's own Stage, bound to the main display list of a
// movie of the content version given, with the platform factory given.
class StageNativesTest : public SystemNativesTest {
protected:
    void startOnStage(uint8_t version, PlatformFactory* factory);
    void TearDown() override;

    vm::Atom get(vm::Atom object, const char* name);
    void set(vm::Atom object, const char* name, vm::Atom value);
    vm::Atom invoke(vm::Atom object, const char* method, std::initializer_list<vm::Atom> arguments = {});
    // A bubbling, cancelable KeyboardEvent.
    vm::Atom keyEvent(const char* type, int32_t keyCode);
    void listen(vm::Atom target, const char* type, int32_t priority, std::function<void(vm::Atom event)> heard);

    StageObject* stage = nullptr;
};

} // namespace api::testing
