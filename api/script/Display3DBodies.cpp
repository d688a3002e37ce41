// The class initialisers of the GPU constant tables.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureDisplay3DBodies.h"


#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"

namespace api::playerApiFixtureDisplay3D {

vm::Atom Bodies::Context3DBlendFactor_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DClearMask_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DCompareMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DProfile_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DProgramType_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DRenderMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DStencilAction_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DTextureFormat_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DTriangleFace_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DVertexBufferFormat_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DWrapMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DTextureFilter_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DMipFilter_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DBufferUsage_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DFillMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Display3D_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    using ClassId = PlayerApiFixtureBlock::ClassId;
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    for (uint32_t id : {ClassId::Context3DBlendFactor, ClassId::Context3DClearMask, ClassId::Context3DCompareMode, ClassId::Context3DProfile, ClassId::Context3DProgramType, ClassId::Context3DRenderMode, ClassId::Context3DStencilAction, ClassId::Context3DTextureFormat, ClassId::Context3DTriangleFace, ClassId::Context3DVertexBufferFormat, ClassId::Context3DWrapMode, ClassId::Context3DTextureFilter, ClassId::Context3DMipFilter, ClassId::Context3DBufferUsage, ClassId::Context3DFillMode})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureDisplay3D
