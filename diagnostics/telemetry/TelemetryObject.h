#pragma once

#include <cstdint>
#include <functional>

namespace diag {

class TelemetryCycleGroup;

// Base of every decoded value that a TelemetryValue can hold: reference-counted, and, when it
// took part in a cycle inside one message, a member of a cycle group that lives and dies as one.
class TelemetryObject
{
public:
    TelemetryObject() = default;
    TelemetryObject(const TelemetryObject&) = delete;
    TelemetryObject& operator=(const TelemetryObject&) = delete;

    void addRef();
    void release();
    int32_t refCount() const { return refCount_; }
    TelemetryCycleGroup* cycleGroup() const { return cycleGroup_; }

    // Calls the visitor for every object this one holds a reference on.
    virtual void visitChildren(const std::function<void(TelemetryObject*)>& visitor) const;
    // Lets go of every held value: a dying cycle group calls it before deleting its members, so
    // no destructor touches a member that is already gone.
    virtual void releaseChildren() {}

protected:
    virtual ~TelemetryObject() = default;

private:
    friend class TelemetryCycleGroup;

    int32_t refCount_ = 1;
    TelemetryCycleGroup* cycleGroup_ = nullptr;
};

} // namespace diag
