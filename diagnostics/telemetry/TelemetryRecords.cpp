#include "diagnostics/telemetry/TelemetryRecords.h"

#include "diagnostics/telemetry/TelemetryDecodedValues.h"
#include "diagnostics/telemetry/TelemetryInput.h"
#include "diagnostics/telemetry/TelemetryOutput.h"

#include <bit>
#include <type_traits>
#include <vector>

namespace diag {

namespace {

constexpr const char* kValueMembers[] = {"name", "value"};
constexpr const char* kSpanMembers[] = {"name", "span", "delta"};
constexpr const char* kTimeMembers[] = {"name", "delta"};
constexpr const char* kSpanValueMembers[] = {"name", "span", "delta", "value"};
constexpr const char* kRequestMembers[] = {"method", "params", "id"};
constexpr const char* kResponseMembers[] = {"result", "error", "id"};
constexpr const char* kErrorMembers[] = {"code", "message", "data"};
constexpr const char* kRectMembers[] = {"xmin", "xmax", "ymin", "ymax"};
constexpr const char* kRegionMembers[] = {"xmin", "xmax", "ymin", "ymax", "name", "symbolname", "modified"};
constexpr const char* kBitmapDataRegionMembers[] = {"xmin", "xmax", "ymin", "ymax", "id"};
constexpr const char* kReallocationMembers[] = {"time", "id", "size", "stackid", "type"};
constexpr const char* kSamplerSampleMembers[] = {"time", "numticks", "ticktimes", "callstack"};

class RequestTraits final : public TelemetryStaticTraits
{
public:
    using TelemetryStaticTraits::TelemetryStaticTraits;
    TelemetrySerializable* createInstance(TelemetryCodecContext*) const override { return new TelemetryRequest; }
};

const TelemetryStaticTraits kValueTraits(".value", kValueMembers, 2);
const TelemetryStaticTraits kSpanTraits(".span", kSpanMembers, 3);
const TelemetryStaticTraits kTimeTraits(".time", kTimeMembers, 2);
const TelemetryStaticTraits kSpanValueTraits(".spanValue", kSpanValueMembers, 4);
const RequestTraits kRequestTraits(".request", kRequestMembers, 3);
const TelemetryStaticTraits kResponseTraits(".response", kResponseMembers, 3);
const TelemetryStaticTraits kErrorTraits(".error", kErrorMembers, 3);

void writeRect(TelemetryOutput& output, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    output.writeInt32(xmin);
    output.writeInt32(xmax);
    output.writeInt32(ymin);
    output.writeInt32(ymax);
}

// A fresh vector holding a copy of the elements; null elements write null. The caller releases
// the vector once the record is written: the record's reference table holds its address until
// then, and a vector freed early could lend that address to the next one, which would go out as a
// reference to the first.
template <typename Element>
TelemetryVector* writeVectorCopy(TelemetryOutput& output, TelemetryVector::ElementType type, const Element* elements, uint32_t count)
{
    if (!elements) {
        output.writeNull();
        return nullptr;
    }
    auto* vector = new TelemetryVector(type, false);
    vector->numbers().reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if constexpr (std::is_same_v<Element, double>)
            vector->numbers().push_back(std::bit_cast<uint64_t>(elements[i]));
        else
            vector->numbers().push_back(elements[i]);
    }
    output.writeVector(vector);
    return vector;
}

} // namespace

const TelemetryTraits& TelemetryRecordTraits::value() { return kValueTraits; }
const TelemetryTraits& TelemetryRecordTraits::span() { return kSpanTraits; }
const TelemetryTraits& TelemetryRecordTraits::timeRecord() { return kTimeTraits; }
const TelemetryTraits& TelemetryRecordTraits::spanValue() { return kSpanValueTraits; }
const TelemetryTraits& TelemetryRecordTraits::request() { return kRequestTraits; }
const TelemetryTraits& TelemetryRecordTraits::response() { return kResponseTraits; }
const TelemetryTraits& TelemetryRecordTraits::error() { return kErrorTraits; }

// The value classes other than the protocol's are made on first use (thread-safe statics).
const TelemetryTraits& TelemetryRecordTraits::rect()
{
    static const TelemetryStaticTraits traits(".rect", kRectMembers, 4);
    return traits;
}

const TelemetryTraits& TelemetryRecordTraits::region()
{
    static const TelemetryStaticTraits traits(".region", kRegionMembers, 7);
    return traits;
}

const TelemetryTraits& TelemetryRecordTraits::bitmapDataRegion()
{
    static const TelemetryStaticTraits traits(".bitmapDataRegion", kBitmapDataRegionMembers, 5);
    return traits;
}

// ".memory.objectAllocation" extends ".memory.reallocation" by its last member.
const TelemetryTraits& TelemetryRecordTraits::memoryReallocation()
{
    static const TelemetryStaticTraits traits(".memory.reallocation", kReallocationMembers, 4);
    return traits;
}

const TelemetryTraits& TelemetryRecordTraits::memoryObjectAllocation()
{
    static const TelemetryStaticTraits traits(".memory.objectAllocation", kReallocationMembers, 5);
    return traits;
}

const TelemetryTraits& TelemetryRecordTraits::memoryDeallocation()
{
    static const TelemetryStaticTraits traits(".memory.deallocation", kReallocationMembers, 2);
    return traits;
}

const TelemetryTraits& TelemetryRecordTraits::samplerSample()
{
    static const TelemetryStaticTraits traits("Sampler_sample", kSamplerSampleMembers, 4);
    return traits;
}

void TelemetryRecordValue::write(TelemetryOutput& output) const
{
    switch (form) {
    case kNone:
        output.writeNull();
        return;
    case kBool:
        output.writeBool(boolean);
        return;
    case kInt32:
        output.writeInt32(int32);
        return;
    case kUint32:
        output.writeUint32(uint32);
        return;
    case kDouble:
        output.writeDouble(number);
        return;
    case kUint64:
        output.writeUint64(uint64);
        return;
    case kInt64:
        output.writeInt64(int64);
        return;
    case kString:
        output.writeString(text);
        return;
    case kBytes: {
        // The caller's bytes, not copied: a transient byte array.
        TelemetryByteArray* bytes = new TelemetryByteArray(static_cast<const uint8_t*>(data), count, false);
        output.writeByteArray(bytes);
        bytes->release();
        return;
    }
    case kUintVector: {
        TelemetryVector* vector = new TelemetryVector(TelemetryVector::kUint, true);
        const auto* elements = static_cast<const uint32_t*>(data);
        vector->numbers().assign(elements, elements + count);
        output.writeVector(vector);
        vector->release();
        return;
    }
    case kRecord:
        output.writeObject(record);
        return;
    case kValue:
        output.writeValue(*value);
        return;
    }
}

namespace {

template <typename Field>
TelemetryRecordValue valueOf(TelemetryRecordValue::Form form, Field TelemetryRecordValue::*field, Field value)
{
    TelemetryRecordValue made;
    made.form = form;
    made.*field = value;
    return made;
}

} // namespace

TelemetryRecordValue TelemetryRecordValue::ofBool(bool value) { return valueOf(kBool, &TelemetryRecordValue::boolean, value); }
TelemetryRecordValue TelemetryRecordValue::ofInt32(int32_t value) { return valueOf(kInt32, &TelemetryRecordValue::int32, value); }
TelemetryRecordValue TelemetryRecordValue::ofUint32(uint32_t value) { return valueOf(kUint32, &TelemetryRecordValue::uint32, value); }
TelemetryRecordValue TelemetryRecordValue::ofDouble(double value) { return valueOf(kDouble, &TelemetryRecordValue::number, value); }
TelemetryRecordValue TelemetryRecordValue::ofUint64(uint64_t value) { return valueOf(kUint64, &TelemetryRecordValue::uint64, value); }

TelemetryRecordValue TelemetryRecordValue::ofIdentity(const void* object)
{
    return ofUint64(uint64_t(reinterpret_cast<uintptr_t>(object)));
}

TelemetryRecordValue TelemetryRecordValue::ofBytes(const void* bytes, uint32_t length)
{
    TelemetryRecordValue made;
    made.form = kBytes;
    made.data = bytes;
    made.count = length;
    return made;
}

void TelemetryRecordName::write(TelemetryOutput& output) const
{
    if (constant)
        output.writeConstantString(text);
    else
        output.writeString(text);
}

void TelemetryNamedRecord::writeSealedMembers(TelemetryOutput& output)
{
    name_.write(output);
    writeMembersAfterName(output);
}

void TelemetryNamedRecord::writeRecord(TelemetryOutput& output)
{
    if (!name_.constant) {
        output.writeObject(this);
        return;
    }
    const TelemetryTraits* recordTraits = traits();
    if (output.beginCachedObject(recordTraits, name_.text)) {
        writeMembersAfterName(output);
        output.endCachedObject();
        return;
    }
    output.writeObject(this);
    output.cacheObjectHead(recordTraits, name_.text);
}

void TelemetryValueRecord::writeMembersAfterName(TelemetryOutput& output) { value_.write(output); }

void TelemetrySpanRecord::writeMembersAfterName(TelemetryOutput& output)
{
    output.writeUint64(span_);
    output.writeUint64(delta_);
}

void TelemetryTimeRecord::writeMembersAfterName(TelemetryOutput& output) { output.writeUint64(delta_); }

void TelemetrySpanValueRecord::writeMembersAfterName(TelemetryOutput& output)
{
    output.writeUint64(span_);
    output.writeUint64(delta_);
    value_.write(output);
}

void TelemetryErrorRecord::writeSealedMembers(TelemetryOutput& output)
{
    output.writeInt32(code_);
    output.writeString(message_);
    output.writeNull();
}

void TelemetryResponseRecord::writeSealedMembers(TelemetryOutput& output)
{
    result_.write(output);
    output.writeObject(error_);
    output.writeInt32(id_);
}

void TelemetryRectRecord::writeSealedMembers(TelemetryOutput& output) { writeRect(output, xmin_, xmax_, ymin_, ymax_); }

void TelemetryRegionRecord::writeSealedMembers(TelemetryOutput& output)
{
    TelemetryRectRecord::writeSealedMembers(output);
    output.writeString(name_);
    output.writeString(symbolName_);
    output.writeBool(modified_);
}

void TelemetryBitmapDataRegionRecord::writeSealedMembers(TelemetryOutput& output)
{
    TelemetryRectRecord::writeSealedMembers(output);
    output.writeUint32(id_);
}

void TelemetryReallocationRecord::writeSealedMembers(TelemetryOutput& output)
{
    output.writeUint64(time_);
    output.writeDouble(id_);
    output.writeUint32(size_);
    output.writeUint32(stackId_);
}

void TelemetryObjectAllocationRecord::writeSealedMembers(TelemetryOutput& output)
{
    TelemetryReallocationRecord::writeSealedMembers(output);
    output.writeString(type_);
}

void TelemetryDeallocationRecord::writeSealedMembers(TelemetryOutput& output)
{
    output.writeUint64(time_);
    output.writeDouble(id_);
}

void TelemetrySamplerSampleRecord::writeSealedMembers(TelemetryOutput& output)
{
    output.writeUint64(time_);
    output.writeUint32(tickCount_);
    TelemetryVector* ticks = writeVectorCopy(output, TelemetryVector::kDouble, tickTimes_, tickTimeCount_);
    TelemetryVector* stack = writeVectorCopy(output, TelemetryVector::kUint, callStack_, frameCount_);
    if (ticks)
        ticks->release();
    if (stack)
        stack->release();
}

void TelemetryFieldRecord::writeSealedMembers(TelemetryOutput& output)
{
    const uint32_t sealed = traits_.sealedCount();
    for (uint32_t i = 0; i < sealed; ++i) {
        if (i < count_)
            members_[i].write(output);
        else
            output.writeNull();
    }
}

TelemetryRequest::~TelemetryRequest() { releaseChildren(); }

void TelemetryRequest::writeSealedMembers(TelemetryOutput& output)
{
    output.writeString(method_ ? method_->c_str() : nullptr);
    output.writeArray(params_);
    if (hasId_)
        output.writeInt32(id_);
    else
        output.writeNull();
}

bool TelemetryRequest::readSealedMember(TelemetryInput& input, const char* name)
{
    const std::string member(name ? name : "");
    if (member == "method") {
        input.readString(&method_);
        return true;
    }
    if (member == "params") {
        TelemetryArray* params = nullptr;
        if (input.readArray(&params)) {
            if (params_)
                params_->release();
            params_ = params;
        }
        return true;
    }
    if (member == "id") {
        uint8_t marker;
        if (input.peekMarker(&marker) && marker <= TelemetryValue::kNull) {
            input.skipValue();
            id_ = -1;
            hasId_ = false;
        } else if (input.readInt32(&id_)) {
            hasId_ = true;
        }
        return true;
    }
    return false;
}

void TelemetryRequest::visitChildren(const std::function<void(TelemetryObject*)>& visitor) const
{
    if (params_)
        visitor(params_);
}

void TelemetryRequest::releaseChildren()
{
    if (params_) {
        TelemetryArray* params = params_;
        params_ = nullptr;
        params->release();
    }
}

} // namespace diag
