#include "gc/GCEventListener.h"

#include "gc/GC.h"

namespace gc {

GCEventListener::GCEventListener(GC* collector) : collector_(collector) { collector_->addListener(this); }

GCEventListener::~GCEventListener() { collector_->removeListener(this); }

void GCEventListener::prereapObject(void*) { collector_->stopReapedObjectCalls(this); }

} // namespace gc
