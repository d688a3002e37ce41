#include "api/natives/movie_clip/FrameLabelObject.h"

#include "gc/GC.h"
#include "vm/core/String.h"

namespace api {

FrameLabelObject::~FrameLabelObject()
{
    gc::RCObject::clearSlot(&name_);
}

void FrameLabelObject::ctor(vm::String* name, int32_t frame)
{
    gc::GC::writeBarrierRC(collector(), this, &name_, name);
    frame_ = frame;
}

} // namespace api
