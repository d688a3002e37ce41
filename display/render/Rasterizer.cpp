#include "display/render/Rasterizer.h"

#include "display/render/RColor.h"
#include "display/render/REdge.h"

namespace display {

Rasterizer::~Rasterizer()
{
    releaseKept();
}

void Rasterizer::keepUntilPassEnds(REdge* edges, RColor* fills)
{
    if (edges)
        keptEdges_.push_back(edges);
    if (fills)
        keptFills_.push_back(fills);
}

void Rasterizer::releaseKept()
{
    for (REdge* edges : keptEdges_)
        REdge::deleteList(edges);
    for (RColor* fills : keptFills_)
        RColor::deleteList(fills);
    keptEdges_.clear();
    keptFills_.clear();
}

} // namespace display
