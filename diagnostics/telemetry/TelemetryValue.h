#pragma once

#include <cstdint>

namespace diag {

class TelemetryObject;

// One value of the telemetry stream, typed by its AMF3 marker. A string is an owned copy; a value
// of types 7 to 17 holds one reference on its decoded object.
class TelemetryValue
{
public:
    enum Type : uint8_t {
        kUndefined = 0,
        kNull = 1,
        kFalse = 2,
        kTrue = 3,
        kInteger = 4,
        kDouble = 5,
        kString = 6,
        kXmlDocument = 7,
        kDate = 8,
        kArray = 9,
        kObject = 10,
        kXml = 11,
        kByteArray = 12,
        kIntVector = 13,
        kUintVector = 14,
        kDoubleVector = 15,
        kObjectVector = 16,
        kDictionary = 17,
        kEmpty = 255,
    };

    TelemetryValue() = default;
    TelemetryValue(const TelemetryValue& other);
    TelemetryValue(TelemetryValue&& other) noexcept;
    TelemetryValue& operator=(const TelemetryValue& other);
    TelemetryValue& operator=(TelemetryValue&& other) noexcept;
    ~TelemetryValue();

    static TelemetryValue null();
    static TelemetryValue boolean(bool value);
    static TelemetryValue integer(int32_t value);
    static TelemetryValue number(double value);
    // A null text gives a null value.
    static TelemetryValue string(const char* text);
    static TelemetryValue string(const char* bytes, uint32_t length);
    // Takes over the caller's reference; a null object gives a null value.
    static TelemetryValue adopt(Type type, TelemetryObject* object);
    // Takes a reference of its own.
    static TelemetryValue shared(Type type, TelemetryObject* object);

    Type type() const { return type_; }
    bool isObjectType() const { return type_ >= kXmlDocument && type_ <= kDictionary; }
    bool asBool() const { return type_ == kTrue; }
    int32_t asInteger() const;
    double asDouble() const;
    const char* asString() const;
    TelemetryObject* asObject() const;

    // Dictionary key rules: undefined equals null, other types never equal each other, objects
    // compare by identity.
    bool keyEquals(const TelemetryValue& other) const;
    uint32_t keyHash() const;

private:
    void reset();

    uint64_t payload_ = 0;
    Type type_ = kEmpty;
};

} // namespace diag
