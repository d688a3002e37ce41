#pragma once

#include "tests/api/natives/system/SystemNativesFixture.h"

#include "vm/core/Atom.h"
#include "vm/core/HeldAtoms.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace api::testing {

// Script-level access to event objects: members called and read by name, and the table check that
// every event class shares.
class EventClassTest : public SystemNativesTest {
protected:
    struct ClassCase {
        uint32_t classId;
        std::vector<vm::Atom> full;
        const char* bare;
        const char* text;
    };

    void SetUp() override;
    void TearDown() override;

    vm::Atom member(vm::Atom object, const char* name, std::vector<vm::Atom> arguments = {});
    vm::Atom get(vm::Atom object, const char* name);
    std::string printed(vm::Atom event) { return textOf(member(event, "toString")); }
    // Values made here live until the test ends: the case tables keep them in vectors the
    // collector does not scan.
    vm::Atom str(const char* value);
    vm::Atom num(double value);
    vm::Atom array(std::vector<vm::Atom> values);
    // Constructs with every argument given (construct() takes a fixed list).
    vm::Atom constructAll(uint32_t classId, std::vector<vm::Atom> arguments);
    // Each class built from the type alone prints `bare`; built from the type and `full` it prints
    // `text`, and so does its clone, which is built in constructor order.
    void expectTextsAndClones(const char* type, const std::vector<ClassCase>& cases);

private:
    vm::Atom kept(vm::Atom value);

    std::unique_ptr<vm::HeldAtoms> kept_;
};

} // namespace api::testing
