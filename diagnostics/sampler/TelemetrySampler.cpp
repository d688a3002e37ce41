#include "diagnostics/sampler/TelemetrySampler.h"

#include "diagnostics/sampler/Sampler.h"
#include "diagnostics/telemetry/Telemetry.h"
#include "diagnostics/telemetry/TelemetryRecords.h"

#include "gc/GC.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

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

TelemetrySampler::TelemetrySampler(vm::VMCore* core) : core_(core) {}

TelemetrySampler::~TelemetrySampler() = default;

bool TelemetrySampler::connected() const
{
    return telemetry_ && telemetry_->isConnected();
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

void TelemetrySampler::flush()
{
    sendMethodNames();
}

void TelemetrySampler::stop()
{
    telemetry_ = nullptr;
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

MemoryTelemetrySampler::MemoryTelemetrySampler(vm::VMCore* core) : TelemetrySampler(core) {}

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
    return entry->second;
}

void MemoryTelemetrySampler::addRecord(Kind kind, const void* object, uint64_t size, const char* type)
{
    if (!recordingAllowed())
        return;
    recording_ = true;
    if (records_.size() >= kRecordBlock)
        flushAllocationRecords();
    const uint64_t time = telemetry_ ? telemetry_->now() : 0;
    const uint32_t stackId = captureStackId();
    pending_[object] = records_.size();
    records_.push_back(Record {kind, object, size, stackId, time, type ? type : ""});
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
        addRecord(kInternal, address, size, "[Internal Object]");
}

// Counted objects report themselves from their base; only script objects go on to tell their type,
// and only they are traced.
void MemoryTelemetrySampler::reportNewObject(const void*) {}

void MemoryTelemetrySampler::reportObjectType(const void* object, const void* type)
{
    if (!recordingAllowed() || !type)
        return;
    const auto* vtable = static_cast<const vm::VTable*>(type);
    const std::string text = "[object " + utf8Of(vtable->traits() ? vtable->traits()->name() : nullptr) + "]";
    addRecord(kTypedObject, object, object == lastAllocation_ ? lastAllocationSize_ : 0, text.c_str());
}

void MemoryTelemetrySampler::recordDeallocation(const void* address, uint64_t size)
{
    if (address == lastAllocation_)
        lastAllocation_ = nullptr;
    auto pending = pending_.find(address);
    const bool wasPending = pending != pending_.end();
    if (wasPending) {
        // The flush must neither measure nor touch the dead object.
        Record& record = records_[pending->second];
        if (record.size == 0)
            record.size = size;
        pending_.erase(pending);
    }
    auto sent = sent_.find(address);
    const bool wasSent = sent != sent_.end();
    if (wasSent)
        sent_.erase(sent);
    if ((wasPending || wasSent) && connected()) {
        TelemetryDeallocationRecord record(telemetry_->now(), addressId(address));
        telemetry_->sendValue(".memory.deleteObject", &record, false);
    }
}

void MemoryTelemetrySampler::flushAllocationRecords()
{
    const bool wasRecording = recording_;
    recording_ = true;
    for (const Record& record : records_) {
        if (connected()) {
            TelemetryObjectAllocationRecord out(record.time, addressId(record.object), uint32_t(record.size), record.stackId,
                                                record.type.c_str());
            telemetry_->sendValue(".memory.newObject", &out, false);
        }
    }
    // What is still pending lives: its deallocation is reported from now on.
    for (const auto& [object, index] : pending_)
        sent_[object] = true;
    pending_.clear();
    records_.clear();
    sendMethodNames();
    if (!unsentStacks_.empty()) {
        if (connected())
            telemetry_->sendValue(".memory.stackIdMap", unsentStacks_.data(), uint32_t(unsentStacks_.size()));
        unsentStacks_.clear();
    }
    recording_ = wasRecording;
}

void MemoryTelemetrySampler::flush()
{
    flushAllocationRecords();
    TelemetrySampler::flush();
}

void MemoryTelemetrySampler::stop()
{
    TelemetrySampler::stop();
    allocTracesActive_ = false;
    allAllocTracesActive_ = false;
    switchReports(false);
    records_.clear();
    pending_.clear();
    sent_.clear();
    stackIds_.clear();
    unsentStacks_.clear();
}

} // namespace diag
