#pragma once

// Geometry values first-generation natives hand to script as instances of its geometry classes,
// and the scale-nine grid setter that buttons and clips share.
#include "legacy/LegacyNativeCall.h"
#include "legacy/ScriptAtom.h"

#include <cstdint>

namespace display {
struct ColorTransform;
struct MATRIX;
}

namespace legacy {

class LegacyNativeHost;
class ScriptObject;

// A "skellan.geom.Rectangle" of the four numbers; undefined when the class is not there.
ScriptAtom makeLegacyRectangle(LegacyNativeHost& host, double x, double y, double width, double height);
// A "skellan.geom.Point" of the two numbers.
ScriptAtom makeLegacyPoint(LegacyNativeHost& host, double x, double y);
// A "skellan.geom.Matrix" of a, b, c, d and the translation in pixels.
ScriptAtom makeLegacyMatrix(LegacyNativeHost& host, const display::MATRIX& matrix);
// A "skellan.geom.ColorTransform" of the red, green, blue and alpha multipliers (1 for 256), then
// the four offsets in the same order.
ScriptAtom makeLegacyColorTransform(LegacyNativeHost& host, const display::ColorTransform& transform);
// The grid of the object's display node in pixels (whole-pixel division of its twips); undefined
// when it has none.
ScriptAtom legacyScale9Grid(LegacyNativeHost& host, const ScriptObject* object);
// Sets the node's grid from the call's one rectangle argument (an empty grid otherwise); true
// when the grid can be used for the node's shapes as they are.
bool setLegacyScale9Grid(LegacyNativeHost& host, const ScriptObject* object, const LegacyNativeCall& call);

}  // namespace legacy
