#pragma once

#include "display/ColorTransform.h"
#include "display/Geometry.h"
#include "display/render/GradientRecord.h"

#include <cstdint>

namespace display {

class SCharacter;

// A fill of the rasterizer as the display side describes it: its kind, its colour and the paint
// it was read with. The rasterizer prepares and releases its paint caches (Rasterizer).
struct RColor {
    enum Kind : uint8_t { Solid = 0, Bitmap = 1, Gradient = 2, Clip = 5 };
    enum Blend : uint8_t { Opaque = 0, Translucent = 1 };
    enum Flags : uint8_t { Prepared = 0x80 };
    // Opaque red as ARGB: what a fill shows when its paint cannot be had.
    static constexpr uint32_t fallbackColor = 0xFFFF0000;

    RColor* next = nullptr;
    // Low 16 bits: the fill's number within its object.
    int32_t layerKey = 0;
    // Premultiplied lanes blue, green, red, alpha.
    uint16_t colour[4] = {0, 0, 0, 255};
    uint8_t blend = Opaque;
    uint8_t kind = Solid;
    uint8_t flags = 0;
    // The style's type byte as read (solid, gradient or bitmap type).
    uint8_t fillType = 0;
    // Two bounds rectangles a builder may collect the fill's extent into.
    SRECT bounds[2];
    GradientRecord gradient;
    SCharacter* bitmap = nullptr;
    // The paint matrix as read (gradient or bitmap space to shape space).
    MATRIX paintMatrix;
    // Device to paint space, set when the fill is prepared.
    MATRIX inverseMatrix;
    ColorTransform colorTransform;

    bool transparent() const { return blend != Opaque; }
    void setColorARGB(uint32_t argb);
    // Premultiplies by the alpha lane and sets the blend from it.
    void setSolidLanes(const uint16_t lanes[4]);
    uint32_t colorARGB() const;

    static void deleteList(RColor* head);
    // A coverage-only fill prepended to list, built at once.
    static RColor* newClip(RColor*& list);
};

} // namespace display
