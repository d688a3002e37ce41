#pragma once

namespace render {

class PlayerFilter;
struct GpuResourceList;

// What a GPU renderer builds for a filter to run it on its surfaces; owned by the filter.
class GpuFilter {
 public:
    virtual ~GpuFilter() = default;
};

// The GPU renderer's side of filters: it makes their counterparts and lists what holds its resources.
class FilterRenderer {
 public:
    virtual ~FilterRenderer() = default;
    // Null when the renderer runs this filter on the processor instead.
    virtual GpuFilter* createFilter(PlayerFilter& filter) = 0;
    virtual GpuResourceList* resourceList() = 0;
};

} // namespace render
