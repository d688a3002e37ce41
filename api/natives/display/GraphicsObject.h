#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace display {
class ShapeBuilder;
struct ReadbackStyle;
class SObject;
}

namespace player {
class PlayerQvmCore;
class PlayerToplevel;
}

namespace vm {
class TypedVectorObject;
}

namespace api {

class DisplayObject;

// The native half of a Graphics: pixels become twips, style arguments are checked and packed, and
// the commands go to the drawing buffer of the owner's display node.
class GraphicsObject : public vm::VMObject {
public:
    static constexpr int32_t kClassId = 47;

    GraphicsObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~GraphicsObject() override;

    DisplayObject* owner() const { return owner_; }
    void setOwner(DisplayObject* owner);

    // --- natives ---
    void clear();
    // NaN thickness: no line. Thickness in whole pixels (ties to even), at most 255.
    void lineStyle(double thickness, uint32_t color, double alpha, bool pixelHinting, vm::String* scaleMode, vm::String* caps,
                   vm::String* joints, double miterLimit);
    void beginGradientFill(vm::String* type, vm::VMObject* colors, vm::VMObject* alphas, vm::VMObject* ratios,
                           vm::VMObject* matrix, vm::String* spreadMethod, vm::String* interpolationMethod, double focalPointRatio);
    void lineGradientStyle(vm::String* type, vm::VMObject* colors, vm::VMObject* alphas, vm::VMObject* ratios,
                           vm::VMObject* matrix, vm::String* spreadMethod, vm::String* interpolationMethod, double focalPointRatio);
    // Colour 0xFFFFFFFF is no fill; NaN alpha is 0.
    void beginFill(uint32_t color, double alpha);
    void endFill();
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double controlX, double controlY, double anchorX, double anchorY);
    void cubicCurveTo(double controlX1, double controlY1, double controlX2, double controlY2, double anchorX, double anchorY);
    // ArgumentError 2004 for a NaN size.
    void drawRect(double x, double y, double width, double height);
    // A NaN ellipse height takes the width; ArgumentError 2004 for a NaN size after that.
    void drawRoundRect(double x, double y, double width, double height, double ellipseWidth, double ellipseHeight);
    void drawRoundRectComplex(double x, double y, double width, double height, double topLeft, double topRight,
                              double bottomLeft, double bottomRight);
    // ArgumentError 2004 for an odd data length, 2008 "winding" for an unknown rule.
    void drawPath(vm::VMObject* commands, vm::VMObject* data, vm::String* winding);
    // ArgumentError 2004 for counts that do not make triangles, 2008 "culling" for an unknown word.
    void drawTriangles(vm::VMObject* vertices, vm::VMObject* indices, vm::VMObject* uvtData, vm::String* culling);
    void copyFrom(vm::VMObject* sourceGraphics);
    // TypeError 2007 for a null bitmap, ArgumentError 2015 for one without pixels; the matrix places bitmap pixels.
    void beginBitmapFill(vm::VMObject* bitmap, vm::VMObject* matrix, bool repeat, bool smooth);
    void lineBitmapStyle(vm::VMObject* bitmap, vm::VMObject* matrix, bool repeat, bool smooth);
    // Appends the fill, stroke and path records that describe the owner's drawing (with recurse, its
    // descendants' too) to the vector.
    void nativeGetGraphicsData(vm::VMObject* result, bool recurse);
    // Shader fills draw nothing.
    void beginShaderFill(vm::VMObject* shader, vm::VMObject* matrix);
    void lineShaderStyle(vm::VMObject* shader, vm::VMObject* matrix);

private:
    void gradient(vm::String* type, vm::VMObject* colors, vm::VMObject* alphas, vm::VMObject* ratios, vm::VMObject* matrix,
                  vm::String* spreadMethod, vm::String* interpolationMethod, double focalPointRatio, bool lineFill);
    // The owner's node with its drawing buffer made, or null without one.
    display::SObject* ready();
    void bitmapStyle(vm::VMObject* bitmap, vm::VMObject* matrix, bool repeat, bool smooth, bool lineFill);
    std::vector<double> numbersOf(vm::TypedVectorObject* vector);
    std::vector<int32_t> integersOf(vm::TypedVectorObject* vector);
    vm::Atom newRecord(int32_t classId, std::initializer_list<vm::Atom> arguments);
    vm::Atom fillRecord(const display::ReadbackStyle& style);
    display::ShapeBuilder& builder() const;
    player::PlayerToplevel* playerToplevel() const;
    player::PlayerQvmCore* playerCore() const;

    DisplayObject* owner_ = nullptr;
};

} // namespace api
