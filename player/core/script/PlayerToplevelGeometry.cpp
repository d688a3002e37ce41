#include "player/core/script/PlayerApiBlock.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "display/ColorTransform.h"
#include "display/Geometry.h"
#include "vm/core/HeldAtoms.h"
#include "vm/objects/ClassClosure.h"

#include <cmath>

namespace player {

namespace {

constexpr double kTwipsPerPixel = 20;
constexpr double kMultiplierOne = 256;
constexpr int32_t kInvalidParam = 2004;

const PlayerClassIds& classIdsOf(PlayerQvmCore* core)
{
    static const PlayerClassIds kNone;
    const PlayerApiBlock* block = core->playerApiBlock();
    return block ? block->classIds : kNone;
}

} // namespace

vm::VMObject* PlayerToplevel::constructPlayerClass(int32_t classIndex, std::initializer_list<double> arguments)
{
    vm::ClassClosure* type = playerClass(classIndex);
    if (!type)
        throwTypeError(1009);
    vm::HeldAtoms argv(core()->collector(), {type->toAtom()});
    for (double value : arguments)
        argv.push_back(core()->doubleToAtom(value));
    return static_cast<vm::VMObject*>(vm::atomPointer(type->construct(int32_t(arguments.size()), argv.data())));
}

vm::VMObject* PlayerToplevel::newRectangle(int32_t x, int32_t y, int32_t width, int32_t height)
{
    return constructPlayerClass(classIdsOf(playerCore()).rectangle, {double(x), double(y), double(width), double(height)});
}

vm::VMObject* PlayerToplevel::newRectangleFromEdges(double xMin, double yMin, double xMax, double yMax)
{
    return constructPlayerClass(classIdsOf(playerCore()).rectangle, {xMin, yMin, xMax - xMin, yMax - yMin});
}

PlayerToplevel::RectangleFields PlayerToplevel::finiteRectangleFields(vm::VMObject* rectangle)
{
    auto field = [&](const char* name) { return core()->atomToNumber(getPublicProperty(rectangle->toAtom(), core()->internConstantString(name))); };
    const RectangleFields fields {field("x"), field("y"), field("width"), field("height")};
    for (double value : {fields.x, fields.y, fields.width, fields.height})
        if (!std::isfinite(value))
            throwArgumentError(kInvalidParam);
    return fields;
}

vm::VMObject* PlayerToplevel::newPoint(double x, double y)
{
    return constructPlayerClass(classIdsOf(playerCore()).point, {x, y});
}

vm::VMObject* PlayerToplevel::newVector3D(double x, double y, double z, double w)
{
    return constructPlayerClass(classIdsOf(playerCore()).vector3D, {x, y, z, w});
}

vm::VMObject* PlayerToplevel::newMatrix3D()
{
    return constructPlayerClass(classIdsOf(playerCore()).matrix3D, {});
}

vm::VMObject* PlayerToplevel::newPerspectiveProjection()
{
    return constructPlayerClass(classIdsOf(playerCore()).perspectiveProjection, {});
}

vm::VMObject* PlayerToplevel::newMatrix(const display::MATRIX& matrix)
{
    return constructPlayerClass(classIdsOf(playerCore()).matrix,
                                {matrix.getA(), matrix.getB(), matrix.getC(), matrix.getD(), matrix.tx / kTwipsPerPixel,
                                 matrix.ty / kTwipsPerPixel});
}

vm::VMObject* PlayerToplevel::newColorTransform(const display::ColorTransform& transform)
{
    using Channel = display::ColorTransform::Channel;
    const int16_t* multiplier = transform.multiplier;
    const int16_t* offset = transform.offset;
    return constructPlayerClass(
        classIdsOf(playerCore()).colorTransform,
        {multiplier[Channel::Red] / kMultiplierOne, multiplier[Channel::Green] / kMultiplierOne,
         multiplier[Channel::Blue] / kMultiplierOne, multiplier[Channel::Alpha] / kMultiplierOne, double(offset[Channel::Red]),
         double(offset[Channel::Green]), double(offset[Channel::Blue]), double(offset[Channel::Alpha])});
}

} // namespace player
