// The geometry classes: constructors store their arguments in the public variables.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureGeometryBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"

#include <initializer_list>
#include <utility>

namespace api {

using Bodies = PlayerApiFixtureGeometryBodies;

namespace {

vm::Atom storeNumbers(vm::VMObject* self, std::initializer_list<std::pair<const char*, double>> fields)
{
    vm::VMCore* core = self->core();
    for (const auto& [name, value] : fields)
        self->toplevel()->setPublicProperty(self->toAtom(), core->internStringLatin1(name), core->doubleToAtom(value));
    return vm::kUndefinedAtom;
}

} // namespace

vm::Atom Bodies::Point_construct(vm::VMObject* self, double x, double y, vm::MethodEnv*)
{
    return storeNumbers(self, {{"x", x}, {"y", y}});
}

vm::Atom Bodies::Point_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Rectangle_construct(vm::VMObject* self, double x, double y, double width, double height, vm::MethodEnv*)
{
    return storeNumbers(self, {{"x", x}, {"y", y}, {"width", width}, {"height", height}});
}

vm::Atom Bodies::Rectangle_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Matrix_construct(vm::VMObject* self, double a, double b, double c, double d, double tx, double ty,
                                  vm::MethodEnv*)
{
    return storeNumbers(self, {{"a", a}, {"b", b}, {"c", c}, {"d", d}, {"tx", tx}, {"ty", ty}});
}

vm::Atom Bodies::Matrix_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ColorTransform_construct(vm::VMObject* self, double redMultiplier, double greenMultiplier,
                                          double blueMultiplier, double alphaMultiplier, double redOffset,
                                          double greenOffset, double blueOffset, double alphaOffset, vm::MethodEnv*)
{
    return storeNumbers(self, {{"redMultiplier", redMultiplier},
                               {"greenMultiplier", greenMultiplier},
                               {"blueMultiplier", blueMultiplier},
                               {"alphaMultiplier", alphaMultiplier},
                               {"redOffset", redOffset},
                               {"greenOffset", greenOffset},
                               {"blueOffset", blueOffset},
                               {"alphaOffset", alphaOffset}});
}

vm::Atom Bodies::ColorTransform_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Geometry_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    for (uint32_t classId : {PlayerApiFixtureBlock::ClassId::Point, PlayerApiFixtureBlock::ClassId::Rectangle,
                             PlayerApiFixtureBlock::ClassId::Matrix, PlayerApiFixtureBlock::ClassId::ColorTransform})
        vm::BuiltinScript::defineClass(&frame, env, self, classId, {object});
    return vm::kUndefinedAtom;
}

} // namespace api
