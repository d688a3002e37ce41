#include "diagnostics/telemetry/TelemetryValue.h"

#include "diagnostics/telemetry/TelemetryObject.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace diag {

namespace {

char* copyText(const char* bytes, size_t length)
{
    char* copy = new char[length + 1];
    std::memcpy(copy, bytes, length);
    copy[length] = '\0';
    return copy;
}

uint32_t stringHash(const char* text)
{
    uint32_t hash = 0;
    for (const char* p = text; *p; ++p)
        hash = ((hash << 4) | (hash >> 28)) ^ uint8_t(*p);
    return hash;
}

uint32_t addressHash(const void* address)
{
    uint64_t bits = reinterpret_cast<uintptr_t>(address);
    uint32_t hash = 2166136261u;
    for (int i = 0; i < 8; ++i) {
        hash ^= uint8_t(bits >> (8 * i));
        hash *= 16777619u;
    }
    return hash;
}

} // namespace

TelemetryValue::TelemetryValue(const TelemetryValue& other) : payload_(other.payload_), type_(other.type_)
{
    if (type_ == kString)
        payload_ = reinterpret_cast<uintptr_t>(copyText(other.asString(), std::strlen(other.asString())));
    else if (TelemetryObject* object = asObject())
        object->addRef();
}

TelemetryValue::TelemetryValue(TelemetryValue&& other) noexcept : payload_(other.payload_), type_(other.type_)
{
    other.payload_ = 0;
    other.type_ = kEmpty;
}

TelemetryValue& TelemetryValue::operator=(const TelemetryValue& other)
{
    if (this != &other) {
        TelemetryValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TelemetryValue& TelemetryValue::operator=(TelemetryValue&& other) noexcept
{
    if (this != &other) {
        reset();
        payload_ = other.payload_;
        type_ = other.type_;
        other.payload_ = 0;
        other.type_ = kEmpty;
    }
    return *this;
}

TelemetryValue::~TelemetryValue() { reset(); }

void TelemetryValue::reset()
{
    if (type_ == kString)
        delete[] reinterpret_cast<char*>(payload_);
    else if (TelemetryObject* object = asObject())
        object->release();
    payload_ = 0;
    type_ = kEmpty;
}

TelemetryValue TelemetryValue::null()
{
    TelemetryValue value;
    value.type_ = kNull;
    return value;
}

TelemetryValue TelemetryValue::boolean(bool flag)
{
    TelemetryValue value;
    value.type_ = flag ? kTrue : kFalse;
    value.payload_ = flag ? 1 : 0;
    return value;
}

TelemetryValue TelemetryValue::integer(int32_t number)
{
    TelemetryValue value;
    value.type_ = kInteger;
    value.payload_ = uint32_t(number);
    return value;
}

TelemetryValue TelemetryValue::number(double number)
{
    TelemetryValue value;
    value.type_ = kDouble;
    value.payload_ = std::bit_cast<uint64_t>(number);
    return value;
}

TelemetryValue TelemetryValue::string(const char* text)
{
    return text ? string(text, uint32_t(std::strlen(text))) : null();
}

TelemetryValue TelemetryValue::string(const char* bytes, uint32_t length)
{
    if (!bytes)
        return null();
    TelemetryValue value;
    value.type_ = kString;
    value.payload_ = reinterpret_cast<uintptr_t>(copyText(bytes, length));
    return value;
}

TelemetryValue TelemetryValue::adopt(Type type, TelemetryObject* object)
{
    if (!object)
        return null();
    TelemetryValue value;
    value.type_ = type;
    value.payload_ = reinterpret_cast<uintptr_t>(object);
    return value;
}

TelemetryValue TelemetryValue::shared(Type type, TelemetryObject* object)
{
    if (object)
        object->addRef();
    return adopt(type, object);
}

int32_t TelemetryValue::asInteger() const
{
    if (type_ == kInteger)
        return int32_t(uint32_t(payload_));
    if (type_ == kDouble)
        return int32_t(asDouble());
    return 0;
}

double TelemetryValue::asDouble() const
{
    if (type_ == kDouble)
        return std::bit_cast<double>(payload_);
    if (type_ == kInteger)
        return asInteger();
    return 0;
}

const char* TelemetryValue::asString() const { return type_ == kString ? reinterpret_cast<const char*>(payload_) : nullptr; }

TelemetryObject* TelemetryValue::asObject() const
{
    return isObjectType() ? reinterpret_cast<TelemetryObject*>(payload_) : nullptr;
}

bool TelemetryValue::keyEquals(const TelemetryValue& other) const
{
    const bool nullish = type_ <= kNull;
    const bool otherNullish = other.type_ <= kNull;
    if (nullish || otherNullish)
        return nullish && otherNullish;
    if (type_ != other.type_)
        return false;
    switch (type_) {
    case kInteger:
        return asInteger() == other.asInteger();
    case kDouble:
        return asDouble() == other.asDouble();
    case kString:
        return std::strcmp(asString(), other.asString()) == 0;
    default:
        return payload_ == other.payload_;
    }
}

uint32_t TelemetryValue::keyHash() const
{
    char text[64];
    switch (type_) {
    case kUndefined:
    case kNull:
    case kFalse:
        return stringHash("0");
    case kTrue:
        return stringHash("1");
    case kInteger:
        std::snprintf(text, sizeof text, "%d", asInteger());
        return stringHash(text);
    case kDouble: {
        // 0 and -0 are equal keys and so hash alike.
        const double number = asDouble() == 0 ? 0.0 : asDouble();
        std::snprintf(text, sizeof text, "%.6f", number);
        return stringHash(text);
    }
    case kString:
        return stringHash(asString());
    default:
        return addressHash(asObject());
    }
}

} // namespace diag
