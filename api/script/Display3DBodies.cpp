// The class initialisers of the GPU constant tables.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureDisplay3DBodies.h"

#include "api/script/ClassConstants.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"

namespace api {

using Bodies = PlayerApiFixtureDisplay3DBodies;

vm::Atom Bodies::Context3DBlendFactor_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DBlendFactor_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"ONE", "one"}, {"ZERO", "zero"}, {"SOURCE_ALPHA", "sourceAlpha"}, {"SOURCE_COLOR", "sourceColor"},
        {"ONE_MINUS_SOURCE_ALPHA", "oneMinusSourceAlpha"}, {"ONE_MINUS_SOURCE_COLOR", "oneMinusSourceColor"},
        {"DESTINATION_ALPHA", "destinationAlpha"}, {"DESTINATION_COLOR", "destinationColor"},
        {"ONE_MINUS_DESTINATION_ALPHA", "oneMinusDestinationAlpha"},
        {"ONE_MINUS_DESTINATION_COLOR", "oneMinusDestinationColor"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DClearMask_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DClearMask_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Unsigned> {
        {"COLOR", 1}, {"DEPTH", 2}, {"STENCIL", 4}, {"ALL", 7}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DCompareMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DCompareMode_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"ALWAYS", "always"}, {"NEVER", "never"}, {"LESS", "less"}, {"LESS_EQUAL", "lessEqual"},
        {"EQUAL", "equal"}, {"GREATER_EQUAL", "greaterEqual"}, {"GREATER", "greater"}, {"NOT_EQUAL", "notEqual"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DProfile_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DProfile_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"BASELINE", "baseline"}, {"BASELINE_CONSTRAINED", "baselineConstrained"},
        {"BASELINE_EXTENDED", "baselineExtended"}, {"STANDARD", "standard"},
        {"STANDARD_CONSTRAINED", "standardConstrained"}, {"STANDARD_EXTENDED", "standardExtended"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DProgramType_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DProgramType_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"VERTEX", "vertex"}, {"FRAGMENT", "fragment"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DRenderMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DRenderMode_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"AUTO", "auto"}, {"SOFTWARE", "software"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DStencilAction_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DStencilAction_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"KEEP", "keep"}, {"ZERO", "zero"}, {"INCREMENT_SATURATE", "incrementSaturate"},
        {"DECREMENT_SATURATE", "decrementSaturate"}, {"INVERT", "invert"}, {"INCREMENT_WRAP", "incrementWrap"},
        {"DECREMENT_WRAP", "decrementWrap"}, {"SET", "set"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DTextureFormat_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DTextureFormat_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"BGRA", "bgra"}, {"RGBA_HALF_FLOAT", "rgbaHalfFloat"}, {"COMPRESSED", "compressed"},
        {"COMPRESSED_ALPHA", "compressedAlpha"}, {"BGR_PACKED", "bgrPacked565"}, {"BGRA_PACKED", "bgraPacked4444"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DTriangleFace_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DTriangleFace_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"NONE", "none"}, {"BACK", "back"}, {"FRONT", "front"}, {"FRONT_AND_BACK", "frontAndBack"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DVertexBufferFormat_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DVertexBufferFormat_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"FLOAT_1", "float1"}, {"FLOAT_2", "float2"}, {"FLOAT_3", "float3"}, {"FLOAT_4", "float4"},
        {"BYTES_4", "bytes4"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DWrapMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DWrapMode_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"REPEAT", "repeat"}, {"CLAMP", "clamp"}, {"CLAMP_U_REPEAT_V", "clamp_u_repeat_v"},
        {"REPEAT_U_CLAMP_V", "repeat_u_clamp_v"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DTextureFilter_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DTextureFilter_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"NEAREST", "nearest"}, {"LINEAR", "linear"}, {"ANISOTROPIC2X", "anisotropic2x"},
        {"ANISOTROPIC4X", "anisotropic4x"}, {"ANISOTROPIC8X", "anisotropic8x"},
        {"ANISOTROPIC16X", "anisotropic16x"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DMipFilter_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DMipFilter_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"MIPNONE", "mipnone"}, {"MIPNEAREST", "mipnearest"}, {"MIPLINEAR", "miplinear"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DBufferUsage_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DBufferUsage_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"STATIC_DRAW", "staticDraw"}, {"DYNAMIC_DRAW", "dynamicDraw"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DFillMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DFillMode_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"WIREFRAME", "wireframe"}, {"SOLID", "solid"}});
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

} // namespace api
