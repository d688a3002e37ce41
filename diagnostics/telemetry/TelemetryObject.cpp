#include "diagnostics/telemetry/TelemetryObject.h"

#include "diagnostics/telemetry/TelemetryCycleGroup.h"

#include <algorithm>

namespace diag {

void TelemetryObject::visitChildren(const std::function<void(TelemetryObject*)>&) const {}

void TelemetryObject::addRef()
{
    ++refCount_;
    if (cycleGroup_ && !cycleGroup_->open_)
        cycleGroup_->referenceAdded();
}

void TelemetryObject::release()
{
    if (!cycleGroup_) {
        if (--refCount_ == 0)
            delete this;
        return;
    }
    if (cycleGroup_->dying_)
        return;
    --refCount_;
    if (!cycleGroup_->open_)
        cycleGroup_->referenceReleased();
}

void TelemetryCycleGroup::join(TelemetryObject* object)
{
    if (object->cycleGroup_ == this)
        return;
    object->cycleGroup_ = this;
    members_.push_back(object);
}

bool TelemetryCycleGroup::contains(const TelemetryObject* object) const { return object->cycleGroup_ == this; }

void TelemetryCycleGroup::close()
{
    open_ = false;
    int64_t count = 0;
    for (TelemetryObject* member : members_) {
        count += member->refCount_;
        member->visitChildren([&](TelemetryObject* child) {
            if (child->cycleGroup_ == this)
                --count;
        });
    }
    count_ = count;
    if (count_ <= 0) {
        count_ = 1;
        referenceReleased();
    }
}

void TelemetryCycleGroup::referenceReleased()
{
    if (--count_ > 0)
        return;
    dying_ = true;
    for (TelemetryObject* member : members_)
        member->releaseChildren();
    std::vector<TelemetryObject*> members;
    members.swap(members_);
    for (TelemetryObject* member : members)
        delete member;
    delete this;
}

} // namespace diag
