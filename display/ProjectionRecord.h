#pragma once

namespace display {

// An object's own perspective (field of view, projection centre, focal length): the rasterizer's
// projection record. The display tree only keeps and frees it.
class ProjectionRecord {
public:
    virtual ~ProjectionRecord() = default;
};

} // namespace display
