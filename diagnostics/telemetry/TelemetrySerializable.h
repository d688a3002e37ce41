#pragma once

#include "diagnostics/telemetry/TelemetryObject.h"

#include <cstdint>

namespace diag {

class TelemetryCodecContext;
class TelemetryGenericObject;
class TelemetryInput;
class TelemetryOutput;
class TelemetrySerializable;

// The class description the writer sends and the reader builds.
class TelemetryTraits
{
public:
    virtual ~TelemetryTraits() = default;
    // A new instance of this class, or null when the class cannot be read.
    virtual TelemetrySerializable* createInstance(TelemetryCodecContext*) const { return nullptr; }
    virtual const char* className() const = 0;
    virtual uint32_t sealedCount() const = 0;
    // Null outside 0..sealedCount()-1.
    virtual const char* memberName(uint32_t index) const = 0;
    virtual bool dynamic() const { return false; }
    // Transient traits are sent inline every time.
    virtual bool transient() const { return false; }
};

// Static traits: a class name and its member names, never dynamic.
class TelemetryStaticTraits : public TelemetryTraits
{
public:
    constexpr TelemetryStaticTraits(const char* name, const char* const* members, uint32_t count)
        : name_(name), members_(members), count_(count)
    {
    }
    const char* className() const override { return name_; }
    uint32_t sealedCount() const override { return count_; }
    const char* memberName(uint32_t index) const override { return index < count_ ? members_[index] : nullptr; }

private:
    const char* name_;
    const char* const* members_;
    uint32_t count_;
};

// Anything written as a typed object (marker 10) and created by the reader.
class TelemetrySerializable : public TelemetryObject
{
public:
    virtual const TelemetryTraits* traits() const = 0;
    virtual void writeSealedMembers(TelemetryOutput& output) = 0;
    // True when the member's value was consumed; false makes the reader skip it.
    virtual bool readSealedMember(TelemetryInput&, const char*) { return false; }
    // Null at the end of the dynamic members.
    virtual const char* nextDynamicName() { return nullptr; }
    // Writes the value of the name nextDynamicName() returned last.
    virtual void writeDynamicValue(TelemetryOutput&) {}
    virtual bool readDynamicMember(TelemetryInput& input, const char* name);
    // A transient object takes an object index but is never referred to.
    virtual bool transient() const { return false; }
    // The reader's object of a class nobody registered, whose members can be read back; else null.
    virtual const TelemetryGenericObject* asGenericObject() const { return nullptr; }

    // Records live on the caller's stack and are destroyed there.
    ~TelemetrySerializable() override = default;
};

} // namespace diag
