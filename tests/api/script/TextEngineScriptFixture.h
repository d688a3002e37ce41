#pragma once

#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VectorClass.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace api::testing {

using ClassId = PlayerApiFixtureBlock::ClassId;

class TextEngineClassesTest : public SystemNativesTest {
protected:
    vm::Atom number(double value) { return core->doubleToAtom(value); }
    vm::Atom string(const char* value) { return text(value)->toAtom(); }
    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    double field(vm::Atom object, const char* name) { return core->atomToNumber(get(object, name)); }
    std::string word(vm::Atom object, const char* name) { return textOf(get(object, name)); }
    void set(vm::Atom object, const char* name, vm::Atom value) { toplevel->setPublicProperty(object, text(name), value); }
    vm::Atom invoke(vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments = {})
    {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, name), int32_t(arguments.size()), argv.data());
    }
    vm::Atom classOf(uint32_t id) { return toplevel->playerClass(int32_t(id))->toAtom(); }
    vm::Atom elements(std::initializer_list<vm::Atom> values)
    {
        auto* vectors = static_cast<vm::VectorClass*>(toplevel->getClass(vm::VectorClass::kVectorClassId));
        vm::TypedVectorObject* list = vectors->newVectorOf(toplevel->playerClass(int32_t(ClassId::ContentElement)),
                                                           uint32_t(values.size()));
        uint32_t i = 0;
        for (vm::Atom value : values)
            list->setUintProperty(i++, value);
        return list->toAtom();
    }
    vm::Atom textElement(const char* value) { return construct(ClassId::TextElement, {string(value)}); }
    // The error's class and number ("ArgumentError: Error #2004"), empty when nothing is raised.
    std::string errorKind(const std::function<void()>& work)
    {
        const std::string error = errorOf(work);
        const size_t end = error.find_first_not_of("0123456789", error.find('#') + 1);
        return error.empty() ? error : error.substr(0, end);
    }
    // IllegalOperationError with that number.
    bool refusedAsIllegal(const std::function<void()>& work, int32_t errorId)
    {
        const std::string error = errorOf(work);
        return lastThrownIs(vm::kClassIllegalOperationError) && error.find("#" + std::to_string(errorId)) != std::string::npos;
    }
};

class TextBlockClassTest : public TextEngineClassesTest {
protected:
    vm::Atom stops(std::initializer_list<double> positions)
    {
        auto* vectors = static_cast<vm::VectorClass*>(toplevel->getClass(vm::VectorClass::kVectorClassId));
        vm::TypedVectorObject* list = vectors->newVectorOf(toplevel->playerClass(int32_t(ClassId::TabStop)), 0);
        uint32_t i = 0;
        for (double position : positions)
            list->setUintProperty(i++, construct(ClassId::TabStop, {string("start"), number(position)}));
        return list->toAtom();
    }
    vm::Atom blockOf(const char* content) { return construct(ClassId::TextBlock, {textElement(content)}); }
};

} // namespace api::testing
