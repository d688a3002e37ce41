#include "diagnostics/sampler/Sampler.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "platform/host/core/Clock.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/ScriptStackNode.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/MethodEnv.h"

#include <cstdlib>
#include <cstring>

namespace diag {

namespace {

constexpr uint32_t kTickMicros = 1000;
constexpr size_t kHeaderBytes = 16;
// id, address, type word and size after the stack of an allocation sample.
constexpr size_t kAllocationFieldBytes = 32;
constexpr size_t kAddressOffset = 8;
// Room for the largest kind's fields beside the stack: header, allocation fields and padding.
constexpr size_t kSampleOverhead = 80;

// The page heap's allocation reports are process-wide; they stay on while any sampler needs them.
std::atomic<int32_t> reportingSamplers {0};

template <typename T>
void put(uint8_t* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

template <typename T>
T get(const uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

uint8_t* alignUp(uint8_t* at)
{
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(at) + 7) & ~uintptr_t(7));
}

// A sampled object's table entry: the address word of its sample (8-aligned) or its id tagged 1.
uintptr_t entryOfId(uint64_t id) { return uintptr_t(id << 1 | 1); }

uintptr_t entryOfSlot(uint8_t* slot) { return reinterpret_cast<uintptr_t>(slot); }

uint8_t* slotOfEntry(uintptr_t entry) { return entry & 1 ? nullptr : reinterpret_cast<uint8_t*>(entry); }

uint64_t idOfEntry(uintptr_t entry)
{
    const uint8_t* slot = slotOfEntry(entry);
    return slot ? get<uint64_t>(slot - kAddressOffset) : uint64_t(entry >> 1);
}

} // namespace

void reportAllocationsTo(gc::GC* collector, gc::AllocationProfiler* profiler, const gc::AllocationProfiler* owner)
{
    if (profiler) {
        collector->setAllocationProfiler(profiler);
        if (reportingSamplers.fetch_add(1) == 0)
            collector->heap()->setProfilerHooksOn(true);
        return;
    }
    if (collector->allocationProfiler() == owner)
        collector->setAllocationProfiler(nullptr);
    if (reportingSamplers.fetch_sub(1) == 1)
        collector->heap()->setProfilerHooksOn(false);
}

Sampler::Sampler(vm::VMCore* core, uint32_t bufferBytes)
    : core_(core),
      initialBufferBytes_(bufferBytes < kSmallestBufferBytes ? kSmallestBufferBytes : bufferBytes),
      labelRoot_(core->collector(), nullptr, 0)
{
    labels_.reserve(128);
    rootLabels();
    // The collector labels its phases while it works, when it cannot make a new string.
    for (const char* label : {"[mark]", "[sweep]", "[reap]"})
        registerLabel(label);
}

Sampler::~Sampler()
{
    samplingAllowed_ = true;
    stopSampling();
    while (!pseudoFrames_.empty())
        leavePseudoFrame();
}

uint64_t Sampler::nowMicros() const
{
    return tickScale_.microseconds(platform::host::Clock::currentTicks());
}

void Sampler::rootLabels()
{
    labelRoot_.setRange(labels_.data(), labels_.capacity() * sizeof(vm::String*));
}

void Sampler::registerLabel(const char* label)
{
    if (!samplingAllowed_)
        return;
    vm::String* interned = core_->internStringLatin1(label);
    for (vm::String* known : labels_) {
        if (known == interned)
            return;
    }
    const size_t capacity = labels_.capacity();
    labels_.push_back(interned);
    if (labels_.capacity() != capacity)
        rootLabels();
}

vm::String* Sampler::internFrameLabel(const char* label)
{
    if (sampleDue_.load(std::memory_order_relaxed))
        takeDueSamples();
    const bool allowed = samplingAllowed_;
    samplingAllowed_ = true;
    registerLabel(label);
    samplingAllowed_ = allowed;
    return core_->internStringLatin1(label);
}

void Sampler::enterPseudoFrame(const char* label)
{
    pseudoFrames_.push_back(std::make_unique<vm::ScriptStackNode>(core_, internFrameLabel(label)));
}

void Sampler::leavePseudoFrame()
{
    if (!pseudoFrames_.empty())
        pseudoFrames_.pop_back();
}

void Sampler::markSampleDue()
{
    sampleDue_.store(1, std::memory_order_relaxed);
    // The interpreter's back edges poll the core's request; a telemetry sampler owns it when attached.
    if (!core_->hasTelemetrySampler)
        core_->sampleRequested.store(1);
}

uint32_t Sampler::stackDepth() const
{
    uint32_t depth = 0;
    for (const vm::ScriptStackNode* node = core_->scriptStackHead; node; node = node->next)
        ++depth;
    return depth;
}

bool Sampler::ensureSpace()
{
    if (!bufferStart_)
        return false;
    const size_t needed = 32 * size_t(stackDepth()) + kSampleOverhead;
    if (size_t(bufferStart_ + bufferSize_ - writePosition_) < needed) {
        // A full buffer ends sampling but keeps what it holds readable until the next clear or stop.
        sampling_ = false;
        if (ticker_) {
            vm::TimerThread::stop(ticker_);
            ticker_ = nullptr;
        }
        return false;
    }
    return true;
}

uint8_t* Sampler::writeSample(uint64_t time, uint32_t kind)
{
    uint8_t* start = writePosition_;
    put(start, time);
    put(start + 8, kind);
    uint8_t* at = start + kHeaderBytes;
    if (kind == kDeallocation) {
        put(start + 12, uint32_t(0));
    } else {
        uint32_t depth = 0;
        for (const vm::ScriptStackNode* node = core_->scriptStackHead; node; node = node->next, ++depth) {
            Frame frame {node->method, node->line, 0, node->label, node->fileName};
            std::memcpy(at, &frame, sizeof frame);
            at += sizeof frame;
        }
        put(start + 12, depth);
    }
    writePosition_ = at;
    return start;
}

void Sampler::takeDueSamples()
{
    if (!sampling_)
        return;
    const uint64_t now = nowMicros();
    if (sampleDue_.load(std::memory_order_relaxed) && core_->scriptStackHead) {
        // One sample per whole millisecond since the last mark, the last one now: a safe point that
        // came late catches up.
        uint64_t count = lastSampleTime_ != 0 && now > lastSampleTime_ ? (now - lastSampleTime_) / 1000 : 1;
        if (count == 0)
            count = 1;
        for (uint64_t k = count; k-- > 0;) {
            if (!ensureSpace())
                break;
            writeSample(now - k * 1000, kStackSample);
            writePosition_ = alignUp(writePosition_);
            ++sampleCount_;
        }
    }
    sampleDue_.store(0, std::memory_order_relaxed);
    if (!core_->hasTelemetrySampler)
        core_->sampleRequested.store(0);
    if (now >= lastSampleTime_)
        lastSampleTime_ = now - (now - lastSampleTime_) % 1000;
}

uint8_t* Sampler::writeAllocation(const void* address, uint64_t size, uint32_t kind, uint64_t type)
{
    if (!ensureSpace())
        return nullptr;
    const uint64_t id = nextAllocationId_++;
    uint8_t* start = writeSample(nowMicros(), kind);
    uint8_t* fields = writePosition_;
    put(fields, id);
    put(fields + kAddressOffset, reinterpret_cast<uintptr_t>(address));
    put(fields + 16, type);
    put(fields + 24, size);
    writePosition_ = alignUp(fields + kAllocationFieldBytes);
    lastAllocationSample_ = start;
    ++sampleCount_;
    return fields;
}

void Sampler::recordAllocation(const void* address, uint64_t size)
{
    if (!samplingAllowed_ || !sampling_ || !samplingAllocations_ || !address)
        return;
    if (uint8_t* fields = writeAllocation(address, size, kAllocation, kUntyped))
        sampledObjects_.put(address, entryOfId(get<uint64_t>(fields)));
}

uint8_t* Sampler::allocationFields(uint8_t* sample)
{
    return sample + kHeaderBytes + 32 * size_t(get<uint32_t>(sample + 12));
}

void Sampler::recordAllocationInfo(const void* object, uint64_t type)
{
    if (!samplingAllowed_ || !sampling_ || !object)
        return;
    // The object's allocation is the last one sampled, unless allocations are not sampled: then it
    // is sampled now, typed at once, as sampling it and writing it again at once would leave it.
    const bool ownSample = lastAllocationSample_ &&
                           get<uintptr_t>(allocationFields(lastAllocationSample_) + kAddressOffset) == reinterpret_cast<uintptr_t>(object);
    uint8_t* fields = nullptr;
    if (!ownSample) {
        fields = writeAllocation(object, 0, kTypedAllocation, type);
        if (!fields)
            return;
    } else {
        fields = allocationFields(lastAllocationSample_);
        const uint64_t id = get<uint64_t>(fields);
        const uint64_t size = get<uint64_t>(fields + 24);
        uint8_t* const end = writePosition_;
        put(lastAllocationSample_ + 8, uint32_t(kTypedAllocation));
        if (alignUp(fields + kAllocationFieldBytes) == end) {
            // Still the last sample: written again with the stack of now, the object's constructor's.
            writePosition_ = lastAllocationSample_;
            if (ensureSpace()) {
                writeSample(nowMicros(), kTypedAllocation);
                fields = writePosition_;
                writePosition_ = alignUp(fields + kAllocationFieldBytes);
            } else {
                writePosition_ = end;
            }
        }
        put(fields, id);
        put(fields + kAddressOffset, reinterpret_cast<uintptr_t>(object));
        put(fields + 16, type);
        put(fields + 24, size);
    }
    sampledObjects_.put(object, entryOfSlot(fields + kAddressOffset));
}

uint64_t Sampler::typeWord(const void* type) const
{
    const uintptr_t word = reinterpret_cast<uintptr_t>(type);
    if (word != gc::AllocationProfiler::kStringType && word != gc::AllocationProfiler::kNamespaceType)
        return word;
    // A String or Namespace is of the running code's classes: its toplevel goes beside the tag.
    for (vm::MethodFrame* frame = core_->methodFrameChain; frame; frame = frame->previous) {
        if (vm::MethodEnv* env = frame->env())
            return reinterpret_cast<uintptr_t>(env->toplevel()) | word;
    }
    return word;
}

void Sampler::reportObjectType(const void* object, const void* type)
{
    if (!bufferStart_)
        return;
    // Nearly always the object whose typed sample was written last.
    uint8_t* slot = nullptr;
    if (lastAllocationSample_ && get<uint32_t>(lastAllocationSample_ + 8) == kTypedAllocation &&
        get<uintptr_t>(allocationFields(lastAllocationSample_) + kAddressOffset) == reinterpret_cast<uintptr_t>(object))
        slot = allocationFields(lastAllocationSample_) + kAddressOffset;
    else if (const uintptr_t entry = sampledObjects_.get(object))
        slot = slotOfEntry(entry);
    if (slot)
        put(slot + (16 - kAddressOffset), typeWord(type));
}

void Sampler::recordDeallocation(const void* address, uint64_t size)
{
    const uintptr_t entry = sampledObjects_.remove(address);
    if (!entry)
        return;
    if (sampling_ && ensureSpace()) {
        const uint64_t id = idOfEntry(entry);
        writeSample(nowMicros(), kDeallocation);
        put(writePosition_, id);
        put(writePosition_ + 8, size);
        writePosition_ = alignUp(writePosition_ + 16);
        ++sampleCount_;
    }
    if (uint8_t* slot = slotOfEntry(entry); slot && bufferStart_)
        put(slot, uintptr_t(0));
}

void Sampler::readSample(const uint8_t*& cursor, Sample& sample)
{
    sample = Sample();
    sample.time = get<uint64_t>(cursor);
    sample.kind = get<uint32_t>(cursor + 8);
    const uint8_t* at = cursor + kHeaderBytes;
    if (sample.kind != kDeallocation) {
        sample.depth = get<uint32_t>(cursor + 12);
        sample.stack = sample.depth ? reinterpret_cast<const Frame*>(at) : nullptr;
        at += 32 * size_t(sample.depth);
    }
    switch (sample.kind) {
    case kAllocation:
    case kTypedAllocation: {
        sample.id = get<uint64_t>(at);
        const auto address = get<uintptr_t>(at + kAddressOffset);
        sample.type = get<uint64_t>(at + 16);
        sample.size = get<uint64_t>(at + 24);
        if (sample.kind == kTypedAllocation && address != 0 && sample.type != kUntyped)
            sample.object = reinterpret_cast<const void*>(address);
        at += kAllocationFieldBytes;
        break;
    }
    case kDeallocation:
        sample.id = get<uint64_t>(at);
        sample.size = get<uint64_t>(at + 8);
        at += 16;
        break;
    default:
        break;
    }
    cursor = alignUp(const_cast<uint8_t*>(at));
}

void Sampler::startSampling()
{
    if (!samplingAllowed_ || sampling_)
        return;
    if (!writePosition_) {
        for (uint32_t size = initialBufferBytes_; size >= kSmallestBufferBytes; size /= 2) {
            bufferStart_ = static_cast<uint8_t*>(std::malloc(size));
            if (bufferStart_) {
                bufferSize_ = size;
                break;
            }
        }
        if (!bufferStart_) {
            samplingAllowed_ = false;
            return;
        }
        writePosition_ = bufferStart_;
        reportAllocationsTo(core_->collector(), this, this);
    }
    sampling_ = true;
    tickScale_ = platform::host::TickScale(platform::host::Clock::current().ticksPerSecond());
    lastSampleTime_ = nowMicros();
    core_->collector()->setSampler(this);
    if (!ticker_)
        ticker_ = vm::TimerThread::start(kTickMicros, this);
}

void Sampler::pauseSampling()
{
    if (samplingAllowed_ && sampling_)
        sampling_ = false;
}

void Sampler::clearSamples()
{
    writePosition_ = bufferStart_;
    lastAllocationSample_ = nullptr;
    // The samples go; the objects' ids stay for their deaths.
    sampledObjects_.rewriteValues([](const void*, uintptr_t entry) { return entryOfId(idOfEntry(entry)); });
    sampleCount_ = 0;
    lastSampleTime_ = 0;
    ++generation_;
}

void Sampler::stopSampling()
{
    if (!samplingAllowed_)
        return;
    if (ticker_) {
        vm::TimerThread::stop(ticker_);
        ticker_ = nullptr;
    }
    if (bufferStart_) {
        gc::GC* collector = core_->collector();
        reportAllocationsTo(collector, nullptr, this);
        if (collector->sampler() == this)
            collector->setSampler(nullptr);
        std::free(bufferStart_);
    }
    bufferStart_ = nullptr;
    writePosition_ = nullptr;
    lastAllocationSample_ = nullptr;
    bufferSize_ = 0;
    sampledObjects_.clear();
    sampling_ = false;
    sampleCount_ = 0;
    lastSampleTime_ = 0;
    ++generation_;
}

} // namespace diag
