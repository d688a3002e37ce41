#include "render/soft/filters/GpuResourceNode.h"

namespace render {

GpuResourceNode::GpuResourceNode(GpuResourceList* list)
{
    if (list)
        linkInto(*list);
}

GpuResourceNode::~GpuResourceNode()
{
    unlink();
}

void GpuResourceNode::linkInto(GpuResourceList& list)
{
    if (list_ == &list)
        return;
    unlink();
    list_ = &list;
    next_ = list.head;
    if (list.head)
        list.head->previous_ = this;
    else
        list.tail = this;
    list.head = this;
}

void GpuResourceNode::unlink()
{
    if (!list_)
        return;
    if (previous_)
        previous_->next_ = next_;
    else
        list_->head = next_;
    if (next_)
        next_->previous_ = previous_;
    else
        list_->tail = previous_;
    next_ = previous_ = nullptr;
    list_ = nullptr;
}

} // namespace render
