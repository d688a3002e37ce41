#include "diagnostics/sampler/TelemetrySampler.h"

#include "diagnostics/sampler/Sampler.h"
#include "diagnostics/telemetry/Telemetry.h"
#include "diagnostics/telemetry/TelemetryRecords.h"

#include "gc/GC.h"
#include "vm/concurrent/Isolate.h"
#include "vm/concurrent/IsolateLink.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace diag {

namespace {

// Objects travel by their address, as a double.
double addressId(const void* address)
{
    return double(reinterpret_cast<uintptr_t>(address));
}

std::string utf8Of(vm::String* text)
{
    if (!text)
        return {};
    vm::Utf8Buffer utf8(text);
    return std::string(utf8.c_str(), size_t(utf8.length()));
}

} // namespace

// --- TelemetrySampler ---

TelemetrySampler::TelemetrySampler(vm::VMCore* core, uint32_t tickMicros) : core_(core), tickMicros_(tickMicros) {}

TelemetrySampler::~TelemetrySampler()
{
    TelemetrySampler::stop();
}

bool TelemetrySampler::connected() const
{
    return telemetry_ && telemetry_->isConnected();
}

void TelemetrySampler::start(Telemetry* telemetry)
{
    // The running ticker reads the connection's clock.
    if (started_ || !telemetry)
        return;
    telemetry_ = telemetry;
    batch_.reset(new (std::nothrow) Batch);
    ticks_.reset(new (std::nothrow) Ticks);
    if (!batch_ || !ticks_) {
        batch_.reset();
        ticks_.reset();
        return;
    }
    batch_->sampleCount = 0;
    batch_->tickTimeCount = 0;
    const uint64_t startTime = telemetry_->now();
    {
        std::lock_guard<std::mutex> guard(tickLock_);
        lastMedian_ = 0;
        ticksSinceSample_ = 0;
        ticks_->total = 0;
        ticks_->times[0] = startTime;
        ticks_->index = 1;
        ticks_->minInterval = UINT64_MAX;
        ticks_->maxInterval = 0;
        std::memset(ticks_->histogram, 0, sizeof ticks_->histogram);
    }
    // The first average counts from here, not from the connection's start.
    lastFlushTime_ = startTime;
    ticksAtLastFlush_ = 0;
    core_->setTelemetrySampler(this);
    if (tickMicros_ != 0)
        ticker_ = vm::TimerThread::start(tickMicros_, this);
    started_ = true;
}

void TelemetrySampler::tick()
{
    std::lock_guard<std::mutex> guard(tickLock_);
    if (!ticks_)
        return;
    core_->requestSample();
    ++ticksSinceSample_;
    ++ticks_->total;
    const uint64_t time = telemetry_->now();
    const uint64_t previous = ticks_->times[ticks_->index == 0 ? kTickTimes - 1 : ticks_->index - 1];
    const uint64_t interval = time >= previous ? time - previous : 0;
    ticks_->times[ticks_->index] = time;
    ticks_->index = (ticks_->index + 1) % kTickTimes;
    ticks_->minInterval = std::min(ticks_->minInterval, interval);
    ticks_->maxInterval = std::max(ticks_->maxInterval, interval);
    ++ticks_->histogram[std::min<uint64_t>(interval, kHistogramBins - 1)];
}

void TelemetrySampler::takeSample()
{
    if (!batch_)
        return;
    std::unique_lock<std::mutex> guard(tickLock_);
    core_->clearSampleRequest();
    vm::MethodInfo* top[1];
    if (core_->collectRunningMethods(top, 1) == 0) {
        ticksSinceSample_ = 0;
        return;
    }
    uint32_t ticks = ticksSinceSample_;
    ticksSinceSample_ = 0;
    uint32_t copied = std::min(ticks, kTickTimes);
    if (batch_->tickTimeCount + copied > kTickTimes) {
        guard.unlock();
        flush();
        pollWorkers();
        // Servicing the transport can deliver the connection's close, which stops this sampler.
        if (!batch_)
            return;
        guard.lock();
        ticks += ticksSinceSample_;
        ticksSinceSample_ = 0;
        copied = std::min(ticks, kTickTimes);
    }
    // The last ticks of the ring, oldest first.
    uint32_t from = (ticks_->index + kTickTimes - copied) % kTickTimes;
    for (uint32_t i = 0; i < copied; ++i) {
        batch_->tickTimes[batch_->tickTimeCount++] = ticks_->times[from];
        from = (from + 1) % kTickTimes;
    }
    guard.unlock();

    Sample& sample = batch_->samples[batch_->sampleCount++];
    sample.depth = captureStack(sample.ids);
    sample.tickCount = ticks;
    sample.time = telemetry_->now();
    if (batch_->sampleCount == kBatchSamples || sample.time - lastFlushTime_ > kFlushMicros) {
        flush();
        pollWorkers();
    }
}

void TelemetrySampler::pollWorkers()
{
    vm::Isolate* isolate = vm::IsolateLink::isolateOf(core_);
    if (!isolate || isolate->isPrimordial() || !connected())
        return;
    telemetry_->sendTime(".player.workerpoll");
    telemetry_->serviceTransport();
}

uint32_t TelemetrySampler::callDepth() const
{
    vm::MethodInfo* methods[kMaxDepth];
    return uint32_t(core_->collectRunningMethods(methods, int32_t(kMaxDepth)));
}

uint32_t TelemetrySampler::captureStack(uint32_t* ids)
{
    vm::MethodInfo* methods[kMaxDepth];
    const int32_t found = core_->collectRunningMethods(methods, int32_t(kMaxDepth));
    const uint32_t depth = found > int32_t(kMaxDepth) ? kMaxDepth : uint32_t(found);
    for (uint32_t i = 0; i < depth; ++i) {
        auto [entry, added] = methodIds_.emplace(methods[i], nextMethodId_);
        if (added) {
            ++nextMethodId_;
            methodNames_ += utf8Of(methods[i]->getMethodName());
            methodNames_ += '\0';
        }
        ids[i] = entry->second;
    }
    if (found > int32_t(kMaxDepth))
        ids[kMaxDepth - 1] = kDeeperStack;
    return depth;
}

void TelemetrySampler::sendMethodNames()
{
    if (methodNames_.empty())
        return;
    if (connected())
        telemetry_->sendValue(".sampler.methodNameMap", reinterpret_cast<const uint8_t*>(methodNames_.data()),
                              uint32_t(methodNames_.size()));
    methodNames_.clear();
}

uint64_t TelemetrySampler::medianInterval() const
{
    if (ticks_->total < 101)
        return kTickMicros;
    uint64_t sum = 0;
    uint32_t bin = uint32_t(std::min<uint64_t>(ticks_->minInterval, kHistogramBins - 1));
    for (; bin < kHistogramBins - 1; ++bin) {
        sum += ticks_->histogram[bin];
        if (sum >= ticks_->total / 2)
            break;
    }
    return bin;
}

void TelemetrySampler::sendIntervals()
{
    const uint64_t time = telemetry_->now();
    uint64_t median, total, maximum;
    {
        std::lock_guard<std::mutex> guard(tickLock_);
        median = medianInterval();
        total = ticks_->total;
        maximum = ticks_->maxInterval;
        ticks_->maxInterval = 0;
    }
    if (median != 0 && median != lastMedian_) {
        if (connected())
            telemetry_->sendValue(".sampler.medianInterval", median);
        lastMedian_ = median;
    }
    const uint64_t ticks = total - ticksAtLastFlush_;
    const uint64_t average = ticks == 0 ? 0 : (time - lastFlushTime_) / ticks;
    if (connected()) {
        telemetry_->sendValue(".sampler.averageInterval", average);
        telemetry_->sendValue(".sampler.maxInterval", maximum);
    }
    lastFlushTime_ = time;
    ticksAtLastFlush_ = total;
}

void TelemetrySampler::flush()
{
    if (!batch_ || !telemetry_)
        return;
    // Their tick times follow one another in the batch, in sample order.
    std::vector<double> times;
    uint32_t nextTime = 0;
    for (uint32_t i = 0; i < batch_->sampleCount; ++i) {
        const Sample& sample = batch_->samples[i];
        const uint32_t count = std::min({sample.tickCount, kTickTimes, batch_->tickTimeCount - nextTime});
        if (connected()) {
            times.assign(batch_->tickTimes + nextTime, batch_->tickTimes + nextTime + count);
            TelemetrySamplerSampleRecord record(sample.time, sample.tickCount, times.data(), count, sample.ids,
                                                sample.depth);
            telemetry_->sendValue(".sampler.sample", &record, false);
        }
        nextTime += count;
    }
    batch_->sampleCount = 0;
    batch_->tickTimeCount = 0;
    sendMethodNames();
    sendIntervals();
}

void TelemetrySampler::stop()
{
    if (ticker_) {
        vm::TimerThread::stop(ticker_);
        ticker_ = nullptr;
    }
    if (started_ && core_->telemetrySampler == this)
        core_->setTelemetrySampler(nullptr);
    started_ = false;
    batch_.reset();
    {
        std::lock_guard<std::mutex> guard(tickLock_);
        ticks_.reset();
    }
    telemetry_ = nullptr;
}

uint64_t TelemetrySampler::memorySize() const
{
    uint64_t size = sizeof *this + kMaxDepth + methodNames_.capacity() + 16 * methodIds_.bucket_count();
    if (batch_)
        size += sizeof(Batch) + sizeof(Ticks);
    return size;
}

// --- MemoryTelemetrySampler ---

size_t MemoryTelemetrySampler::StackHash::operator()(const std::vector<uint32_t>& stack) const
{
    const uint32_t n = uint32_t(stack.size());
    uint32_t sum = 0;
    for (uint32_t id : stack)
        sum += id;
    return size_t((n << 29) | (((sum << 6) ^ n) >> 3));
}

namespace {

constexpr uintptr_t kSent = 2;
constexpr uintptr_t kSentScriptObject = 4;

bool isSent(uintptr_t entry) { return entry == kSent || entry == kSentScriptObject; }

// A typed record of a script object names its vtable; Strings and Namespaces a tag word.
bool isScriptObjectType(const void* type)
{
    const uintptr_t word = reinterpret_cast<uintptr_t>(type);
    return word != gc::AllocationProfiler::kStringType && word != gc::AllocationProfiler::kNamespaceType;
}

uintptr_t pendingEntry(size_t index) { return uintptr_t(index) << 1 | 1; }

bool isPending(uintptr_t entry) { return entry & 1; }

size_t pendingIndex(uintptr_t entry) { return size_t(entry >> 1); }

} // namespace

MemoryTelemetrySampler::MemoryTelemetrySampler(vm::VMCore* core)
    : TelemetrySampler(core), collectorEvents_(this, core->collector())
{
}

uint64_t MemoryTelemetrySampler::memorySize() const
{
    uint64_t size = TelemetrySampler::memorySize() + 16;
    size += records_.capacity() * sizeof(Record) + 256;
    size += 16 * traced_.capacity() + 16 * aliases_.capacity() + 16 * stackIds_.bucket_count();
    size += 4 * unsentStacks_.capacity();
    for (const auto& [stack, id] : stackIds_)
        size += 4 * stack.capacity();
    return size;
}

MemoryTelemetrySampler::~MemoryTelemetrySampler()
{
    stop();
}

void MemoryTelemetrySampler::switchReports(bool on)
{
    if (reporting_ == on)
        return;
    reporting_ = on;
    reportAllocationsTo(core_->collector(), on ? this : nullptr, this);
}

void MemoryTelemetrySampler::startAllocationTraces(Telemetry* telemetry)
{
    if (!telemetry_)
        telemetry_ = telemetry;
    if (allocTracesActive_)
        return;
    allocTracesActive_ = true;
    records_.reserve(kRecordBlock);
    switchReports(true);
}

void MemoryTelemetrySampler::startAllAllocationTraces(Telemetry* telemetry, uint32_t threshold)
{
    if (!telemetry_)
        telemetry_ = telemetry;
    allAllocTracesActive_ = true;
    threshold_ = threshold;
    switchReports(true);
}

uint32_t MemoryTelemetrySampler::captureStackId()
{
    vm::MethodInfo* methods[kMaxDepth + 1];
    const int32_t found = core_->collectRunningMethods(methods, int32_t(kMaxDepth + 1));
    if (lastStackId_ != 0 && size_t(found) == lastMethods_.size() &&
        std::equal(lastMethods_.begin(), lastMethods_.end(), methods))
        return lastStackId_;
    lastMethods_.assign(methods, methods + std::min(found, int32_t(kMaxDepth + 1)));
    lastStackId_ = 0;
    std::vector<uint32_t> stack(kMaxDepth);
    const uint32_t depth = captureStack(stack.data());
    if (depth == 0)
        return 0;
    stack.resize(depth);
    auto [entry, added] = stackIds_.emplace(std::move(stack), nextStackId_);
    if (added) {
        ++nextStackId_;
        unsentStacks_.push_back(depth);
        unsentStacks_.insert(unsentStacks_.end(), entry->first.begin(), entry->first.end());
    }
    // Past kMaxDepth + 1 frames the list seen is not the whole stack.
    if (found <= int32_t(kMaxDepth + 1))
        lastStackId_ = entry->second;
    return entry->second;
}

void MemoryTelemetrySampler::addRecord(Kind kind, const void* object, uint64_t size, const void* type)
{
    if (!recordingAllowed())
        return;
    recording_ = true;
    if (records_.size() >= kRecordBlock)
        flushAllocationRecords();
    const uint64_t time = telemetry_ ? telemetry_->now() : 0;
    const uint32_t stackId = captureStackId();
    // An update counts for an object traced already.
    if (kind != kUpdate)
        traced_.put(object, pendingEntry(records_.size()));
    records_.push_back(Record {kind, object, size, stackId, time, type});
    recording_ = false;
}

// The size asked for, where the collector knows it: a block may be larger.
void MemoryTelemetrySampler::recordAllocation(const void* address, uint64_t size)
{
    const uint64_t requested = core_->collector()->allocationRequest();
    if (requested != 0 && requested < size)
        size = requested;
    lastAllocation_ = address;
    lastAllocationSize_ = size;
    if (allAllocTracesActive_ && size >= threshold_)
        addRecord(kInternal, address, size, nullptr);
}

// Counted objects report themselves from their base; only script objects go on to tell their type,
// and only they are traced.
void MemoryTelemetrySampler::reportNewObject(const void*) {}

void MemoryTelemetrySampler::reportObjectType(const void* object, const void* type)
{
    if (!recordingAllowed() || !type)
        return;
    addRecord(kTypedObject, object, object == lastAllocation_ ? lastAllocationSize_ : 0, type);
}

void MemoryTelemetrySampler::reportAlias(const void* owner, const void* address)
{
    if (isSent(traced_.get(owner)))
        aliases_.put(address, reinterpret_cast<uintptr_t>(owner));
}

void MemoryTelemetrySampler::reportUpdate(const void* address)
{
    const uintptr_t alias = aliases_.get(address);
    const void* owner = alias ? reinterpret_cast<const void*>(alias) : address;
    if (traced_.get(owner) != kSentScriptObject) {
        if (alias)
            aliases_.remove(address);
        return;
    }
    // Its own size report: what grew is a part the collector's block does not hold.
    auto* object = const_cast<vm::VMObject*>(static_cast<const vm::VMObject*>(owner));
    addRecord(kUpdate, owner, object->bytesUsed(), nullptr);
    flushAllocationRecords();
}

std::string MemoryTelemetrySampler::typeText(const Record& record)
{
    if (record.kind == kInternal)
        return "[Internal Object]";
    switch (reinterpret_cast<uintptr_t>(record.type)) {
    case kStringType:
        return "[class String]";
    case kNamespaceType:
        return "[class Namespace]";
    default:
        break;
    }
    const auto* vtable = static_cast<const vm::VTable*>(record.type);
    return "[object " + utf8Of(vtable && vtable->traits() ? vtable->traits()->name() : nullptr) + "]";
}

void MemoryTelemetrySampler::recordDeallocation(const void* address, uint64_t size)
{
    if (address == lastAllocation_)
        lastAllocation_ = nullptr;
    const uintptr_t entry = traced_.remove(address);
    if (!entry) {
        if (aliases_.count() != 0)
            aliases_.remove(address);
        return;
    }
    if (isPending(entry)) {
        // The flush must neither measure nor touch the dead object.
        Record& record = records_[pendingIndex(entry)];
        if (record.size == 0)
            record.size = size;
    }
    if (connected()) {
        TelemetryDeallocationRecord record(telemetry_->now(), addressId(address));
        telemetry_->sendValue(".memory.deleteObject", &record, false);
    }
}

void MemoryTelemetrySampler::flushAllocationRecords()
{
    // A collection that a send sets off must not flush the block being sent.
    if (flushingRecords_)
        return;
    flushingRecords_ = true;
    const bool wasRecording = recording_;
    recording_ = true;
    // A block holds few types: each text is made once per flush.
    std::unordered_map<const void*, std::string> texts;
    for (const Record& record : records_) {
        if (!connected())
            continue;
        if (record.kind == kUpdate) {
            TelemetryReallocationRecord out(record.time, addressId(record.object), uint32_t(record.size), record.stackId);
            telemetry_->sendValue(".memory.updateObject", &out, false);
            continue;
        }
        auto text = texts.find(record.type);
        if (text == texts.end())
            text = texts.emplace(record.type, typeText(record)).first;
        TelemetryObjectAllocationRecord out(record.time, addressId(record.object), uint32_t(record.size), record.stackId,
                                            text->second.c_str());
        telemetry_->sendValue(".memory.newObject", &out, false);
    }
    // What is still pending lives: its deallocation is reported from now on, and a script object
    // tells the parts that stand for it.
    for (size_t index = 0; index < records_.size(); ++index) {
        const Record& record = records_[index];
        if (record.kind == kUpdate || traced_.get(record.object) != pendingEntry(index))
            continue;
        if (record.kind != kTypedObject || !isScriptObjectType(record.type)) {
            traced_.put(record.object, kSent);
            continue;
        }
        traced_.put(record.object, kSentScriptObject);
        static_cast<const vm::VMObject*>(record.object)->reportParts(this);
    }
    records_.clear();
    // The names and stacks the records name follow them, unless a sample flush is under way.
    if (!flushingSamples_) {
        sendMethodNames();
        if (!unsentStacks_.empty()) {
            if (connected())
                telemetry_->sendValue(".memory.stackIdMap", unsentStacks_.data(), uint32_t(unsentStacks_.size()));
            unsentStacks_.clear();
        }
    }
    recording_ = wasRecording;
    flushingRecords_ = false;
}

void MemoryTelemetrySampler::takeSample()
{
    takingSample_ = true;
    TelemetrySampler::takeSample();
    takingSample_ = false;
}

void MemoryTelemetrySampler::flush()
{
    if (flushingSamples_)
        return;
    flushingSamples_ = true;
    TelemetrySampler::flush();
    flushingSamples_ = false;
}

void MemoryTelemetrySampler::stop()
{
    TelemetrySampler::stop();
    allocTracesActive_ = false;
    allAllocTracesActive_ = false;
    switchReports(false);
    records_.clear();
    traced_.clear();
    aliases_.clear();
    stackIds_.clear();
    unsentStacks_.clear();
    lastMethods_.clear();
    lastStackId_ = 0;
}

} // namespace diag
