#pragma once

#include "diagnostics/telemetry/TelemetryObject.h"
#include "diagnostics/telemetry/TelemetryValue.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace diag {

// A byte array value; one that does not own its bytes (the caller's, for one write) is transient.
class TelemetryByteArray final : public TelemetryObject
{
public:
    TelemetryByteArray(const uint8_t* bytes, uint32_t length, bool ownsData);
    ~TelemetryByteArray() override;

    const uint8_t* data() const { return data_; }
    uint32_t length() const { return length_; }
    bool ownsData() const { return ownsData_; }
    bool transient() const { return !ownsData_; }

private:
    const uint8_t* data_;
    uint32_t length_;
    bool ownsData_;
};

class TelemetryXml final : public TelemetryObject
{
public:
    TelemetryXml(std::string text, bool isDocument) : text_(std::move(text)), isDocument_(isDocument) {}
    const std::string& text() const { return text_; }
    bool isDocument() const { return isDocument_; }

private:
    std::string text_;
    bool isDocument_;
};

class TelemetryDate final : public TelemetryObject
{
public:
    explicit TelemetryDate(double millis) : millis_(millis) {}
    double millis() const { return millis_; }

private:
    double millis_;
};

// A vector of int32, uint32, double or object elements.
class TelemetryVector final : public TelemetryObject
{
public:
    enum ElementType : uint8_t { kInt = 13, kUint = 14, kDouble = 15, kObject = 16 };

    TelemetryVector(ElementType type, bool fixed) : type_(type), fixed_(fixed) {}

    ElementType elementType() const { return type_; }
    bool fixed() const { return fixed_; }
    uint32_t length() const { return uint32_t(type_ == kObject ? values_.size() : numbers_.size()); }
    // Int and uint elements keep their 32 bits; doubles their bit pattern.
    std::vector<uint64_t>& numbers() { return numbers_; }
    const std::vector<uint64_t>& numbers() const { return numbers_; }
    std::vector<TelemetryValue>& values() { return values_; }
    const std::vector<TelemetryValue>& values() const { return values_; }
    // Empty means "*".
    std::string& typeName() { return typeName_; }
    const std::string& typeName() const { return typeName_; }

    void visitChildren(const std::function<void(TelemetryObject*)>& visitor) const override;
    void releaseChildren() override { values_.clear(); }

private:
    ElementType type_;
    bool fixed_;
    std::vector<uint64_t> numbers_;
    std::vector<TelemetryValue> values_;
    std::string typeName_;
};

// An array value: dense values and name-value pairs, in the order they arrived. One that wraps a
// single value received where an array was expected is not an array (isArray false).
class TelemetryArray final : public TelemetryObject
{
public:
    explicit TelemetryArray(bool isArray) : isArray_(isArray) {}

    bool isArray() const { return isArray_; }
    std::vector<TelemetryValue>& dense() { return dense_; }
    const std::vector<TelemetryValue>& dense() const { return dense_; }
    std::vector<std::pair<std::string, TelemetryValue>>& associative() { return associative_; }
    const std::vector<std::pair<std::string, TelemetryValue>>& associative() const { return associative_; }

    void visitChildren(const std::function<void(TelemetryObject*)>& visitor) const override;
    void releaseChildren() override;

private:
    bool isArray_;
    std::vector<TelemetryValue> dense_;
    std::vector<std::pair<std::string, TelemetryValue>> associative_;
};

// A dictionary value; a key set twice keeps its last value.
class TelemetryDictionary final : public TelemetryObject
{
public:
    explicit TelemetryDictionary(bool weakKeys) : weakKeys_(weakKeys) {}

    bool weakKeys() const { return weakKeys_; }
    uint32_t entryCount() const { return uint32_t(entries_.size()); }
    const std::vector<std::pair<TelemetryValue, TelemetryValue>>& entries() const { return entries_; }

    void set(TelemetryValue key, TelemetryValue value);
    bool remove(const TelemetryValue& key);
    bool contains(const TelemetryValue& key) const { return find(key) >= 0; }
    // Null when absent.
    const TelemetryValue* get(const TelemetryValue& key) const;

    void visitChildren(const std::function<void(TelemetryObject*)>& visitor) const override;
    void releaseChildren() override;

private:
    int64_t find(const TelemetryValue& key) const;
    void rehash(uint32_t buckets);

    bool weakKeys_;
    // Entries in insertion order; the buckets hold entry indexes chained through next_.
    std::vector<std::pair<TelemetryValue, TelemetryValue>> entries_;
    std::vector<int64_t> buckets_;
    std::vector<int64_t> next_;
};

} // namespace diag
