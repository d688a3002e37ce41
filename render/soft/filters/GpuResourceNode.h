#pragma once

#include <cstdint>

namespace render {

class GpuResourceNode;

// A GPU renderer's list of the objects that hold resources of it, so that it can release them all.
struct GpuResourceList {
    GpuResourceNode* head = nullptr;
    GpuResourceNode* tail = nullptr;
};

// A member of at most one GPU resource list; it leaves the list when it is destroyed.
class GpuResourceNode {
 public:
    GpuResourceNode() = default;
    explicit GpuResourceNode(GpuResourceList* list);
    virtual ~GpuResourceNode();
    GpuResourceNode(const GpuResourceNode&) = delete;
    GpuResourceNode& operator=(const GpuResourceNode&) = delete;

    virtual void releaseGpuResources() = 0;
    virtual int32_t resourceState() const = 0;
    virtual int32_t resourceTag() const { return 0; }

    // At the head; nothing when the node already belongs to that list.
    void linkInto(GpuResourceList& list);
    void unlink();
    GpuResourceList* owningList() const { return list_; }

 private:
    GpuResourceNode* next_ = nullptr;
    GpuResourceNode* previous_ = nullptr;
    GpuResourceList* list_ = nullptr;
};

} // namespace render
