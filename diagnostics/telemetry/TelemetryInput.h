#pragma once

#include "diagnostics/telemetry/TelemetryValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace diag {

class TelemetryArray;
class TelemetryCodecContext;
class TelemetryCycleGroup;
class TelemetryObject;
class TelemetryOutput;
class TelemetryTraits;

// The reader's reference tables, indexed by reference number. The object table holds one
// reference on each object until it is cleared after every message.
class TelemetryReadTables
{
public:
    TelemetryReadTables() = default;
    ~TelemetryReadTables();
    TelemetryReadTables(const TelemetryReadTables&) = delete;
    TelemetryReadTables& operator=(const TelemetryReadTables&) = delete;

    void addString(std::string text) { strings_.push_back(std::move(text)); }
    void addTraits(std::shared_ptr<const TelemetryTraits> traits) { traits_.push_back(std::move(traits)); }
    // Takes a reference.
    void addObject(TelemetryObject* object);
    const std::string* string(uint32_t index) const { return index < strings_.size() ? &strings_[index] : nullptr; }
    std::shared_ptr<const TelemetryTraits> traits(uint32_t index) const;
    TelemetryObject* object(uint32_t index) const { return index < objects_.size() ? objects_[index] : nullptr; }

    // Remembers the table lengths; rollBack frees what came after.
    void checkpoint();
    void rollBack();
    void clearObjects();
    void clearStrings() { strings_.clear(); }
    void clearTraits() { traits_.clear(); }
    void clearAll();
    uint64_t memorySize() const;

private:
    std::vector<std::string> strings_;
    std::vector<std::shared_ptr<const TelemetryTraits>> traits_;
    std::vector<TelemetryObject*> objects_;
    size_t savedStrings_ = 0;
    size_t savedTraits_ = 0;
    size_t savedObjects_ = 0;
};

// Class names whose objects decode into instances of their own class (the request).
class TelemetryClassRegistry
{
public:
    void add(const TelemetryTraits* traits);
    const TelemetryTraits* lookup(const std::string& className) const;

private:
    std::unordered_map<std::string, const TelemetryTraits*> classes_;
};

// An AMF3 byte source with the value readers. Each reader answers success; on failure error()
// says why, and the error sticks until the owner resets it.
class TelemetryInput
{
public:
    enum Error : int32_t { kNoError = 0, kMalformed = 1, kNeedData = 2, kAllocation = 3 };
    // Values nested deeper than this are malformed: the stack of the reader stays bounded.
    static constexpr int32_t kMaximumNesting = 256;

    explicit TelemetryInput(TelemetryCodecContext& context) : context_(context) {}
    virtual ~TelemetryInput();
    TelemetryInput(const TelemetryInput&) = delete;
    TelemetryInput& operator=(const TelemetryInput&) = delete;

    // All or nothing: fewer bytes than asked read nothing.
    virtual uint32_t read(uint8_t* destination, uint32_t length) = 0;
    virtual uint32_t available() const = 0;

    bool peekMarker(uint8_t* marker);
    bool readBool(bool* value);
    bool readInt32(int32_t* value);
    bool readUint32(uint32_t* value);
    bool readDouble(double* value);
    // Null and undefined give nullopt.
    bool readString(std::optional<std::string>* value);
    // A value that is not an array arrives wrapped (isArray false). Null gives null.
    bool readArray(TelemetryArray** array);
    // Any value; object types take one reference.
    bool readValue(TelemetryValue* value);
    bool skipValue();

    int32_t error() const { return error_; }
    void resetError() { error_ = kNoError; }
    TelemetryCodecContext& context() { return context_; }

protected:
    // Forgets a marker read ahead, for an owner that rewinds its position.
    void forgetPeekedMarker() { peekedMarker_ = kNoMarker; }
    bool fail(int32_t error);

private:
    static constexpr uint8_t kNoMarker = 255;

    bool readByte(uint8_t* byte);
    bool readMarker(uint8_t* marker);
    bool readU29(uint32_t* value);
    bool readDoubleBits(double* value);
    bool readStringBody(std::string* text);
    bool readReference(uint32_t index, TelemetryObject** object);
    // The value after its marker.
    bool readBody(uint8_t marker, TelemetryValue* value);
    bool readObjectBody(TelemetryValue* value);
    bool readArrayBody(TelemetryValue* value);
    bool readVectorBody(uint8_t marker, TelemetryValue* value);
    bool readDictionaryBody(TelemetryValue* value);
    void beginConstruction(TelemetryObject* object);
    void endConstruction();

    TelemetryCodecContext& context_;
    int32_t error_ = kNoError;
    uint8_t peekedMarker_ = kNoMarker;
    int32_t nesting_ = 0;
    std::vector<TelemetryObject*> underConstruction_;
    TelemetryCycleGroup* openCycleGroup_ = nullptr;
};

} // namespace diag
