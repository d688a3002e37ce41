// Graphics' circles, ellipses and the replay of graphics-data records onto its natives; the
// records' checked string properties and the growth of a GraphicsPath.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureGraphicsBodies.h"

#include "api/natives/display/GraphicsObject.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VectorClass.h"

#include <cmath>
#include <initializer_list>
#include <limits>

namespace api::playerApiFixtureGraphics {

using Block = PlayerApiFixtureBlock;

namespace {

constexpr int32_t kNotAcceptedValue = 2008;

vm::String* word(vm::MethodEnv* env, const char* value)
{
    return env->core()->internConstantString(value);
}

uint32_t slotOf(vm::VMObject* object, const char* name)
{
    return vm::TraitsBindings::idOf(object->traits()->getBindings()->findByName(object->core()->internConstantString(name)));
}

vm::String* stringSlot(vm::VMObject* self, const char* field)
{
    const vm::Atom value = self->getSlotAtom(slotOf(self, field));
    return vm::atomIsNullOrUndefined(value) ? nullptr : self->core()->atomToString(value);
}

// ArgumentError 2008 naming the property unless the value is one of the words; the field keeps
// its value then.
void storeChecked(vm::VMObject* self, vm::MethodEnv* env, const char* field, const char* property, vm::String* value,
                  std::initializer_list<const char*> accepted)
{
    bool known = false;
    for (const char* candidate : accepted)
        known = known || (value && value->equalsLatin1(candidate));
    if (!known)
        env->toplevel()->throwArgumentError(kNotAcceptedValue, word(env, property));
    self->coerceAndSetSlot(slotOf(self, field), value->toAtom());
}

vm::Atom field(vm::MethodEnv* env, vm::Atom object, const char* name)
{
    return env->toplevel()->getPublicProperty(object, word(env, name));
}

vm::VMObject* objectOf(vm::Atom value)
{
    return vm::atomIsNullOrUndefined(value) ? nullptr : static_cast<vm::VMObject*>(vm::atomPointer(value));
}

vm::String* stringOf(vm::MethodEnv* env, vm::Atom value)
{
    return vm::atomIsNullOrUndefined(value) ? nullptr : env->core()->atomToString(value);
}

bool isA(vm::MethodEnv* env, vm::Atom value, int32_t classId)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    return !vm::atomIsNullOrUndefined(value) && toplevel->atomIsType(value, toplevel->playerClassTraits(classId));
}

GraphicsObject* graphicsOf(vm::VMObject* self)
{
    return static_cast<GraphicsObject*>(self);
}

// The vector in the slot, made empty first when the slot holds none.
vm::TypedVectorObject* vectorSlot(vm::VMObject* self, vm::MethodEnv* env, const char* name, int32_t vectorClass)
{
    const uint32_t slot = slotOf(self, name);
    vm::Atom value = self->getSlotAtom(slot);
    if (vm::atomIsNullOrUndefined(value)) {
        auto* type = static_cast<vm::TypedVectorClass*>(env->toplevel()->getClass(vectorClass));
        value = type->newVector(0)->toAtom();
        self->coerceAndSetSlot(slot, value);
    }
    return static_cast<vm::TypedVectorObject*>(vm::atomPointer(value));
}

// One command code and its numbers, each in one push.
void grow(vm::VMObject* self, vm::MethodEnv* env, int32_t command, std::initializer_list<double> numbers)
{
    vm::VMCore* core = env->core();
    vm::TypedVectorObject* commands = vectorSlot(self, env, "commands", vm::kClassVectorInt);
    vm::TypedVectorObject* data = vectorSlot(self, env, "data", vm::kClassVectorDouble);
    const vm::Atom code = vm::integerAtom(command);
    commands->insertValues(commands->getLength(), &code, 1);
    vm::Atom values[6];
    uint32_t count = 0;
    for (double number : numbers)
        values[count++] = core->doubleToAtom(number);
    data->insertValues(data->getLength(), values, count);
}

} // namespace

vm::Atom Bodies::Graphics_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Graphics_drawCircle(vm::VMObject* self, double x, double y, double radius, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    graphicsOf(self)->drawRoundRect(x - radius, y - radius, 2 * radius, 2 * radius, 2 * radius, 2 * radius);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Graphics_drawEllipse(vm::VMObject* self, double x, double y, double width, double height, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    graphicsOf(self)->drawRoundRect(x, y, width, height, width, height);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Graphics_drawGraphicsData(vm::VMObject* self, vm::VMObject* graphicsData, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!graphicsData)
        return vm::kUndefinedAtom;
    // The length is read again before every element: a record may change the vector.
    for (uint32_t i = 0; i < graphicsData->getLengthProperty(); ++i) {
        const vm::Atom element = graphicsData->getUintProperty(i);
        if (isA(env, element, Block::ClassId::IGraphicsPath))
            Graphics_drawPathObject(self, objectOf(element), env);
        else if (isA(env, element, Block::ClassId::IGraphicsFill))
            Graphics_beginFillObject(self, objectOf(element), env);
        else if (isA(env, element, Block::ClassId::IGraphicsStroke))
            Graphics_beginStrokeObject(self, objectOf(element), env);
    }
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::Graphics_readGraphicsData(vm::VMObject* self, int32_t recurse, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* vectors = static_cast<vm::VectorClass*>(env->toplevel()->getClass(vm::VectorClass::kVectorClassId));
    auto* script = static_cast<player::PlayerToplevel*>(env->toplevel());
    vm::TypedVectorObject* records = vectors->newVectorOf(script->playerClass(Block::ClassId::IGraphicsData), 0);
    graphicsOf(self)->nativeGetGraphicsData(records, recurse != 0);
    return records;
}

vm::Atom Bodies::Graphics_drawPathObject(vm::VMObject* self, vm::VMObject* path, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!path)
        return vm::kUndefinedAtom;
    const vm::Atom record = path->toAtom();
    if (isA(env, record, Block::ClassId::GraphicsPath)) {
        graphicsOf(self)->drawPath(objectOf(field(env, record, "commands")), objectOf(field(env, record, "data")),
                                   stringOf(env, field(env, record, "winding")));
    } else if (isA(env, record, Block::ClassId::GraphicsTrianglePath)) {
        graphicsOf(self)->drawTriangles(objectOf(field(env, record, "vertices")), objectOf(field(env, record, "indices")),
                                        objectOf(field(env, record, "uvtData")), stringOf(env, field(env, record, "culling")));
    }
    return vm::kUndefinedAtom;
}

namespace {

void gradientOf(vm::VMObject* self, vm::MethodEnv* env, vm::Atom fill, bool line)
{
    vm::VMCore* core = env->core();
    auto* graphics = graphicsOf(self);
    vm::String* type = stringOf(env, field(env, fill, "type"));
    vm::VMObject* colors = objectOf(field(env, fill, "colors"));
    vm::VMObject* alphas = objectOf(field(env, fill, "alphas"));
    vm::VMObject* ratios = objectOf(field(env, fill, "ratios"));
    vm::VMObject* matrix = objectOf(field(env, fill, "matrix"));
    vm::String* spread = stringOf(env, field(env, fill, "spreadMethod"));
    vm::String* interpolation = stringOf(env, field(env, fill, "interpolationMethod"));
    const double focal = core->atomToNumber(field(env, fill, "focalPointRatio"));
    if (line)
        graphics->lineGradientStyle(type, colors, alphas, ratios, matrix, spread, interpolation, focal);
    else
        graphics->beginGradientFill(type, colors, alphas, ratios, matrix, spread, interpolation, focal);
}

void bitmapOf(vm::VMObject* self, vm::MethodEnv* env, vm::Atom fill, bool line)
{
    vm::VMCore* core = env->core();
    auto* graphics = graphicsOf(self);
    vm::VMObject* bitmap = objectOf(field(env, fill, "bitmapData"));
    vm::VMObject* matrix = objectOf(field(env, fill, "matrix"));
    const bool repeat = core->atomToBoolean(field(env, fill, "repeat"));
    const bool smooth = core->atomToBoolean(field(env, fill, "smooth"));
    if (line)
        graphics->lineBitmapStyle(bitmap, matrix, repeat, smooth);
    else
        graphics->beginBitmapFill(bitmap, matrix, repeat, smooth);
}

} // namespace

vm::Atom Bodies::Graphics_beginFillObject(vm::VMObject* self, vm::VMObject* fill, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* graphics = graphicsOf(self);
    const vm::Atom record = fill ? fill->toAtom() : vm::kNullObjectAtom;
    if (!fill || isA(env, record, Block::ClassId::GraphicsEndFill))
        graphics->endFill();
    else if (isA(env, record, Block::ClassId::GraphicsSolidFill))
        graphics->beginFill(uint32_t(env->core()->atomToInt32(field(env, record, "color"))),
                            env->core()->atomToNumber(field(env, record, "alpha")));
    else if (isA(env, record, Block::ClassId::GraphicsGradientFill))
        gradientOf(self, env, record, false);
    else if (isA(env, record, Block::ClassId::GraphicsBitmapFill))
        bitmapOf(self, env, record, false);
    else if (isA(env, record, Block::ClassId::GraphicsShaderFill))
        graphics->beginShaderFill(objectOf(field(env, record, "shader")), objectOf(field(env, record, "matrix")));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Graphics_beginStrokeObject(vm::VMObject* self, vm::VMObject* stroke, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    auto* graphics = graphicsOf(self);
    const vm::Atom record = stroke ? stroke->toAtom() : vm::kNullObjectAtom;
    const bool isStroke = isA(env, record, Block::ClassId::GraphicsStroke);
    const vm::Atom fill = isStroke ? field(env, record, "fill") : vm::kNullObjectAtom;
    if (!isStroke || !isA(env, fill, Block::ClassId::IGraphicsFill)) {
        graphics->lineStyle(std::numeric_limits<double>::quiet_NaN(), 0, 1, false, word(env, "normal"), nullptr, nullptr, 3);
        return vm::kUndefinedAtom;
    }
    const bool solid = isA(env, fill, Block::ClassId::GraphicsSolidFill);
    const bool gradient = isA(env, fill, Block::ClassId::GraphicsGradientFill);
    const bool bitmap = isA(env, fill, Block::ClassId::GraphicsBitmapFill);
    const bool shader = isA(env, fill, Block::ClassId::GraphicsShaderFill);
    if (!solid && !gradient && !bitmap && !shader)
        return vm::kUndefinedAtom;
    const uint32_t color = solid ? uint32_t(core->atomToInt32(field(env, fill, "color"))) : 0;
    const double alpha = solid ? core->atomToNumber(field(env, fill, "alpha")) : 1;
    graphics->lineStyle(core->atomToNumber(field(env, record, "thickness")), color, alpha,
                        core->atomToBoolean(field(env, record, "pixelHinting")), stringOf(env, field(env, record, "scaleMode")),
                        stringOf(env, field(env, record, "caps")), stringOf(env, field(env, record, "joints")),
                        core->atomToNumber(field(env, record, "miterLimit")));
    if (gradient)
        gradientOf(self, env, fill, true);
    if (bitmap)
        bitmapOf(self, env, fill, true);
    if (shader)
        graphics->lineShaderStyle(objectOf(field(env, fill, "shader")), objectOf(field(env, fill, "matrix")));
    return vm::kUndefinedAtom;
}

// --- GraphicsGradientFill ---

vm::Atom Bodies::GraphicsGradientFill_construct(vm::VMObject* self, vm::String* type, vm::VMObject* colors, vm::VMObject* alphas,
                                                vm::VMObject* ratios, vm::Atom matrix, vm::Atom spreadMethod,
                                                vm::String* interpolationMethod, double focalPointRatio, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Toplevel* toplevel = env->toplevel();
    // The untyped matrix must be a Matrix (TypeError 1034 otherwise).
    const vm::Atom box = static_cast<player::PlayerToplevel*>(toplevel)->playerClass(Block::ClassId::Matrix)->coerce(matrix);
    Bodies::GraphicsGradientFill_set_type(self, type, env);
    Bodies::GraphicsGradientFill_set_spreadMethod(self, stringOf(env, spreadMethod), env);
    Bodies::GraphicsGradientFill_set_interpolationMethod(self, interpolationMethod, env);
    toplevel->setPublicProperty(self->toAtom(), word(env, "colors"), colors ? colors->toAtom() : vm::kNullObjectAtom);
    toplevel->setPublicProperty(self->toAtom(), word(env, "alphas"), alphas ? alphas->toAtom() : vm::kNullObjectAtom);
    toplevel->setPublicProperty(self->toAtom(), word(env, "ratios"), ratios ? ratios->toAtom() : vm::kNullObjectAtom);
    toplevel->setPublicProperty(self->toAtom(), word(env, "matrix"), box);
    toplevel->setPublicProperty(self->toAtom(), word(env, "focalPointRatio"), env->core()->doubleToAtom(focalPointRatio));
    return vm::kUndefinedAtom;
}

vm::String* Bodies::GraphicsGradientFill_get_type(vm::VMObject* self, vm::MethodEnv*)
{
    return stringSlot(self, "_type");
}

vm::Atom Bodies::GraphicsGradientFill_set_type(vm::VMObject* self, vm::String* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    storeChecked(self, env, "_type", "type", value, {"linear", "radial"});
    return vm::kUndefinedAtom;
}

vm::String* Bodies::GraphicsGradientFill_get_spreadMethod(vm::VMObject* self, vm::MethodEnv*)
{
    return stringSlot(self, "_spreadMethod");
}

vm::Atom Bodies::GraphicsGradientFill_set_spreadMethod(vm::VMObject* self, vm::String* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    storeChecked(self, env, "_spreadMethod", "spreadMethod", value, {"none", "pad", "reflect", "repeat"});
    return vm::kUndefinedAtom;
}

vm::String* Bodies::GraphicsGradientFill_get_interpolationMethod(vm::VMObject* self, vm::MethodEnv*)
{
    return stringSlot(self, "_interpolationMethod");
}

vm::Atom Bodies::GraphicsGradientFill_set_interpolationMethod(vm::VMObject* self, vm::String* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    storeChecked(self, env, "_interpolationMethod", "interpolationMethod", value, {"rgb", "linearRGB"});
    return vm::kUndefinedAtom;
}

// --- GraphicsStroke ---

vm::Atom Bodies::GraphicsStroke_construct(vm::VMObject* self, double thickness, int32_t pixelHinting, vm::String* scaleMode,
                                          vm::String* caps, vm::String* joints, double miterLimit, vm::VMObject* fill,
                                          vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Toplevel* toplevel = env->toplevel();
    vm::VMCore* core = env->core();
    toplevel->setPublicProperty(self->toAtom(), word(env, "thickness"), core->doubleToAtom(thickness));
    toplevel->setPublicProperty(self->toAtom(), word(env, "pixelHinting"), pixelHinting ? vm::kTrueAtom : vm::kFalseAtom);
    Bodies::GraphicsStroke_set_scaleMode(self, scaleMode, env);
    Bodies::GraphicsStroke_set_caps(self, caps, env);
    Bodies::GraphicsStroke_set_joints(self, joints, env);
    toplevel->setPublicProperty(self->toAtom(), word(env, "miterLimit"), core->doubleToAtom(miterLimit));
    toplevel->setPublicProperty(self->toAtom(), word(env, "fill"), fill ? fill->toAtom() : vm::kNullObjectAtom);
    return vm::kUndefinedAtom;
}

vm::String* Bodies::GraphicsStroke_get_scaleMode(vm::VMObject* self, vm::MethodEnv*)
{
    return stringSlot(self, "_scaleMode");
}

vm::Atom Bodies::GraphicsStroke_set_scaleMode(vm::VMObject* self, vm::String* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    storeChecked(self, env, "_scaleMode", "scaleMode", value, {"normal", "vertical", "horizontal", "none"});
    return vm::kUndefinedAtom;
}

vm::String* Bodies::GraphicsStroke_get_caps(vm::VMObject* self, vm::MethodEnv*)
{
    return stringSlot(self, "_caps");
}

vm::Atom Bodies::GraphicsStroke_set_caps(vm::VMObject* self, vm::String* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    storeChecked(self, env, "_caps", "caps", value, {"round", "none", "square"});
    return vm::kUndefinedAtom;
}

vm::String* Bodies::GraphicsStroke_get_joints(vm::VMObject* self, vm::MethodEnv*)
{
    return stringSlot(self, "_joints");
}

vm::Atom Bodies::GraphicsStroke_set_joints(vm::VMObject* self, vm::String* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    storeChecked(self, env, "_joints", "joints", value, {"round", "bevel", "miter"});
    return vm::kUndefinedAtom;
}

// --- GraphicsPath ---

vm::Atom Bodies::GraphicsPath_construct(vm::VMObject* self, vm::VMObject* commands, vm::VMObject* data, vm::String* winding,
                                        vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    self->coerceAndSetSlot(slotOf(self, "commands"), commands ? commands->toAtom() : vm::kNullObjectAtom);
    self->coerceAndSetSlot(slotOf(self, "data"), data ? data->toAtom() : vm::kNullObjectAtom);
    Bodies::GraphicsPath_set_winding(self, winding, env);
    return vm::kUndefinedAtom;
}

vm::String* Bodies::GraphicsPath_get_winding(vm::VMObject* self, vm::MethodEnv*)
{
    return stringSlot(self, "_winding");
}

vm::Atom Bodies::GraphicsPath_set_winding(vm::VMObject* self, vm::String* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    storeChecked(self, env, "_winding", "winding", value, {"evenOdd", "nonZero"});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GraphicsPath_moveTo(vm::VMObject* self, double x, double y, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    grow(self, env, 1, {x, y});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GraphicsPath_lineTo(vm::VMObject* self, double x, double y, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    grow(self, env, 2, {x, y});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GraphicsPath_curveTo(vm::VMObject* self, double controlX, double controlY, double anchorX, double anchorY,
                                      vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    grow(self, env, 3, {controlX, controlY, anchorX, anchorY});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GraphicsPath_cubicCurveTo(vm::VMObject* self, double controlX1, double controlY1, double controlX2,
                                           double controlY2, double anchorX, double anchorY, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    grow(self, env, 6, {controlX1, controlY1, controlX2, controlY2, anchorX, anchorY});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GraphicsPath_wideLineTo(vm::VMObject* self, double x, double y, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    grow(self, env, 5, {0, 0, x, y});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GraphicsPath_wideMoveTo(vm::VMObject* self, double x, double y, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    grow(self, env, 4, {0, 0, x, y});
    return vm::kUndefinedAtom;
}

// --- GraphicsTrianglePath ---

vm::Atom Bodies::GraphicsTrianglePath_construct(vm::VMObject* self, vm::VMObject* vertices, vm::VMObject* indices,
                                                vm::VMObject* uvtData, vm::String* culling, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    self->coerceAndSetSlot(slotOf(self, "vertices"), vertices ? vertices->toAtom() : vm::kNullObjectAtom);
    self->coerceAndSetSlot(slotOf(self, "indices"), indices ? indices->toAtom() : vm::kNullObjectAtom);
    self->coerceAndSetSlot(slotOf(self, "uvtData"), uvtData ? uvtData->toAtom() : vm::kNullObjectAtom);
    Bodies::GraphicsTrianglePath_set_culling(self, culling, env);
    return vm::kUndefinedAtom;
}

vm::String* Bodies::GraphicsTrianglePath_get_culling(vm::VMObject* self, vm::MethodEnv*)
{
    return stringSlot(self, "_culling");
}

vm::Atom Bodies::GraphicsTrianglePath_set_culling(vm::VMObject* self, vm::String* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    storeChecked(self, env, "_culling", "culling", value, {"none", "positive", "negative"});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Graphics_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    for (uint32_t id : {Block::ClassId::IGraphicsData, Block::ClassId::IGraphicsFill, Block::ClassId::IGraphicsPath,
                        Block::ClassId::IGraphicsStroke, Block::ClassId::IDrawCommand})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {});
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    for (uint32_t id : {Block::ClassId::Graphics, Block::ClassId::GraphicsSolidFill, Block::ClassId::GraphicsGradientFill,
                        Block::ClassId::GraphicsBitmapFill, Block::ClassId::GraphicsShaderFill, Block::ClassId::GraphicsEndFill,
                        Block::ClassId::GraphicsStroke, Block::ClassId::GraphicsPath, Block::ClassId::GraphicsTrianglePath})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureGraphics
