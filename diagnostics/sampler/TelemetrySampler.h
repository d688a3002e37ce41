#pragma once

#include "diagnostics/telemetry/AddressTable.h"
#include "gc/DiagnosticsHooks.h"
#include "gc/GCEventListener.h"
#include "vm/core/TelemetrySampleHook.h"
#include "vm/core/TimerThread.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vm {
class MethodInfo;
class VMCore;
}

namespace diag {

class Telemetry;

// What a telemetry session learns of the script VM: the running script stack as method ids, each
// method's name sent once (".sampler.methodNameMap") and referred to by id afterwards. Once started,
// a 1 ms ticker asks the core for a sample at its next safe point; samples go out in batches as
// ".sampler.sample" with the tick times they stand for, followed by the ticker's interval figures.
class TelemetrySampler : public vm::TelemetrySampleHook, public vm::TimerTarget
{
public:
    static constexpr uint32_t kMaxDepth = 128;
    // The last id of a stack that was deeper than kMaxDepth.
    static constexpr uint32_t kDeeperStack = 0xFFFFFFFFu;
    static constexpr uint32_t kTickMicros = 1000;
    static constexpr uint32_t kBatchSamples = 1000;
    static constexpr uint32_t kTickTimes = 10000;
    // Intervals of kHistogramBins - 1 microseconds or more share the last bin.
    static constexpr uint32_t kHistogramBins = 5000;
    // A batch older than this goes out at the next sample.
    static constexpr uint64_t kFlushMicros = 1000000;

    // tickMicros 0 starts no ticker thread: the owner calls tick() itself.
    explicit TelemetrySampler(vm::VMCore* core, uint32_t tickMicros = kTickMicros);
    virtual ~TelemetrySampler();
    TelemetrySampler(const TelemetrySampler&) = delete;
    TelemetrySampler& operator=(const TelemetrySampler&) = delete;

    // Starts the ticker and takes the core's sample hook; a sampler without memory for its batch
    // stays stopped.
    void start(Telemetry* telemetry);
    bool started() const { return started_; }
    // The ticker's work, on its own thread: a request to the core and the interval figures.
    void tick() override;
    // At a safe point of the core while its request is set.
    void takeSample() override;
    // Script frames with a method; counting stops at kMaxDepth + 1.
    uint32_t callDepth() const;
    // The session's periodic update; also when a batch fills.
    virtual void flush();
    // Also forgets the connection, which may go before the sampler.
    virtual void stop();
    virtual uint64_t memorySize() const;

protected:
    // The ids of the running methods, innermost first, into ids (room for kMaxDepth); answers the
    // depth. A deeper stack ends in kDeeperStack. Methods met for the first time get the next id
    // and their names queue for the next send.
    uint32_t captureStack(uint32_t* ids);
    void sendMethodNames();
    bool connected() const;

    vm::VMCore* core_;
    Telemetry* telemetry_ = nullptr;

private:
    struct Sample {
        uint32_t ids[kMaxDepth];
        uint32_t depth;
        uint32_t tickCount;
        uint64_t time;
    };
    struct Batch {
        Sample samples[kBatchSamples];
        uint32_t sampleCount;
        uint64_t tickTimes[kTickTimes];
        uint32_t tickTimeCount;
    };
    // What the ticker writes, under tickLock_.
    struct Ticks {
        uint64_t total;
        uint64_t minInterval;
        uint64_t maxInterval;
        uint64_t histogram[kHistogramBins];
        uint64_t times[kTickTimes];
        uint32_t index;
    };

    // In a worker the sampler's flush is the only chance its connection gets to move.
    void pollWorkers();
    uint64_t medianInterval() const;
    void sendIntervals();

    // The names of the new methods, in id order, each ended by a NUL.
    std::string methodNames_;
    std::unordered_map<const vm::MethodInfo*, uint32_t> methodIds_;
    uint32_t nextMethodId_ = 1;
    std::unique_ptr<Batch> batch_;
    std::unique_ptr<Ticks> ticks_;
    bool started_ = false;
    std::mutex tickLock_;
    uint32_t ticksSinceSample_ = 0;
    uint64_t lastMedian_ = 0;
    uint64_t lastFlushTime_ = 0;
    uint64_t ticksAtLastFlush_ = 0;
    uint32_t tickMicros_;
    vm::TimerThread* ticker_ = nullptr;
};

// Memory telemetry: allocation records of script objects (".memory.newObject"), and with
// all-allocation traces of every collector allocation of at least the threshold, each with the id
// of the stack that made it; deallocations (".memory.deleteObject") and updates go at once. Every distinct
// stack is stored once and sent once (".memory.stackIdMap": [n, id1 ... idn] per stack, ids from 1).
class MemoryTelemetrySampler final : public TelemetrySampler, public gc::AllocationProfiler
{
public:
    static constexpr uint32_t kDefaultThreshold = 1024;
    static constexpr size_t kRecordBlock = 1000;

    explicit MemoryTelemetrySampler(vm::VMCore* core);
    ~MemoryTelemetrySampler() override;

    void startAllocationTraces(Telemetry* telemetry);
    void startAllAllocationTraces(Telemetry* telemetry, uint32_t threshold);
    bool allocationTracesActive() const { return allocTracesActive_; }
    void flushAllocationRecords();
    void takeSample() override;
    void flush() override;
    void stop() override;
    uint64_t memorySize() const override;

    // The stack id of the running script stack: 0 without frames; one id per distinct stack.
    uint32_t captureStackId();

    // --- the collector's reports ---
    void recordAllocation(const void* address, uint64_t size) override;
    void recordRelease(const void* address, uint64_t size) override { recordDeallocation(address, size); }
    void recordFree(const void* address, uint64_t size) override { recordDeallocation(address, size); }
    void reportNewObject(const void* object) override;
    void reportObjectType(const void* object, const void* type) override;
    void reportAlias(const void* owner, const void* address) override;
    // An update of a sent script object, or of a part standing for one, goes at once
    // (".memory.updateObject") with the object's new size.
    void reportUpdate(const void* address) override;

private:
    enum Kind : uint32_t { kTypedObject = 0, kUpdate = 1, kInternal = 2, kNamed = 3 };
    struct Record {
        Kind kind;
        const void* object;
        uint64_t size;
        uint32_t stackId;
        uint64_t time;
        // A script object's vtable or a String's or Namespace's tag word; null for an internal
        // allocation. Types outlive the records: they are flushed before every sweep.
        const void* type;
    };
    struct StackHash {
        size_t operator()(const std::vector<uint32_t>& stack) const;
    };

    // A collection frees objects whose records may still wait: they go out before it.
    class CollectorEvents final : public gc::GCEventListener
    {
    public:
        CollectorEvents(MemoryTelemetrySampler* sampler, gc::GC* collector)
            : gc::GCEventListener(collector), sampler_(sampler)
        {
        }
        void presweep() override { sampler_->flushAllocationRecords(); }
        void postsweep() override { sampler_->flushAllocationRecords(); }
        void prereap() override { sampler_->flushAllocationRecords(); }

    private:
        MemoryTelemetrySampler* sampler_;
    };

    // Allocations made while recording, flushing or sampling are the sampler's own.
    bool recordingAllowed() const { return allocTracesActive_ && !recording_ && !flushingSamples_ && !takingSample_; }
    void addRecord(Kind kind, const void* object, uint64_t size, const void* type);
    static std::string typeText(const Record& record);
    void recordDeallocation(const void* address, uint64_t size);
    void switchReports(bool on);

    std::vector<Record> records_;
    // Traced objects and internal allocations, one entry each in one flat table: while the
    // allocation record is pending, its index in records_ tagged 1; once sent, kSent, or
    // kSentScriptObject for an object that can be asked its size (their deallocation is reported).
    AddressTable traced_;
    // The parts that stand for a sent script object, to their owner.
    AddressTable aliases_;
    std::unordered_map<std::vector<uint32_t>, uint32_t, StackHash> stackIds_;
    // The stacks stored since the last ".memory.stackIdMap", as their words.
    std::vector<uint32_t> unsentStacks_;
    uint32_t nextStackId_ = 1;
    // Allocations come in runs from one stack: its methods and id answer the next capture at once.
    std::vector<const vm::MethodInfo*> lastMethods_;
    uint32_t lastStackId_ = 0;
    uint32_t threshold_ = kDefaultThreshold;
    const void* lastAllocation_ = nullptr;
    uint64_t lastAllocationSize_ = 0;
    bool allocTracesActive_ = false;
    bool allAllocTracesActive_ = false;
    bool reporting_ = false;
    bool recording_ = false;
    bool flushingRecords_ = false;
    bool flushingSamples_ = false;
    bool takingSample_ = false;
    CollectorEvents collectorEvents_;
};

} // namespace diag
