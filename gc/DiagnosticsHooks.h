#pragma once

#include <cstdint>

namespace gc {

// Optional diagnostics that a collector reports to; with none installed nothing is called.

// The telemetry connection's span interface.
class TelemetryHooks
{
public:
    virtual ~TelemetryHooks() = default;
    virtual void beginSpan(const char* name) = 0;
    virtual void endSpan(const char* name) = 0;
};

class TelemetrySpan
{
public:
    TelemetrySpan(TelemetryHooks* telemetry, const char* name) : telemetry_(telemetry), name_(name)
    {
        if (telemetry_)
            telemetry_->beginSpan(name_);
    }
    ~TelemetrySpan()
    {
        if (telemetry_)
            telemetry_->endSpan(name_);
    }
    TelemetrySpan(const TelemetrySpan&) = delete;
    TelemetrySpan& operator=(const TelemetrySpan&) = delete;

private:
    TelemetryHooks* telemetry_;
    const char* name_;
};

// The sampling profiler as the collector sees it.
class SamplerHooks
{
public:
    virtual ~SamplerHooks() = default;
    virtual bool sampling() const = 0;
    virtual void takeDueSamples() = 0;
    virtual void enterPseudoFrame(const char* label) = 0;
    virtual void leavePseudoFrame() = 0;
    // What the sampler natives ask: the recorded samples and the controls of recording.
    virtual uint32_t sampleCount() const { return 0; }
    virtual void startSampling() {}
    virtual void stopSampling() {}
    virtual void pauseSampling() {}
    virtual void clearSamples() {}
    virtual void setSampleInternalAllocs(bool) {}
};

class SamplerPseudoFrame
{
public:
    SamplerPseudoFrame(SamplerHooks* sampler, const char* label)
        : sampler_(sampler && sampler->sampling() ? sampler : nullptr)
    {
        if (sampler_)
            sampler_->enterPseudoFrame(label);
    }
    ~SamplerPseudoFrame()
    {
        if (sampler_)
            sampler_->leavePseudoFrame();
    }
    void takeDueSamples()
    {
        if (sampler_)
            sampler_->takeDueSamples();
    }
    SamplerPseudoFrame(const SamplerPseudoFrame&) = delete;
    SamplerPseudoFrame& operator=(const SamplerPseudoFrame&) = delete;

private:
    SamplerHooks* sampler_;
};

// The memory profiler that the sampler installs in a collector.
class AllocationProfiler
{
public:
    virtual ~AllocationProfiler() = default;
    virtual void recordAllocation(const void* address, uint64_t size) = 0;
    virtual void recordRelease(const void* address, uint64_t size) = 0;
    virtual void recordFree(const void* address, uint64_t size) = 0;
    virtual void reportNewObject(const void* object) = 0;
    // A script object, once its base is made, tells its type: the vtable its samples name. A
    // String or a Namespace tells one of these words instead.
    static constexpr uintptr_t kStringType = 1;
    static constexpr uintptr_t kNamespaceType = 2;
    virtual void reportObjectType(const void*, const void*) {}
    // A part of an object allocated apart from it (a dynamic-property table): the part's address
    // stands for its owner. Told when the part is made and when the profiler asks the owner.
    virtual void reportAlias(const void*, const void*) {}
    // The storage of what lives at the address was resized (a hash table grew): its owner's size
    // changed.
    virtual void reportUpdate(const void*) {}
};

// What a counted object that is no script object tells a profiler it has been told of.
inline void reportCountedType(AllocationProfiler* profiler, const void* object, uintptr_t type)
{
    if (profiler) [[unlikely]]
        profiler->reportObjectType(object, reinterpret_cast<const void*>(type));
}

} // namespace gc
