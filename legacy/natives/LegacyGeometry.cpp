// Geometry objects for script and the scale-nine grid setter of buttons and clips.
#include "legacy/natives/LegacyGeometry.h"

#include "display/ColorTransform.h"
#include "display/Geometry.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/Scale9Grid.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacyNativeHost.h"

#include <algorithm>
#include <iterator>

namespace legacy {

namespace {

// Edges stay below the empty-rectangle mark.
int32_t toTwips(int32_t pixels)
{
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{pixels} * 20, -display::SRECT::emptyEdge + 1, display::SRECT::emptyEdge - 1));
}

display::SObject* nodeOf(const ScriptObject* object)
{
    return object ? static_cast<display::SObject*>(object->displayObject()) : nullptr;
}

}  // namespace

ScriptAtom makeLegacyRectangle(LegacyNativeHost& host, double x, double y, double width, double height)
{
    const double arguments[] = {x, y, width, height};
    return host.constructClass("skellan.geom.Rectangle", arguments, static_cast<int>(std::size(arguments)));
}

ScriptAtom makeLegacyPoint(LegacyNativeHost& host, double x, double y)
{
    const double arguments[] = {x, y};
    return host.constructClass("skellan.geom.Point", arguments, static_cast<int>(std::size(arguments)));
}

ScriptAtom makeLegacyMatrix(LegacyNativeHost& host, const display::MATRIX& matrix)
{
    const double arguments[] = {matrix.getA(), matrix.getB(), matrix.getC(), matrix.getD(), matrix.tx / 20.0, matrix.ty / 20.0};
    return host.constructClass("skellan.geom.Matrix", arguments, static_cast<int>(std::size(arguments)));
}

ScriptAtom makeLegacyColorTransform(LegacyNativeHost& host, const display::ColorTransform& transform)
{
    using Channel = display::ColorTransform::Channel;
    const Channel order[] = {Channel::Red, Channel::Green, Channel::Blue, Channel::Alpha};
    double arguments[8];
    for (int i = 0; i < 4; ++i) {
        arguments[i] = transform.multiplier[order[i]] / 256.0;
        arguments[i + 4] = transform.offset[order[i]];
    }
    return host.constructClass("skellan.geom.ColorTransform", arguments, static_cast<int>(std::size(arguments)));
}

ScriptAtom legacyScale9Grid(LegacyNativeHost& host, const ScriptObject* object)
{
    const display::SObject* node = nodeOf(object);
    if (!node || node->aux().scale9Grid.isEmpty())
        return ScriptAtom::undefined();
    const display::SRECT& grid = node->aux().scale9Grid;
    return makeLegacyRectangle(host, grid.xmin / 20, grid.ymin / 20, (grid.xmax - grid.xmin) / 20, (grid.ymax - grid.ymin) / 20);
}

bool setLegacyScale9Grid(LegacyNativeHost& host, const ScriptObject* object, const LegacyNativeCall& call)
{
    display::SRECT grid;
    if (call.argumentCount == 1 && LegacyContext::asObject(call.arguments[0])) {
        display::SRECT pixels;
        if (host.readRectXYWH(call.arguments[0], pixels) && !pixels.isEmpty()) {
            grid = {toTwips(pixels.xmin), toTwips(pixels.xmax), toTwips(pixels.ymin), toTwips(pixels.ymax)};
            if (grid.xmax < grid.xmin || grid.ymax < grid.ymin)
                grid.setEmpty();
        }
    }
    // Reading the rectangle may have run script that removed the node.
    display::SObject* node = nodeOf(object);
    if (!node)
        return false;
    node->setScale9Grid(grid);
    node->modified(display::SObject::Changed);
    if (host.effectiveContentVersion() >= 9)
        node->flags |= display::SObject::RedrawRequested;
    display::Scale9Grid usable;
    return node->scale9GridUnder(display::MATRIX::identity(false), usable) != nullptr;
}

}  // namespace legacy
