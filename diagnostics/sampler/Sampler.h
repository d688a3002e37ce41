#pragma once

#include "diagnostics/telemetry/AddressTable.h"
#include "gc/DiagnosticsHooks.h"
#include "gc/GCRoot.h"
#include "platform/host/core/Clock.h"
#include "vm/core/TimerThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace gc {
class GC;
}

namespace vm {
class MethodInfo;
class ScriptStackNode;
class String;
class VMCore;
}

namespace diag {

// Switches a collector's allocation reports to profiler, or off (null) when owner has them; the
// heap's profiler hooks stay on while any collector reports.
void reportAllocationsTo(gc::GC* collector, gc::AllocationProfiler* profiler, const gc::AllocationProfiler* owner);

// The script VM's sampling profiler: while sampling, at most once per elapsed millisecond and only
// at the VM's safe points, the current script stack goes into one flat sample buffer; allocations
// and deallocations the collector reports go there too, each with the stack that made it. The
// sampler natives read the buffer back. Everything but the ticker runs on the core's thread.
class Sampler final : public gc::SamplerHooks, public gc::AllocationProfiler, private vm::TimerTarget
{
public:
    enum Kind : uint32_t {
        kStackSample = 0x55555555u,
        kAllocation = 0xEEEEEEEEu,
        kTypedAllocation = 0xAAAAAAAAu,
        kDeallocation = 0xDDDDDDDDu,
    };
    // The type word of an allocation whose object has not told its type yet.
    static constexpr uint64_t kUntyped = 3;
    // The type word of a counted object that has not told its type (one that is no script object);
    // a script object's is its vtable; a String's and a Namespace's are their tag (1 or 2) beside
    // the toplevel of the code that made them, when known.
    static constexpr uint64_t kTypeOfObject = 0;
    static constexpr uint64_t kTypeTagMask = 3;
    static constexpr uint32_t kDefaultBufferBytes = 16u << 20;
    static constexpr uint32_t kSmallestBufferBytes = 1u << 20;

    // One stack entry as the buffer holds it, innermost frame first.
    struct Frame
    {
        const vm::MethodInfo* method;
        int32_t line;
        uint32_t reserved;
        // The pseudo-frame's label, else null.
        vm::String* name;
        vm::String* file;
    };
    static_assert(sizeof(Frame) == 32, "a stack entry is four words");

    // A sample as read back; stack points into the buffer.
    struct Sample
    {
        uint64_t time = 0;
        uint32_t kind = 0;
        uint32_t depth = 0;
        const Frame* stack = nullptr;
        uint64_t id = 0;
        // Null once the object died (or for untyped allocations).
        const void* object = nullptr;
        uint64_t type = kUntyped;
        uint64_t size = 0;
    };

    // bufferBytes is the first size tried when sampling starts; it halves on failure down to 1 MiB.
    explicit Sampler(vm::VMCore* core, uint32_t bufferBytes = kDefaultBufferBytes);
    ~Sampler() override;
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    // --- what the VM and the collector call ---
    bool sampling() const override { return sampling_; }
    void takeDueSamples() override;
    void enterPseudoFrame(const char* label) override;
    void leavePseudoFrame() override;

    void recordAllocation(const void* address, uint64_t size) override;
    void recordRelease(const void* address, uint64_t size) override { recordDeallocation(address, size); }
    void recordFree(const void* address, uint64_t size) override { recordDeallocation(address, size); }
    void reportNewObject(const void* object) override { recordAllocationInfo(object, kTypeOfObject); }
    // A script object's vtable becomes the type word of its allocation sample.
    void reportObjectType(const void* object, const void* type) override;

    // --- what the sampler natives call ---
    uint32_t sampleCount() const override { return sampleCount_; }
    void startSampling() override;
    void stopSampling() override;
    void pauseSampling() override;
    void clearSamples() override;
    void setSampleInternalAllocs(bool on) override { samplingAllocations_ = on; }

    // The label of a pseudo-frame, interned and kept alive; a due sample is taken first.
    vm::String* internFrameLabel(const char* label);
    // Nothing starts while sampling is not allowed (the player's configuration).
    void registerLabel(const char* label);
    void setSamplingAllowed(bool allowed) { samplingAllowed_ = allowed; }
    bool samplingAllowed() const { return samplingAllowed_; }

    // The object's allocation sample gets its type word and the current stack.
    void recordAllocationInfo(const void* object, uint64_t type);
    uint64_t typeWord(const void* type) const;
    void recordDeallocation(const void* address, uint64_t size);

    // Readers walk from firstSample() while generation() stays what it was when they began.
    const uint8_t* firstSample() const { return bufferStart_; }
    uint64_t generation() const { return generation_; }
    // Reads the sample at cursor and moves the cursor past it.
    static void readSample(const uint8_t*& cursor, Sample& sample);

    uint32_t bufferBytes() const { return bufferSize_; }
    // What the ticker does every millisecond.
    void markSampleDue();

private:
    void tick() override { markSampleDue(); }
    // Every safe point reads it: the host clock's ticks, scaled as at the start of sampling.
    uint64_t nowMicros() const;
    uint32_t stackDepth() const;
    bool ensureSpace();
    // Writes a sample of the kind with the current stack; answers where it began.
    uint8_t* writeSample(uint64_t time, uint32_t kind);
    // Answers the sample's fields (id, address, type word, size), null when there was no room.
    uint8_t* writeAllocation(const void* address, uint64_t size, uint32_t kind, uint64_t type);
    static uint8_t* allocationFields(uint8_t* sample);
    void rootLabels();

    vm::VMCore* core_;
    uint32_t initialBufferBytes_;
    std::vector<vm::String*> labels_;
    gc::GCRoot labelRoot_;
    std::vector<std::unique_ptr<vm::ScriptStackNode>> pseudoFrames_;
    uint64_t nextAllocationId_ = 1;
    uint64_t generation_ = 0;
    uint8_t* bufferStart_ = nullptr;
    uint8_t* writePosition_ = nullptr;
    uint8_t* lastAllocationSample_ = nullptr;
    uint64_t lastSampleTime_ = 0;
    platform::host::TickScale tickScale_ {1000000000u};
    vm::TimerThread* ticker_ = nullptr;
    // One entry per sampled object, in one flat table every death while sampling looks up: once
    // the object told its type, where the address word of its sample sits (zeroed when the object
    // dies; the word before it is the id), else its id tagged 1.
    AddressTable sampledObjects_;
    std::atomic<uint32_t> sampleDue_ {0};
    uint32_t sampleCount_ = 0;
    uint32_t bufferSize_ = 0;
    bool sampling_ = false;
    bool samplingAllocations_ = false;
    bool samplingAllowed_ = true;
};

} // namespace diag
