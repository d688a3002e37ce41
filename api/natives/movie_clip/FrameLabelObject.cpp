#include "api/natives/movie_clip/FrameLabelObject.h"

#include "api/natives/movie_clip/MovieClipObject.h"

#include "gc/GC.h"
#include "gc/GCWeakRef.h"
#include "vm/core/String.h"

namespace api {

FrameLabelObject::~FrameLabelObject()
{
    gc::RCObject::clearSlot(&name_);
    clip_ = nullptr;
}

void FrameLabelObject::ctor(vm::String* name, int32_t frame)
{
    gc::GC::writeBarrierRC(collector(), this, &name_, name);
    frame_ = frame;
}

void FrameLabelObject::setClip(MovieClipObject* clip)
{
    gc::GC::writeBarrier(collector(), this, &clip_, clip ? collector()->weakRefFor(clip) : nullptr);
}

MovieClipObject* FrameLabelObject::clip() const
{
    return clip_ ? static_cast<MovieClipObject*>(clip_->target()) : nullptr;
}

bool FrameLabelObject::isCurrent() const
{
    MovieClipObject* movieClip = clip();
    return movieClip && movieClip->node() && frame_ + sceneStart_ == movieClip->timelineFrame();
}

} // namespace api
