// The class initialisers of the display enumerations store their constants.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureDisplayEnumsBodies.h"

#include "api/script/ClassConstants.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"

namespace api {

using Bodies = PlayerApiFixtureDisplayEnumsBodies;

vm::Atom Bodies::StageAlign_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageAlign_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"TOP", "T"}, {"LEFT", "L"}, {"BOTTOM", "B"}, {"RIGHT", "R"}, {"TOP_LEFT", "TL"},
        {"TOP_RIGHT", "TR"}, {"BOTTOM_LEFT", "BL"}, {"BOTTOM_RIGHT", "BR"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageScaleMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageScaleMode_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"SHOW_ALL", "showAll"}, {"EXACT_FIT", "exactFit"}, {"NO_BORDER", "noBorder"},
        {"NO_SCALE", "noScale"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageQuality_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageQuality_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"LOW", "low"}, {"MEDIUM", "medium"}, {"HIGH", "high"}, {"BEST", "best"}, {"HIGH_8X8", "8x8"},
        {"HIGH_8X8_LINEAR", "8x8linear"}, {"HIGH_16X16", "16x16"}, {"HIGH_16X16_LINEAR", "16x16linear"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageDisplayState_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageDisplayState_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"FULL_SCREEN", "fullScreen"}, {"FULL_SCREEN_INTERACTIVE", "fullScreenInteractive"},
        {"NORMAL", "normal"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageOrientation_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageOrientation_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"DEFAULT", "default"}, {"ROTATED_RIGHT", "rotatedRight"}, {"ROTATED_LEFT", "rotatedLeft"},
        {"UPSIDE_DOWN", "upsideDown"}, {"UNKNOWN", "unknown"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageAspectRatio_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageAspectRatio_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"PORTRAIT", "portrait"}, {"LANDSCAPE", "landscape"}, {"ANY", "any"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FocusDirection_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FocusDirection_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"TOP", "top"}, {"BOTTOM", "bottom"}, {"NONE", "none"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ColorCorrection_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ColorCorrection_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"DEFAULT", "default"}, {"ON", "on"}, {"OFF", "off"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ColorCorrectionSupport_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ColorCorrectionSupport_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"UNSUPPORTED", "unsupported"}, {"DEFAULT_ON", "defaultOn"}, {"DEFAULT_OFF", "defaultOff"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::BlendMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::BlendMode_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"NORMAL", "normal"}, {"LAYER", "layer"}, {"MULTIPLY", "multiply"}, {"SCREEN", "screen"},
        {"LIGHTEN", "lighten"}, {"DARKEN", "darken"}, {"ADD", "add"}, {"SUBTRACT", "subtract"},
        {"DIFFERENCE", "difference"}, {"INVERT", "invert"}, {"OVERLAY", "overlay"},
        {"HARDLIGHT", "hardlight"}, {"ALPHA", "alpha"}, {"ERASE", "erase"}, {"SHADER", "shader"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::PixelSnapping_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::PixelSnapping_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"NEVER", "never"}, {"ALWAYS", "always"}, {"AUTO", "auto"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GradientType_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GradientType_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"LINEAR", "linear"}, {"RADIAL", "radial"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SpreadMethod_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SpreadMethod_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"PAD", "pad"}, {"REFLECT", "reflect"}, {"REPEAT", "repeat"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::InterpolationMethod_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::InterpolationMethod_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"RGB", "rgb"}, {"LINEAR_RGB", "linearRGB"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::LineScaleMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::LineScaleMode_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"NORMAL", "normal"}, {"VERTICAL", "vertical"}, {"HORIZONTAL", "horizontal"}, {"NONE", "none"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::CapsStyle_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::CapsStyle_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"ROUND", "round"}, {"NONE", "none"}, {"SQUARE", "square"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::JointStyle_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::JointStyle_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"ROUND", "round"}, {"BEVEL", "bevel"}, {"MITER", "miter"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TriangleCulling_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TriangleCulling_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"NONE", "none"}, {"POSITIVE", "positive"}, {"NEGATIVE", "negative"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GraphicsPathWinding_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GraphicsPathWinding_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"EVEN_ODD", "evenOdd"}, {"NON_ZERO", "nonZero"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GraphicsPathCommand_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GraphicsPathCommand_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Unsigned> {
        {"NO_OP", 0}, {"MOVE_TO", 1}, {"LINE_TO", 2}, {"CURVE_TO", 3}, {"WIDE_MOVE_TO", 4},
        {"WIDE_LINE_TO", 5}, {"CUBIC_CURVE_TO", 6}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::BitmapDataChannel_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::BitmapDataChannel_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Unsigned> {
        {"RED", 1}, {"GREEN", 2}, {"BLUE", 4}, {"ALPHA", 8}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::BitmapEncodingColorSpace_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::BitmapEncodingColorSpace_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"COLORSPACE_AUTO", "auto"}, {"COLORSPACE_4_4_4", "4:4:4"}, {"COLORSPACE_4_2_2", "4:2:2"},
        {"COLORSPACE_4_2_0", "4:2:0"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ShaderPrecision_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ShaderPrecision_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"FULL", "full"}, {"FAST", "fast"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ShaderParameterType_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ShaderParameterType_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"FLOAT", "float"}, {"FLOAT2", "float2"}, {"FLOAT3", "float3"}, {"FLOAT4", "float4"}, {"INT", "int"},
        {"INT2", "int2"}, {"INT3", "int3"}, {"INT4", "int4"}, {"BOOL", "bool"}, {"BOOL2", "bool2"},
        {"BOOL3", "bool3"}, {"BOOL4", "bool4"}, {"MATRIX2X2", "matrix2x2"}, {"MATRIX3X3", "matrix3x3"},
        {"MATRIX4X4", "matrix4x4"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SWFVersion_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SWFVersion_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Unsigned> {
        {"SKELLAN1", 1}, {"SKELLAN2", 2}, {"SKELLAN3", 3}, {"SKELLAN4", 4}, {"SKELLAN5", 5}, {"SKELLAN6", 6},
        {"SKELLAN7", 7}, {"SKELLAN8", 8}, {"SKELLAN9", 9}, {"SKELLAN10", 10}, {"SKELLAN11", 11},
        {"SKELLAN12", 12}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::QuillScriptVersion_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::QuillScriptVersion_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Unsigned> {
        {"QUILLSCRIPT2", 2}, {"QUILLSCRIPT3", 3}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeWindowResize_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeWindowResize_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"TOP", "T"}, {"LEFT", "L"}, {"BOTTOM", "B"}, {"RIGHT", "R"}, {"TOP_LEFT", "TL"},
        {"TOP_RIGHT", "TR"}, {"BOTTOM_LEFT", "BL"}, {"BOTTOM_RIGHT", "BR"}, {"NONE", ""}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeWindowRenderMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeWindowRenderMode_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"AUTO", "auto"}, {"CPU", "cpu"}, {"DIRECT", "direct"}, {"GPU", "gpu"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeWindowType_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeWindowType_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"NORMAL", "normal"}, {"LIGHTWEIGHT", "lightweight"}, {"UTILITY", "utility"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeWindowSystemChrome_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeWindowSystemChrome_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"NONE", "none"}, {"STANDARD", "standard"}, {"ALTERNATE", "alternate"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeWindowDisplayState_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeWindowDisplayState_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"NORMAL", "normal"}, {"MAXIMIZED", "maximized"}, {"MINIMIZED", "minimized"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::DisplayEnums_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    using ClassId = PlayerApiFixtureBlock::ClassId;
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    for (uint32_t id : {ClassId::StageAlign, ClassId::StageScaleMode, ClassId::StageQuality, ClassId::StageDisplayState, ClassId::StageOrientation, ClassId::StageAspectRatio, ClassId::FocusDirection, ClassId::ColorCorrection, ClassId::ColorCorrectionSupport, ClassId::BlendMode, ClassId::PixelSnapping, ClassId::GradientType, ClassId::SpreadMethod, ClassId::InterpolationMethod, ClassId::LineScaleMode, ClassId::CapsStyle, ClassId::JointStyle, ClassId::TriangleCulling, ClassId::GraphicsPathWinding, ClassId::GraphicsPathCommand, ClassId::BitmapDataChannel, ClassId::BitmapEncodingColorSpace, ClassId::ShaderPrecision, ClassId::ShaderParameterType, ClassId::SWFVersion, ClassId::QuillScriptVersion, ClassId::NativeWindowResize, ClassId::NativeWindowRenderMode, ClassId::NativeWindowType, ClassId::NativeWindowSystemChrome, ClassId::NativeWindowDisplayState})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    return vm::kUndefinedAtom;
}

} // namespace api
