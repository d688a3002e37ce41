#pragma once

#include "diagnostics/telemetry/TelemetryOutput.h"
#include "diagnostics/telemetry/TelemetrySerializable.h"
#include "diagnostics/telemetry/TelemetryValue.h"

#include <cstdint>
#include <optional>
#include <string>

namespace diag {

class TelemetryArray;

// The class descriptions of the records the runtime sends and the request it accepts. All are
// static, never dynamic, never transient: a class's traits go inline once per connection.
struct TelemetryRecordTraits {
    static const TelemetryTraits& value();
    static const TelemetryTraits& span();
    static const TelemetryTraits& timeRecord();
    static const TelemetryTraits& spanValue();
    static const TelemetryTraits& request();
    static const TelemetryTraits& response();
    static const TelemetryTraits& error();
    static const TelemetryTraits& rect();
    static const TelemetryTraits& region();
    static const TelemetryTraits& bitmapDataRegion();
    static const TelemetryTraits& memoryReallocation();
    static const TelemetryTraits& memoryObjectAllocation();
    static const TelemetryTraits& memoryDeallocation();
    static const TelemetryTraits& samplerSample();
};

// The value member of a record, in the form its producer chose. Texts, bytes and elements are
// borrowed: the producer keeps them alive while the record is written.
struct TelemetryRecordValue {
    enum Form : uint8_t { kNone, kBool, kInt32, kUint32, kDouble, kUint64, kInt64, kString, kBytes, kUintVector, kRecord, kValue };

    Form form = kNone;
    union {
        bool boolean;
        int32_t int32;
        uint32_t uint32;
        double number;
        uint64_t uint64;
        int64_t int64;
        const char* text;
        TelemetrySerializable* record;
        const TelemetryValue* value;
    };
    // Bytes or vector elements.
    const void* data = nullptr;
    uint32_t count = 0;

    TelemetryRecordValue() : uint64(0) {}
    void write(TelemetryOutput& output) const;

    static TelemetryRecordValue ofBool(bool value);
    static TelemetryRecordValue ofInt32(int32_t value);
    static TelemetryRecordValue ofUint32(uint32_t value);
    static TelemetryRecordValue ofDouble(double value);
    static TelemetryRecordValue ofUint64(uint64_t value);
    // An object's identity: its address, a number for the tool.
    static TelemetryRecordValue ofIdentity(const void* object);
    // Borrowed bytes, sent as a byte array.
    static TelemetryRecordValue ofBytes(const void* bytes, uint32_t length);
};

// A record's metric name. A constant of the program (a name sent without the dynamic flag) is
// found by its address after its first write.
struct TelemetryRecordName {
    TelemetryRecordName(const char* name, bool programConstant = false) : text(name), constant(programConstant) {}
    void write(TelemetryOutput& output) const;

    const char* text;
    bool constant;
};

// A record built on the stack, written once and destroyed.
class TelemetryRecord : public TelemetrySerializable
{
public:
    bool transient() const override { return true; }
};

// A record whose first member is its metric name. Written as a top-level value through
// writeRecord, a program-constant name's record begins with cached bytes after the first.
class TelemetryNamedRecord : public TelemetryRecord
{
public:
    explicit TelemetryNamedRecord(TelemetryRecordName name) : name_(name) {}
    void writeSealedMembers(TelemetryOutput& output) final;
    void writeRecord(TelemetryOutput& output);

protected:
    virtual void writeMembersAfterName(TelemetryOutput& output) = 0;
    // Records whose other members are integers: nearly always small, so written in one go.
    template <unsigned Count>
    void writeIntegerRecord(TelemetryOutput& output, const TelemetryTraits* recordTraits, const uint64_t (&members)[Count])
    {
        if (!name_.constant || !output.writeCachedIntegerObject(recordTraits, name_.text, members))
            writeRecord(output);
    }

private:
    TelemetryRecordName name_;
};

// ".value" {name, value}.
class TelemetryValueRecord final : public TelemetryNamedRecord
{
public:
    TelemetryValueRecord(TelemetryRecordName name, const TelemetryRecordValue& value) : TelemetryNamedRecord(name), value_(value) {}
    const TelemetryTraits* traits() const override { return &TelemetryRecordTraits::value(); }

private:
    void writeMembersAfterName(TelemetryOutput& output) override;

    const TelemetryRecordValue& value_;
};

// ".span" {name, span, delta}, microseconds.
class TelemetrySpanRecord final : public TelemetryNamedRecord
{
public:
    TelemetrySpanRecord(TelemetryRecordName name, uint64_t span, uint64_t delta) : TelemetryNamedRecord(name), span_(span), delta_(delta) {}
    const TelemetryTraits* traits() const override { return &TelemetryRecordTraits::span(); }
    void writeRecord(TelemetryOutput& output) { writeIntegerRecord(output, traits(), {span_, delta_}); }

private:
    void writeMembersAfterName(TelemetryOutput& output) override;

    uint64_t span_;
    uint64_t delta_;
};

// ".time" {name, delta}.
class TelemetryTimeRecord final : public TelemetryNamedRecord
{
public:
    TelemetryTimeRecord(TelemetryRecordName name, uint64_t delta) : TelemetryNamedRecord(name), delta_(delta) {}
    const TelemetryTraits* traits() const override { return &TelemetryRecordTraits::timeRecord(); }
    void writeRecord(TelemetryOutput& output) { writeIntegerRecord(output, traits(), {delta_}); }

private:
    void writeMembersAfterName(TelemetryOutput& output) override;

    uint64_t delta_;
};

// ".spanValue" {name, span, delta, value}.
class TelemetrySpanValueRecord final : public TelemetryNamedRecord
{
public:
    TelemetrySpanValueRecord(TelemetryRecordName name, uint64_t span, uint64_t delta, const TelemetryRecordValue& value)
        : TelemetryNamedRecord(name), span_(span), delta_(delta), value_(value)
    {
    }
    const TelemetryTraits* traits() const override { return &TelemetryRecordTraits::spanValue(); }

private:
    void writeMembersAfterName(TelemetryOutput& output) override;

    uint64_t span_;
    uint64_t delta_;
    const TelemetryRecordValue& value_;
};

// ".error" {code, message, data}; data is always null.
class TelemetryErrorRecord final : public TelemetryRecord
{
public:
    TelemetryErrorRecord(int32_t code, const char* message) : code_(code), message_(message) {}
    const TelemetryTraits* traits() const override { return &TelemetryRecordTraits::error(); }
    void writeSealedMembers(TelemetryOutput& output) override;

private:
    int32_t code_;
    const char* message_;
};

// ".response" {result, error, id}; no result writes null.
class TelemetryResponseRecord final : public TelemetryRecord
{
public:
    TelemetryResponseRecord(const TelemetryRecordValue& result, TelemetryErrorRecord* error, int32_t id)
        : result_(result), error_(error), id_(id)
    {
    }
    const TelemetryTraits* traits() const override { return &TelemetryRecordTraits::response(); }
    void writeSealedMembers(TelemetryOutput& output) override;

private:
    const TelemetryRecordValue& result_;
    TelemetryErrorRecord* error_;
    int32_t id_;
};

// ".rect" {xmin, xmax, ymin, ymax}; ".region" and ".bitmapDataRegion" write the same bounds first.
class TelemetryRectRecord : public TelemetryRecord
{
public:
    TelemetryRectRecord(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
        : xmin_(xmin), xmax_(xmax), ymin_(ymin), ymax_(ymax)
    {
    }
    const TelemetryTraits* traits() const override { return &TelemetryRecordTraits::rect(); }
    void writeSealedMembers(TelemetryOutput& output) override;

private:
    int32_t xmin_, xmax_, ymin_, ymax_;
};

class TelemetryRegionRecord final : public TelemetryRectRecord
{
public:
    TelemetryRegionRecord(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, const char* name, const char* symbolName,
                          bool modified)
        : TelemetryRectRecord(xmin, xmax, ymin, ymax), name_(name), symbolName_(symbolName), modified_(modified)
    {
    }
    const TelemetryTraits* traits() const override { return &TelemetryRecordTraits::region(); }
    void writeSealedMembers(TelemetryOutput& output) override;

private:
    const char* name_;
    const char* symbolName_;
    bool modified_;
};

class TelemetryBitmapDataRegionRecord final : public TelemetryRectRecord
{
public:
    TelemetryBitmapDataRegionRecord(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, uint32_t id)
        : TelemetryRectRecord(xmin, xmax, ymin, ymax), id_(id)
    {
    }
    const TelemetryTraits* traits() const override { return &TelemetryRecordTraits::bitmapDataRegion(); }
    void writeSealedMembers(TelemetryOutput& output) override;

private:
    uint32_t id_;
};

// ".memory.reallocation" {time, id, size, stackid}: the value of ".memory.updateObject".
class TelemetryReallocationRecord : public TelemetryRecord
{
public:
    TelemetryReallocationRecord(uint64_t time, double id, uint32_t size, uint32_t stackId)
        : time_(time), id_(id), size_(size), stackId_(stackId)
    {
    }
    const TelemetryTraits* traits() const override { return &TelemetryRecordTraits::memoryReallocation(); }
    void writeSealedMembers(TelemetryOutput& output) override;

private:
    uint64_t time_;
    double id_;
    uint32_t size_;
    uint32_t stackId_;
};

// ".memory.objectAllocation" {time, id, size, stackid, type}: the value of ".memory.newObject".
class TelemetryObjectAllocationRecord final : public TelemetryReallocationRecord
{
public:
    TelemetryObjectAllocationRecord(uint64_t time, double id, uint32_t size, uint32_t stackId, const char* type)
        : TelemetryReallocationRecord(time, id, size, stackId), type_(type)
    {
    }
    const TelemetryTraits* traits() const override { return &TelemetryRecordTraits::memoryObjectAllocation(); }
    void writeSealedMembers(TelemetryOutput& output) override;

private:
    const char* type_;
};

// ".memory.deallocation" {time, id}: the value of ".memory.deleteObject".
class TelemetryDeallocationRecord final : public TelemetryRecord
{
public:
    TelemetryDeallocationRecord(uint64_t time, double id) : time_(time), id_(id) {}
    const TelemetryTraits* traits() const override { return &TelemetryRecordTraits::memoryDeallocation(); }
    void writeSealedMembers(TelemetryOutput& output) override;

private:
    uint64_t time_;
    double id_;
};

// "Sampler_sample" {time, numticks, ticktimes, callstack}: the value of ".sampler.sample". The
// arrays are copied into fresh vectors; a null one writes null.
class TelemetrySamplerSampleRecord final : public TelemetryRecord
{
public:
    TelemetrySamplerSampleRecord(uint64_t time, uint32_t tickCount, const double* tickTimes, uint32_t tickTimeCount,
                                 const uint32_t* callStack, uint32_t frameCount)
        : time_(time), tickCount_(tickCount), tickTimes_(tickTimes), tickTimeCount_(tickTimeCount),
          callStack_(callStack), frameCount_(frameCount)
    {
    }
    const TelemetryTraits* traits() const override { return &TelemetryRecordTraits::samplerSample(); }
    void writeSealedMembers(TelemetryOutput& output) override;

private:
    uint64_t time_;
    uint32_t tickCount_;
    const double* tickTimes_;
    uint32_t tickTimeCount_;
    const uint32_t* callStack_;
    uint32_t frameCount_;
};

// A record of a class its producer names: the class's traits give the name and the member names
// (a producer keeps one traits object per class for the process: the writer knows classes by
// address), the members are written in that order, null for any the producer left out.
class TelemetryFieldRecord final : public TelemetryRecord
{
public:
    TelemetryFieldRecord(const TelemetryTraits& traits, const TelemetryRecordValue* members, uint32_t count)
        : traits_(traits), members_(members), count_(count)
    {
    }
    const TelemetryTraits* traits() const override { return &traits_; }
    void writeSealedMembers(TelemetryOutput& output) override;

private:
    const TelemetryTraits& traits_;
    const TelemetryRecordValue* members_;
    uint32_t count_;
};

// ".request" {method, params, id}, decoded from the tool's stream. An absent or null id means the
// tool wants no reply.
class TelemetryRequest final : public TelemetrySerializable
{
public:
    ~TelemetryRequest() override;

    const TelemetryTraits* traits() const override { return &TelemetryRecordTraits::request(); }
    void writeSealedMembers(TelemetryOutput& output) override;
    bool readSealedMember(TelemetryInput& input, const char* name) override;

    const std::optional<std::string>& method() const { return method_; }
    // Null when the request carried none.
    TelemetryArray* params() const { return params_; }
    int32_t id() const { return id_; }
    bool hasId() const { return hasId_; }

    void visitChildren(const std::function<void(TelemetryObject*)>& visitor) const override;
    void releaseChildren() override;

private:
    std::optional<std::string> method_;
    TelemetryArray* params_ = nullptr;
    int32_t id_ = -1;
    bool hasId_ = false;
};

} // namespace diag
