#include "api/natives/display/GraphicsObject.h"

#include "api/natives/display/BitmapDataObject.h"
#include "api/natives/display/DisplayObject.h"
#include "api/natives/display/PixelUnits.h"
#include "display/DisplayTree.h"
#include "display/GraphicsReadback.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/render/GradientRecord.h"
#include "display/render/ShapeBuilder.h"
#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "render/soft/bitmapdata/BitmapDataFill.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace api {

namespace {

constexpr int32_t kInvalidParameter = 2004;
constexpr int32_t kNotAcceptedValue = 2008;
constexpr int32_t kInvalidBitmap = 2015;
constexpr int32_t kBitmapFillClassId = 371;
constexpr int32_t kEndFillClassId = 372;
constexpr int32_t kGradientFillClassId = 373;
constexpr int32_t kSolidFillClassId = 374;
constexpr int32_t kPathClassId = 376;
constexpr int32_t kStrokeClassId = 378;

// Whole twips, ties to even; NaN is 0.
int32_t twips(double pixels)
{
    return roundHalfEven(pixels * 20);
}

bool is(vm::String* value, const char* word)
{
    return value && value->equalsLatin1(word);
}

double percent(double alpha)
{
    return std::isnan(alpha) ? 0 : alpha * 100;
}

uint32_t arrayLength(vm::VMObject* array)
{
    return array ? array->getLengthProperty() : 0;
}

} // namespace

GraphicsObject::GraphicsObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

GraphicsObject::~GraphicsObject()
{
    gc::RCObject::clearSlot(&owner_);
}

void GraphicsObject::setOwner(DisplayObject* owner)
{
    gc::GC::writeBarrierRC(collector(), this, &owner_, owner);
}

display::SObject* GraphicsObject::ready()
{
    display::SObject* node = owner_ ? owner_->node() : nullptr;
    if (!node)
        return nullptr;
    if (!node->aux().graphics)
        node->graphics().clear(node);
    return node;
}

player::PlayerToplevel* GraphicsObject::playerToplevel() const
{
    return static_cast<player::PlayerToplevel*>(toplevel());
}

player::PlayerQvmCore* GraphicsObject::playerCore() const
{
    return static_cast<player::PlayerQvmCore*>(core());
}

display::ShapeBuilder& GraphicsObject::builder() const
{
    return owner_->node()->graphics();
}

void GraphicsObject::clear()
{
    if (display::SObject* node = ready())
        builder().clear(node);
}

void GraphicsObject::lineStyle(double thickness, uint32_t color, double alpha, bool pixelHinting, vm::String* scaleMode,
                               vm::String* caps, vm::String* joints, double miterLimit)
{
    const bool noLine = std::isnan(thickness);
    uint16_t flags = pixelHinting ? 1 : 0;
    if (is(scaleMode, "vertical"))
        flags |= display::ShapeBuilder::ScaleVertical;
    else if (is(scaleMode, "horizontal"))
        flags |= display::ShapeBuilder::ScaleHorizontal;
    else if (is(scaleMode, "none"))
        flags |= display::ShapeBuilder::ScaleNone;
    if (is(caps, "none"))
        flags |= display::ShapeBuilder::CapsNone;
    else if (is(caps, "square"))
        flags |= display::ShapeBuilder::CapsSquare;
    const bool miter = is(joints, "miter");
    if (is(joints, "bevel"))
        flags |= display::ShapeBuilder::JointBevel;
    else if (miter)
        flags |= display::ShapeBuilder::JointMiter;
    const int32_t miterValue = miter ? int32_t(std::fmax(-2147483648.0, std::fmin(2147483647.0, std::trunc(miterLimit * 256)))) : 768;
    display::SObject* node = ready();
    if (!node)
        return;
    builder().lineStyle(node, noLine ? 0 : double(roundHalfEven(thickness)), color, noLine, flags, miter ? miterValue : 0, percent(alpha));
}

void GraphicsObject::beginGradientFill(vm::String* type, vm::VMObject* colors, vm::VMObject* alphas, vm::VMObject* ratios,
                                       vm::VMObject* matrix, vm::String* spreadMethod, vm::String* interpolationMethod,
                                       double focalPointRatio)
{
    gradient(type, colors, alphas, ratios, matrix, spreadMethod, interpolationMethod, focalPointRatio, false);
}

void GraphicsObject::lineGradientStyle(vm::String* type, vm::VMObject* colors, vm::VMObject* alphas, vm::VMObject* ratios,
                                       vm::VMObject* matrix, vm::String* spreadMethod, vm::String* interpolationMethod,
                                       double focalPointRatio)
{
    gradient(type, colors, alphas, ratios, matrix, spreadMethod, interpolationMethod, focalPointRatio, true);
}

void GraphicsObject::gradient(vm::String* type, vm::VMObject* colors, vm::VMObject* alphas, vm::VMObject* ratios,
                              vm::VMObject* matrix, vm::String* spreadMethod, vm::String* interpolationMethod,
                              double focalPointRatio, bool lineFill)
{
    player::PlayerToplevel* script = playerToplevel();
    script->checkNullArgument(type, "type");
    script->checkNullArgument(colors, "colors");
    int32_t bits = 0;
    if (is(spreadMethod, "reflect"))
        bits |= display::ShapeBuilder::Reflect;
    else if (is(spreadMethod, "repeat"))
        bits |= display::ShapeBuilder::Repeat;
    if (is(interpolationMethod, "linearRGB"))
        bits |= display::ShapeBuilder::LinearRgb;
    const bool linear = is(type, "linear");
    if (is(type, "radial")) {
        const double focal = std::nearbyint(focalPointRatio * 255);
        const int32_t clamped = std::isnan(focal) ? 0 : int32_t(std::fmax(-255, std::fmin(255, focal)));
        bits |= clamped & display::ShapeBuilder::FocalMask;
    } else if (!linear) {
        toplevel()->throwArgumentError(kNotAcceptedValue, core()->internConstantString("type"));
    }
    const uint32_t count = arrayLength(colors);
    if ((alphas && arrayLength(alphas) != count) || (ratios && arrayLength(ratios) != count))
        return;
    display::MATRIX box;
    if (matrix) {
        box = DisplayObject::matrixFromScript(script, matrix, playerCore()->player().movieContent().tree().isSwf8OrLater());
    } else {
        box.setA(0.1220703125);
        box.setD(0.1220703125);
    }
    const int used = int(std::min<uint32_t>(count, display::ShapeBuilder::maxGradientStops));
    std::vector<uint32_t> colours(static_cast<size_t>(used));
    std::vector<double> opacities(static_cast<size_t>(used));
    std::vector<int32_t> stops(static_cast<size_t>(used));
    for (int i = 0; i < used; ++i) {
        colours[size_t(i)] = uint32_t(core()->atomToInt32(colors->getUintProperty(uint32_t(i))));
        opacities[size_t(i)] = alphas ? core()->atomToNumber(alphas->getUintProperty(uint32_t(i))) * 100 : 100;
        stops[size_t(i)] = ratios ? core()->atomToInt32(ratios->getUintProperty(uint32_t(i))) : i * 255 / std::max(used - 1, 1);
    }
    display::SObject* node = ready();
    if (!node)
        return;
    builder().beginGradientFill(node, linear, used, stops.data(), opacities.data(), colours.data(), box, bits, lineFill);
}

void GraphicsObject::beginFill(uint32_t color, double alpha)
{
    display::SObject* node = ready();
    if (!node)
        return;
    if (color == 0xFFFFFFFFu)
        builder().beginFill(node, 0xFFFFFF, true, percent(alpha));
    else
        builder().beginFill(node, color, false, percent(alpha));
}

void GraphicsObject::endFill()
{
    if (display::SObject* node = ready())
        builder().endFill(node);
}

void GraphicsObject::moveTo(double x, double y)
{
    if (display::SObject* node = ready())
        builder().moveTo(node, twips(x), twips(y));
}

void GraphicsObject::lineTo(double x, double y)
{
    if (display::SObject* node = ready())
        builder().lineTo(node, twips(x), twips(y));
}

void GraphicsObject::curveTo(double controlX, double controlY, double anchorX, double anchorY)
{
    if (display::SObject* node = ready())
        builder().curveTo(node, twips(controlX), twips(controlY), twips(anchorX), twips(anchorY));
}

void GraphicsObject::cubicCurveTo(double controlX1, double controlY1, double controlX2, double controlY2, double anchorX,
                                  double anchorY)
{
    if (display::SObject* node = ready())
        builder().cubicCurveTo(node, twips(controlX1), twips(controlY1), twips(controlX2), twips(controlY2), twips(anchorX),
                               twips(anchorY));
}

void GraphicsObject::drawRect(double x, double y, double width, double height)
{
    if (std::isnan(width) || std::isnan(height))
        toplevel()->throwArgumentError(kInvalidParameter);
    display::SObject* node = ready();
    if (!node)
        return;
    x = std::isnan(x) ? 0 : x;
    y = std::isnan(y) ? 0 : y;
    const int32_t left = roundHalfEven(20 * x);
    const int32_t top = roundHalfEven(20 * y);
    const int32_t right = roundHalfEven(20 * width + 20 * x);
    const int32_t bottom = roundHalfEven(20 * height + 20 * y);
    display::ShapeBuilder& shape = builder();
    shape.moveTo(node, left, top);
    shape.lineTo(node, right, top);
    shape.lineTo(node, right, bottom);
    shape.lineTo(node, left, bottom);
    shape.lineTo(node, left, top);
}

void GraphicsObject::drawRoundRect(double x, double y, double width, double height, double ellipseWidth, double ellipseHeight)
{
    x = std::isnan(x) ? 0 : x * 20;
    y = std::isnan(y) ? 0 : y * 20;
    width *= 20;
    height *= 20;
    ellipseWidth *= 20;
    ellipseHeight = std::isnan(ellipseHeight) ? ellipseWidth : ellipseHeight * 20;
    if (std::isnan(width) || std::isnan(height) || std::isnan(ellipseWidth) || std::isnan(ellipseHeight))
        toplevel()->throwArgumentError(kInvalidParameter);
    display::SObject* node = ready();
    if (!node)
        return;
    ellipseHeight = std::min(ellipseHeight, height);
    ellipseWidth = std::min(ellipseWidth, width);
    if (ellipseWidth == 0 || ellipseHeight == 0)
        ellipseWidth = ellipseHeight = 0;
    const double rx = ellipseWidth / 2;
    const double ry = ellipseHeight / 2;
    const double right = x + width - rx;
    const double left = x + rx;
    const double bottom = y + height - ry;
    const double top = y + ry;
    display::ShapeBuilder& shape = builder();
    auto line = [&](double px, double py) { shape.lineTo(node, roundHalfEven(px), roundHalfEven(py)); };
    const bool square = rx == 0 && ry == 0;
    // Two quadratic curves per corner; sx and sy give the corner's quadrant.
    auto corner = [&](double cx, double cy, double sx, double sy, bool fromSide) {
        if (square)
            return;
        constexpr double k1 = 0.923879532511;
        constexpr double k2 = 0.382683432365;
        constexpr double k3 = 0.707106781187;
        auto curve = [&](double ux, double uy, double vx, double vy) {
            shape.curveTo(node, roundHalfEven(cx + sx * ux), roundHalfEven(cy + sy * uy), roundHalfEven(cx + sx * vx), roundHalfEven(cy + sy * vy));
        };
        if (fromSide) {
            curve(rx, ry * k2 / k1, rx * k3, ry * k3);
            curve(rx * k2 / k1, ry, 0, ry);
        } else {
            curve(rx * k2 / k1, ry, rx * k3, ry * k3);
            curve(rx, ry * k2 / k1, rx, 0);
        }
    };
    shape.moveTo(node, roundHalfEven(x + width), roundHalfEven(bottom));
    corner(right, bottom, 1, 1, true);
    line(left, y + height);
    corner(left, bottom, -1, 1, false);
    line(x, top);
    corner(left, top, -1, -1, true);
    line(right, y);
    corner(right, top, 1, -1, false);
    line(x + width, bottom);
}

void GraphicsObject::drawRoundRectComplex(double x, double y, double width, double height, double topLeft, double topRight,
                                          double bottomLeft, double bottomRight)
{
    x = std::isnan(x) ? 0 : x * 20;
    y = std::isnan(y) ? 0 : y * 20;
    double sizes[6] = {width * 20, height * 20, topLeft * 20, topRight * 20, bottomLeft * 20, bottomRight * 20};
    for (double value : sizes) {
        if (std::isnan(value))
            toplevel()->throwArgumentError(kInvalidParameter);
    }
    display::SObject* node = ready();
    if (!node)
        return;
    width = sizes[0];
    height = sizes[1];
    double tl = sizes[2], tr = sizes[3], bl = sizes[4], br = sizes[5];
    if (width < tl + tr)
        tl = tr = width / 2;
    if (width < bl + br)
        bl = br = width / 2;
    if (height < tl + bl)
        tl = bl = height / 2;
    if (height < tr + br)
        tr = br = height / 2;
    const double right = x + width;
    const double bottom = y + height;
    constexpr double c1 = 0.585786437626905;
    constexpr double c2 = 0.292893218813453;
    display::ShapeBuilder& shape = builder();
    // The corner at (cornerX, cornerY) of radius r; sx and sy point from the corner into the box.
    auto corner = [&](double cornerX, double cornerY, double r, double sx, double sy, bool verticalFirst) {
        if (r == 0)
            return;
        auto at = [&](double along, double across, double& px, double& py) {
            px = cornerX + sx * (verticalFirst ? across : along);
            py = cornerY + sy * (verticalFirst ? along : across);
        };
        double ax, ay, bx, by;
        at(r * c1, 0, ax, ay);
        at(r * c2, r * c2, bx, by);
        shape.curveTo(node, roundHalfEven(ax), roundHalfEven(ay), roundHalfEven(bx), roundHalfEven(by));
        at(0, r * c1, ax, ay);
        at(0, r, bx, by);
        shape.curveTo(node, roundHalfEven(ax), roundHalfEven(ay), roundHalfEven(bx), roundHalfEven(by));
    };
    int32_t penX = roundHalfEven(right);
    int32_t penY = roundHalfEven(bottom - br);
    auto lineUnlessThere = [&](double px, double py) {
        if (roundHalfEven(px) != penX || roundHalfEven(py) != penY)
            shape.lineTo(node, roundHalfEven(px), roundHalfEven(py));
        penX = roundHalfEven(px);
        penY = roundHalfEven(py);
    };
    auto cornerEnd = [&](double px, double py) {
        penX = roundHalfEven(px);
        penY = roundHalfEven(py);
    };
    shape.moveTo(node, penX, penY);
    corner(right, bottom, br, -1, -1, true);
    if (br != 0)
        cornerEnd(right - br, bottom);
    lineUnlessThere(x + bl, bottom);
    corner(x, bottom, bl, 1, -1, false);
    if (bl != 0)
        cornerEnd(x, bottom - bl);
    lineUnlessThere(x, y + tl);
    corner(x, y, tl, 1, 1, true);
    if (tl != 0)
        cornerEnd(x + tl, y);
    lineUnlessThere(right - tr, y);
    corner(right, y, tr, -1, 1, false);
    if (tr != 0)
        cornerEnd(right, y + tr);
    lineUnlessThere(right, bottom - br);
}

void GraphicsObject::drawPath(vm::VMObject* commands, vm::VMObject* data, vm::String* winding)
{
    display::SObject* node = ready();
    auto* codes = static_cast<vm::TypedVectorObject*>(commands);
    auto* numbers = static_cast<vm::TypedVectorObject*>(data);
    if (!codes || !numbers || codes->getLength() == 0 || numbers->getLength() == 0)
        return;
    if (numbers->getLength() % 2 != 0)
        toplevel()->throwArgumentError(kInvalidParameter);
    int32_t rule = display::ShapeBuilder::WindingEvenOdd;
    if (is(winding, "nonZero"))
        rule = display::ShapeBuilder::WindingNonZero;
    else if (winding && !is(winding, "evenOdd"))
        toplevel()->throwArgumentError(kNotAcceptedValue, core()->internConstantString("winding"));
    if (!node)
        return;
    const std::vector<int32_t> commandValues = integersOf(codes);
    const std::vector<double> coordinates = numbersOf(numbers);
    builder().drawPath(node, commandValues.data(), int32_t(commandValues.size()), coordinates.data(), int32_t(coordinates.size()),
                       rule);
}

void GraphicsObject::drawTriangles(vm::VMObject* vertices, vm::VMObject* indices, vm::VMObject* uvtData, vm::String* culling)
{
    display::SObject* node = ready();
    auto* points = static_cast<vm::TypedVectorObject*>(vertices);
    if (!points || points->getLength() == 0)
        return;
    auto* order = static_cast<vm::TypedVectorObject*>(indices);
    auto* texture = static_cast<vm::TypedVectorObject*>(uvtData);
    const uint32_t coordinates = points->getLength();
    if (order ? order->getLength() % 3 != 0 : coordinates % 6 != 0)
        toplevel()->throwArgumentError(kInvalidParameter);
    if (texture) {
        const uint32_t values = texture->getLength();
        if (values != (coordinates & ~1u) && values != coordinates / 2 * 3)
            toplevel()->throwArgumentError(kInvalidParameter);
    }
    int32_t cull = 0;
    if (is(culling, "positive"))
        cull = 1;
    else if (is(culling, "negative"))
        cull = -1;
    else if (!is(culling, "none"))
        toplevel()->throwArgumentError(kNotAcceptedValue, core()->internConstantString("culling"));
    if (!node)
        return;
    const std::vector<double> vertexValues = numbersOf(points);
    const std::vector<int32_t> indexValues = order ? integersOf(order) : std::vector<int32_t>();
    const std::vector<double> uvtValues = texture ? numbersOf(texture) : std::vector<double>();
    builder().drawTriangles(node, vertexValues.data(), int32_t(vertexValues.size()), order ? indexValues.data() : nullptr,
                            int32_t(indexValues.size()), texture ? uvtValues.data() : nullptr, int32_t(uvtValues.size()), cull);
}

std::vector<double> GraphicsObject::numbersOf(vm::TypedVectorObject* vector)
{
    std::vector<double> out(vector->getLength());
    for (uint32_t i = 0; i < out.size(); ++i)
        out[i] = core()->atomToNumber(vector->elementAt(i));
    return out;
}

std::vector<int32_t> GraphicsObject::integersOf(vm::TypedVectorObject* vector)
{
    std::vector<int32_t> out(vector->getLength());
    for (uint32_t i = 0; i < out.size(); ++i)
        out[i] = core()->atomToInt32(vector->elementAt(i));
    return out;
}

void GraphicsObject::beginBitmapFill(vm::VMObject* bitmap, vm::VMObject* matrix, bool repeat, bool smooth)
{
    bitmapStyle(bitmap, matrix, repeat, smooth, false);
}

void GraphicsObject::lineBitmapStyle(vm::VMObject* bitmap, vm::VMObject* matrix, bool repeat, bool smooth)
{
    bitmapStyle(bitmap, matrix, repeat, smooth, true);
}

void GraphicsObject::bitmapStyle(vm::VMObject* bitmap, vm::VMObject* matrix, bool repeat, bool smooth, bool lineFill)
{
    player::PlayerToplevel* script = playerToplevel();
    script->checkNullArgument(bitmap, "bitmap");
    render::PlayerBitmapData* pixels = static_cast<BitmapDataObject*>(bitmap)->bitmap();
    if (!pixels)
        toplevel()->throwArgumentError(kInvalidBitmap);
    const bool floatMode = playerCore()->player().movieContent().tree().isSwf8OrLater();
    // Bitmap pixels to twips.
    display::MATRIX box = matrix ? DisplayObject::matrixFromScript(script, matrix, floatMode) : display::MATRIX::identity(floatMode);
    box.setA(box.getA() * 20);
    box.setB(box.getB() * 20);
    box.setC(box.getC() * 20);
    box.setD(box.getD() * 20);
    display::SObject* node = ready();
    if (!node)
        return;
    builder().beginBitmapFill(node, std::make_unique<render::BitmapDataFill>(pixels, node), box, !repeat, smooth, lineFill);
}

vm::Atom GraphicsObject::newRecord(int32_t classId, std::initializer_list<vm::Atom> arguments)
{
    vm::ClassClosure* type = playerToplevel()->playerClass(classId);
    std::vector<vm::Atom> argv {type->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return type->construct(int32_t(arguments.size()), argv.data());
}

vm::Atom GraphicsObject::fillRecord(const display::ReadbackStyle& style)
{
    const uint8_t* command = style.fillCommand;
    if (style.fill == display::ReadbackStyle::Solid)
        return newRecord(kSolidFillClassId, {core()->uintToAtom(style.argb & 0xFFFFFF), core()->doubleToAtom((style.argb >> 24) / 255.0)});
    // The fill's matrix placed in the read object, in pixels.
    display::MATRIX own = *display::ShapeBuilder::matrixOf(command), placement = style.placement;
    display::MATRIX placed = display::MATRIX::concat(own, placement);
    placed.toFloat();
    placed.setA(placed.getA() / 20);
    placed.setB(placed.getB() / 20);
    placed.setC(placed.getC() / 20);
    placed.setD(placed.getD() / 20);
    const vm::Atom matrix = playerToplevel()->newMatrix(placed)->toAtom();
    if (style.fill == display::ReadbackStyle::Bitmap) {
        auto* source = static_cast<render::BitmapDataFill*>(display::ShapeBuilder::bitmapOf(command));
        render::PlayerBitmapData* bitmap = source->bitmap();
        bitmap->addUser(nullptr);
        return newRecord(kBitmapFillClassId, {BitmapDataObject::wrap(this, bitmap)->toAtom(), matrix});
    }
    const display::GradientRecord& gradient = *display::ShapeBuilder::gradientOf(command);
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray));
    vm::ArrayObject* colors = arrays->newArray();
    vm::ArrayObject* alphas = arrays->newArray();
    vm::ArrayObject* ratios = arrays->newArray();
    for (int32_t i = 0; i < std::min(gradient.count, int32_t(display::GradientRecord::maxStops)); ++i) {
        colors->setUintProperty(uint32_t(i), core()->uintToAtom(gradient.colors[i] >> 8));
        alphas->setUintProperty(uint32_t(i), core()->doubleToAtom((gradient.colors[i] & 0xFF) / 255.0));
        ratios->setUintProperty(uint32_t(i), core()->uintToAtom(gradient.ratios[i]));
    }
    const int32_t bits = display::ShapeBuilder::readI32(command, 24);
    const int32_t focal = bits & display::ShapeBuilder::FocalMask;
    const char* spread = (bits & display::ShapeBuilder::Reflect) ? "reflect" : (bits & display::ShapeBuilder::Repeat) ? "repeat" : "pad";
    auto word = [&](const char* text) { return core()->internConstantString(text)->toAtom(); };
    return newRecord(kGradientFillClassId,
                     {word(display::ShapeBuilder::readI16(command, 6) ? "linear" : "radial"), colors->toAtom(), alphas->toAtom(),
                      ratios->toAtom(), matrix, word(spread), word((bits & display::ShapeBuilder::LinearRgb) ? "linearRGB" : "rgb"),
                      core()->doubleToAtom(((focal & 0x100) ? focal - 0x200 : focal) / 255.0)});
}

void GraphicsObject::nativeGetGraphicsData(vm::VMObject* result, bool recurse)
{
    display::SObject* node = owner_ ? owner_->node() : nullptr;
    if (!result || !node)
        return;
    auto push = [&](vm::Atom record) { result->setUintProperty(result->getLengthProperty(), record); };
    bool strokeOpen = false;
    bool fillOpen = false;
    auto closeStyle = [&] {
        if (strokeOpen)
            push(newRecord(kStrokeClassId, {}));
        else if (fillOpen)
            push(newRecord(kEndFillClassId, {}));
        strokeOpen = fillOpen = false;
    };
    auto* integers = static_cast<vm::TypedVectorClass*>(toplevel()->getClass(vm::kClassVectorInt));
    auto* numbers = static_cast<vm::TypedVectorClass*>(toplevel()->getClass(vm::kClassVectorDouble));
    for (const display::ReadbackStyle& style : display::GraphicsReadback::read(*node, recurse)) {
        closeStyle();
        const vm::Atom fill = fillRecord(style);
        if (style.lineWidth > 0) {
            vm::Atom stroke = newRecord(kStrokeClassId, {core()->doubleToAtom(style.lineWidth / 20.0)});
            toplevel()->setPublicProperty(stroke, core()->internConstantString("fill"), fill);
            push(stroke);
            strokeOpen = true;
        } else {
            push(fill);
            fillOpen = true;
        }
        vm::TypedVectorObject* commands = integers->newVector(0);
        vm::TypedVectorObject* data = numbers->newVector(0);
        for (int32_t command : style.commands) {
            const vm::Atom value = vm::integerAtom(command);
            commands->insertValues(commands->getLength(), &value, 1);
        }
        for (float coordinate : style.points) {
            const vm::Atom value = core()->doubleToAtom(coordinate / 20.0);
            data->insertValues(data->getLength(), &value, 1);
        }
        const char* winding = style.winding == display::ShapeBuilder::WindingNonZero ? "nonZero" : "evenOdd";
        push(newRecord(kPathClassId, {commands->toAtom(), data->toAtom(), core()->internConstantString(winding)->toAtom()}));
    }
    closeStyle();
}

void GraphicsObject::beginShaderFill(vm::VMObject*, vm::VMObject*) {}

void GraphicsObject::lineShaderStyle(vm::VMObject*, vm::VMObject*) {}

void GraphicsObject::copyFrom(vm::VMObject* sourceGraphics)
{
    display::SObject* node = owner_ ? owner_->node() : nullptr;
    if (!node)
        return;
    display::SObjectAuxiliaryData& record = node->makeAuxOwn();
    if (record.graphics) {
        record.graphics->clear(node);
        record.graphics.reset();
    }
    auto* source = static_cast<GraphicsObject*>(sourceGraphics);
    display::SObject* from = source && source->owner_ ? source->owner_->node() : nullptr;
    if (from && from->aux().graphics)
        record.graphics.reset(from->aux().graphics->copy(node).release());
    node->modified(display::SObject::Changed);
}

} // namespace api
