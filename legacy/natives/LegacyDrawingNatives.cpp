// The drawing API of first-generation clips (class 901): fills, line styles and paths in the
// clip's own shape builder, in twips and fixed-point alphas.
#include "display/Geometry.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/render/ShapeBuilder.h"
#include "render/soft/bitmapdata/BitmapDataFill.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyValueConversion.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacyDisplayNatives.h"
#include "legacy/natives/LegacyGeometry.h"
#include "legacy/natives/LegacyNativeHost.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <string>

namespace legacy {

namespace {

using display::ShapeBuilder;

display::SObject* clipNode(const ScriptObject* object)
{
    auto* node = object ? static_cast<display::SObject*>(object->displayObject()) : nullptr;
    return node && node->kind == display::SCharacter::Sprite ? node : nullptr;
}

ShapeBuilder& shapeOf(display::SObject& node)
{
    if (!node.aux().graphics)
        node.graphics().clear(&node);
    return node.graphics();
}

int32_t twips(double pixels)
{
    return std::isnan(pixels) ? 0 : legacyNumberToInteger(pixels * 20);
}

// Alphas of content of version 7 or lower are whole percentages.
double alphaArgument(LegacyNativeHost& host, ScriptAtom value)
{
    return host.effectiveContentVersion() <= 7 ? host.toInteger(value) : host.toNumber(value, true);
}

void beginFill(LegacyNativeHost& host, const LegacyNativeCall& call, const ScriptObject* self)
{
    const bool noFill = call.argumentCount < 1 || call.arguments[0].resolved().kind() == ScriptAtom::kUndefined;
    const uint32_t colour = noFill ? 0xFFFFFF : static_cast<uint32_t>(host.toInteger(call.arguments[0]));
    const double alpha = call.argumentCount > 1 ? alphaArgument(host, call.arguments[1]) : 100;
    if (display::SObject* node = clipNode(self))
        shapeOf(*node).beginFill(node, colour, noFill, alpha);
}

uint16_t scaleModeBits(const std::string& mode)
{
    if (mode == "vertical")
        return ShapeBuilder::ScaleVertical;
    if (mode == "horizontal")
        return ShapeBuilder::ScaleHorizontal;
    return mode == "none" ? ShapeBuilder::ScaleNone : 0;
}

uint16_t capBits(const std::string& caps)
{
    if (caps == "none")
        return ShapeBuilder::CapsNone;
    return caps == "square" ? ShapeBuilder::CapsSquare : 0;
}

void lineStyle(LegacyNativeHost& host, const LegacyNativeCall& call, const ScriptObject* self)
{
    const int count = call.argumentCount;
    const ScriptAtom* arguments = call.arguments;
    bool noLine = count < 1 || arguments[0].resolved().kind() == ScriptAtom::kUndefined;
    double thickness = 1;
    if (!noLine) {
        const double pixels = std::trunc(host.toNumber(arguments[0], true));
        thickness = std::isnan(pixels) ? 0 : pixels;
    }
    const uint32_t colour = count > 1 ? static_cast<uint32_t>(host.toInteger(arguments[1])) : 0;
    const double alpha = count > 2 ? alphaArgument(host, arguments[2]) : 100;
    uint16_t flags = 0;
    int32_t miter = 0;
    if (host.effectiveContentVersion() >= 8 && count >= 4) {
        if (host.toBooleanValue(arguments[3]))
            flags |= 1;
        if (count > 4)
            flags |= scaleModeBits(host.toText(arguments[4]));
        if (count > 5)
            flags |= capBits(host.toText(arguments[5]));
        if (count > 6) {
            const std::string joints = host.toText(arguments[6]);
            if (joints == "bevel") {
                flags |= ShapeBuilder::JointBevel;
            } else if (joints == "miter") {
                flags |= ShapeBuilder::JointMiter;
                miter = 768;
            }
        }
        if (count > 7)
            miter = legacyNumberToInteger(host.toNumber(arguments[7], true) * 256);
    }
    if (display::SObject* node = clipNode(self))
        shapeOf(*node).lineStyle(node, std::max(thickness, 0.0), colour, noLine, flags, miter, alpha);
}

bool hasMembers(LegacyNativeHost& host, ScriptObject* object, std::initializer_list<const char*> names)
{
    ScriptAtom value;
    for (const char* name : names) {
        if (!host.readMember(object, name, value))
            return false;
    }
    return true;
}

double memberNumber(LegacyNativeHost& host, ScriptObject* object, const char* name)
{
    ScriptAtom value;
    host.readMember(object, name, value);
    return host.toNumber(value, true);
}

// Scale factors of the older matrix forms: twips over the 32768-unit gradient square.
void setLinearPart(display::MATRIX& matrix, double a, double b, double c, double d, bool floatForm)
{
    const double unit = 20.0 / 32768;
    matrix = display::MATRIX::identity(floatForm);
    matrix.set(0, 0, a * unit, b * unit, c * unit, d * unit);
}

bool gradientMatrix(LegacyNativeHost& host, ScriptAtom value, display::MATRIX& matrix)
{
    ScriptObject* object = LegacyContext::asObject(value);
    if (!object)
        return false;
    if (hasMembers(host, object, {"a", "b", "c", "d", "tx", "ty"}))
        return host.readMatrix(value, matrix);
    const bool floatForm = host.effectiveContentVersion() >= 8;
    ScriptAtom type;
    const bool typed = host.readMember(object, "matrixType", type);
    if (typed && host.toText(type) == "box" && hasMembers(host, object, {"x", "y", "w", "h", "r"})) {
        const double x = memberNumber(host, object, "x"), y = memberNumber(host, object, "y");
        const double w = memberNumber(host, object, "w"), h = memberNumber(host, object, "h");
        const double degrees = memberNumber(host, object, "r") * 180 / std::numbers::pi;
        display::MATRIX scale, rotation;
        if (floatForm) {
            scale = display::MATRIX::scaleFloat(static_cast<float>(w * 20 / 32768), static_cast<float>(h * 20 / 32768));
            rotation = display::MATRIX::rotationFloat(static_cast<float>(degrees));
        } else {
            scale = display::MATRIX::scaleFixed(legacyNumberToInteger(w * 20 / 32768 * 65536), legacyNumberToInteger(h * 20 / 32768 * 65536));
            rotation = display::MATRIX::rotationFixed(legacyNumberToInteger(degrees * 65536));
        }
        matrix = display::MATRIX::concat(rotation, scale);
        matrix.tx = legacyNumberToInteger((x + w / 2) * 20);
        matrix.ty = legacyNumberToInteger((y + h / 2) * 20);
        return true;
    }
    if (!typed && hasMembers(host, object, {"a", "b", "d", "e", "g", "h"})) {
        setLinearPart(matrix, memberNumber(host, object, "a"), memberNumber(host, object, "b"), memberNumber(host, object, "d"),
                      memberNumber(host, object, "e"), floatForm);
        matrix.tx = legacyNumberToInteger(memberNumber(host, object, "g") * 20);
        matrix.ty = legacyNumberToInteger(memberNumber(host, object, "h") * 20);
        return true;
    }
    return false;
}

ScriptAtom element(ScriptObject* list, int index)
{
    return list->getMember(std::to_string(index).c_str());
}

void gradient(LegacyNativeHost& host, const LegacyNativeCall& call, const ScriptObject* self, bool lineFill)
{
    const int count = call.argumentCount;
    const ScriptAtom* arguments = call.arguments;
    const display::MATRIX identity;
    if (count < 1 || arguments[0].resolved().kind() == ScriptAtom::kUndefined) {
        if (display::SObject* node = clipNode(self))
            shapeOf(*node).beginGradientFill(node, true, 0, nullptr, nullptr, nullptr, identity, 0, lineFill);
        return;
    }
    const int version = host.effectiveContentVersion();
    if (count < 5 || count > 8 || (version <= 7 && count != 5))
        return;
    int32_t bits = 0;
    if (count > 5) {
        const std::string spread = host.toText(arguments[5]);
        bits |= spread == "reflect" ? ShapeBuilder::Reflect : spread == "repeat" ? ShapeBuilder::Repeat : 0;
    }
    if (count > 6 && host.toText(arguments[6]) == "linearRGB")
        bits |= ShapeBuilder::LinearRgb;
    const std::string type = host.toText(arguments[0]);
    if (type != "linear" && type != "radial")
        return;
    const bool linear = type == "linear";
    if (!linear && count == 8) {
        const double focal = std::trunc(host.toNumber(arguments[7], true) * 255);
        const int32_t ratio = std::isnan(focal) ? 0 : static_cast<int32_t>(std::clamp(focal, -255.0, 255.0));
        bits |= ratio & ShapeBuilder::FocalMask;
    }
    ScriptObject* colours = LegacyContext::asObject(arguments[1]);
    ScriptObject* alphas = LegacyContext::asObject(arguments[2]);
    ScriptObject* ratios = LegacyContext::asObject(arguments[3]);
    if (!colours || !alphas || !ratios || !LegacyContext::asObject(arguments[4]))
        return;
    const int32_t length = colours->getLength();
    if (alphas->getLength() != length || ratios->getLength() != length)
        return;
    const int entries = std::clamp<int32_t>(length, 0, version <= 7 ? 8 : ShapeBuilder::maxGradientStops);
    std::array<uint32_t, ShapeBuilder::maxGradientStops> colourValues{};
    std::array<double, ShapeBuilder::maxGradientStops> alphaValues{};
    std::array<int32_t, ShapeBuilder::maxGradientStops> ratioValues{};
    const auto wholeNumber = [&](ScriptAtom value) {
        const int kind = value.resolved().kind();
        return kind == ScriptAtom::kInteger || kind == ScriptAtom::kNumber ? legacyNumberToInteger(host.toNumber(value, true)) : 0;
    };
    for (int i = 0; i < entries; ++i) {
        const ScriptAtom colour = element(colours, i), alpha = element(alphas, i), ratio = element(ratios, i);
        if (version <= 7) {
            colourValues[i] = static_cast<uint32_t>(wholeNumber(colour));
            alphaValues[i] = wholeNumber(alpha);
            ratioValues[i] = wholeNumber(ratio);
        } else {
            colourValues[i] = static_cast<uint32_t>(host.toInteger(colour));
            alphaValues[i] = host.toNumber(alpha, true);
            ratioValues[i] = host.toInteger(ratio);
        }
    }
    display::MATRIX matrix;
    if (!gradientMatrix(host, arguments[4], matrix))
        return;
    if (display::SObject* node = clipNode(self))
        shapeOf(*node).beginGradientFill(node, linear, entries, ratioValues.data(), alphaValues.data(), colourValues.data(), matrix, bits,
                                         lineFill);
}

// The points of a path command, converted before the node is looked up again.
template <std::size_t N>
bool points(LegacyNativeHost& host, const LegacyNativeCall& call, std::array<int32_t, N>& out)
{
    if (call.argumentCount < static_cast<int>(N))
        return false;
    for (std::size_t i = 0; i < N; ++i) {
        // Paths are long runs of plain numbers: only other values need the host's conversion.
        double pixels;
        if (!call.arguments[i].numberValue(&pixels))
            pixels = host.toNumber(call.arguments[i], true);
        out[i] = twips(pixels);
    }
    return true;
}

// Method 11: a fill with a BitmapData's pixels, made only when neither the bitmap was busy nor
// the clip went away while the matrix was read.
void beginBitmapFill(LegacyNativeHost& host, const LegacyNativeCall& call, const ScriptObject* self)
{
    if (call.argumentCount < 1)
        return;
    render::PlayerBitmapData* bitmap = bitmapFromValue(host, call.arguments[0], false);
    if (!bitmap)
        return;
    display::SObject* before = clipNode(self);
    const LegacyBitmapBusyMark mark(bitmap);
    display::MATRIX matrix = display::MATRIX::identity(false);
    const bool hasMatrix = call.argumentCount > 1 && host.readMatrix(call.arguments[1], matrix);
    if (hasMatrix) {
        matrix.setA(matrix.getA() * 20);
        matrix.setB(matrix.getB() * 20);
        matrix.setC(matrix.getC() * 20);
        matrix.setD(matrix.getD() * 20);
    } else {
        matrix = display::MATRIX::identity(false);
        matrix.setA(20);
        matrix.setD(20);
    }
    const bool repeat = call.argumentCount > 2 ? host.toBooleanValue(call.arguments[2]) : true;
    const bool smooth = call.argumentCount > 3 && host.toBooleanValue(call.arguments[3]);
    display::SObject* node = clipNode(self);
    if (!mark.taken() || !node || node != before || bitmapFromValue(host, call.arguments[0], false) != bitmap)
        return;
    shapeOf(*node).beginBitmapFill(node, std::make_unique<render::BitmapDataFill>(bitmap, node), matrix, !repeat, smooth, false);
}

}  // namespace

void LegacyDrawing::dispatch(LegacyNativeCall& call)
{
    LegacyNativeHost& host = nativeHost(call);
    const ScriptObject* self = call.thisObject;
    display::SObject* node = clipNode(self);
    if (!node)
        return;
    if (call.word == 0) {
        call.result = createLegacyClip(host, call, self, false);
        return;
    }
    if (call.word != 12 && call.word != 13)
        shapeOf(*node);
    switch (call.word) {
    case 1:
        beginFill(host, call, self);
        return;
    case 2:
    case 9:
        gradient(host, call, self, call.word == 9);
        return;
    case 3:
    case 4: {
        std::array<int32_t, 2> p;
        if (!points(host, call, p) || !(node = clipNode(self)))
            return;
        if (call.word == 3)
            shapeOf(*node).moveTo(node, p[0], p[1]);
        else
            shapeOf(*node).lineTo(node, p[0], p[1]);
        return;
    }
    case 5: {
        std::array<int32_t, 4> p;
        if (points(host, call, p) && (node = clipNode(self)))
            shapeOf(*node).curveTo(node, p[0], p[1], p[2], p[3]);
        return;
    }
    case 6:
        lineStyle(host, call, self);
        return;
    case 7:
        shapeOf(*node).endFill(node);
        return;
    case 8:
        shapeOf(*node).clear(node);
        return;
    case 11:
        beginBitmapFill(host, call, self);
        return;
    case 12:
        call.result = legacyScale9Grid(host, self);
        return;
    case 13:
        call.result = ScriptAtom::makeBool(setLegacyScale9Grid(host, self, call));
        return;
    default:
        return;
    }
}

}  // namespace legacy
