#include "gc/GCEnterScope.h"

#include "gc/GC.h"

namespace gc {

GCEnterScope::GCEnterScope(GC* collector, bool tryOnly) : collector_(collector), tryOnly_(tryOnly)
{
    collector_->enterFromScope(this);
}

GCEnterScope::~GCEnterScope() { collector_->leaveFromScope(this); }

void GCEnterScope::unwind()
{
    if (active_)
        collector_->unwindFromScope(this);
    else
        unlinkFromFrame();
}

} // namespace gc
