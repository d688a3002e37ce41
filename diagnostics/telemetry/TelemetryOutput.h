#pragma once

#include "diagnostics/telemetry/TelemetryValue.h"

#include <cstdint>
#include <cstring>

namespace diag {

class TelemetryArray;
class TelemetryByteArray;
class TelemetryDate;
class TelemetryDictionary;
class TelemetryReadTables;
class TelemetrySerializable;
class TelemetryTraits;
class TelemetryVector;
class TelemetryXml;
class TelemetryClassRegistry;

// The writer's reference tables. Strings and traits stay for the whole connection; objects only
// within one top-level value. Every lookup is one hash into an open-addressed table.
class TelemetryWriteTables
{
public:
    TelemetryWriteTables();
    ~TelemetryWriteTables();
    TelemetryWriteTables(const TelemetryWriteTables&) = delete;
    TelemetryWriteTables& operator=(const TelemetryWriteTables&) = delete;

    int32_t addString(const char* text, uint32_t length);
    int32_t addTraits(const TelemetryTraits* traits);
    int32_t addObject(const void* object);
    int32_t reserveStringIndex() { return nextString_++; }
    int32_t reserveTraitsIndex() { return nextTraits_++; }
    int32_t reserveObjectIndex() { return nextObject_++; }
    // -1 when absent.
    int32_t findString(const char* text, uint32_t length) const;
    int32_t findTraits(const TelemetryTraits* traits) const;
    int32_t findObject(const void* object) const { return objectsEntered_ ? findEnteredObject(object) : -1; }
    // Texts at addresses that hold them for the program's life (metric names), by address: the
    // index their text has, -1 when not yet sent. Cleared with the strings.
    int32_t findConstantString(const char* text) const;
    void addConstantString(const char* text, int32_t index);
    // How an object of static traits whose first member is a program-constant name begins once
    // both were sent: the object marker, the traits reference and the name reference, the same
    // bytes for every later such object. Cleared with the strings and with the traits.
    struct ObjectHead {
        const TelemetryTraits* traits = nullptr;
        const char* name = nullptr;
        uint8_t bytes[16] = {};
        uint32_t length = 0;
    };
    const ObjectHead* findObjectHead(const TelemetryTraits* traits, const char* name) const
    {
        const ObjectHead& head = heads_[headSlot(traits, name)];
        return head.name == name && head.traits == traits ? &head : nullptr;
    }
    void addObjectHead(const TelemetryTraits* traits, const char* name, int32_t traitsIndex, int32_t nameIndex);
    void clearStrings();
    void clearTraits();
    // After every top-level value: most hold no object that takes an entry.
    void clearObjects()
    {
        if (objectsEntered_)
            clearObjectTable();
        nextObject_ = 0;
    }
    void clearAll();
    uint64_t memorySize() const;

private:
    class IndexTable;
    class StringTable;

    // One head per slot: a name that shares its slot with another costs a full write.
    static constexpr uint32_t kHeadSlots = 256;
    static uint32_t headSlot(const TelemetryTraits* traits, const char* name)
    {
        return uint32_t(((uintptr_t(name) ^ (uintptr_t(traits) >> 4)) * 0x9e3779b97f4a7c15ull) >> 56);
    }

    void clearObjectTable();
    void clearHeads();
    int32_t findEnteredObject(const void* object) const;

    StringTable* strings_;
    IndexTable* traits_;
    IndexTable* objects_;
    IndexTable* constants_;
    ObjectHead* heads_;
    int32_t nextString_ = 0;
    int32_t nextTraits_ = 0;
    int32_t nextObject_ = 0;
    bool objectsEntered_ = false;
};

// Where the reference tables of one connection live.
class TelemetryCodecContext
{
public:
    TelemetryCodecContext();
    ~TelemetryCodecContext();
    TelemetryCodecContext(const TelemetryCodecContext&) = delete;
    TelemetryCodecContext& operator=(const TelemetryCodecContext&) = delete;

    TelemetryWriteTables& writeTables() { return *writeTables_; }
    TelemetryReadTables& readTables() { return *readTables_; }
    TelemetryClassRegistry& classRegistry() { return *classRegistry_; }

private:
    TelemetryWriteTables* writeTables_;
    TelemetryReadTables* readTables_;
    TelemetryClassRegistry* classRegistry_;
};

// An AMF3 byte sink with the value writers. Each writer operation writes one complete value.
class TelemetryOutput
{
public:
    explicit TelemetryOutput(TelemetryCodecContext& context) : context_(context) {}
    virtual ~TelemetryOutput() = default;
    TelemetryOutput(const TelemetryOutput&) = delete;
    TelemetryOutput& operator=(const TelemetryOutput&) = delete;

    // The value writers call it only for bytes that do not fit the window below.
    virtual void write(const uint8_t* bytes, uint32_t length) = 0;

    void writeNull();
    void writeBool(bool value);
    void writeInt32(int32_t value);
    void writeUint32(uint32_t value);
    // Integers in the 29-bit range inline (records' times and counts), others a double.
    void writeInt64(int64_t value)
    {
        if (value < kIntegerMin || value > kIntegerMax) {
            writeDouble(double(value));
            return;
        }
        ++depth_;
        writeMarkedU29(TelemetryValue::kInteger, uint32_t(value));
        endValue(false);
    }
    void writeUint64(uint64_t value)
    {
        if (value > uint64_t(kIntegerMax)) {
            writeDouble(double(value));
            return;
        }
        writeInt64(int64_t(value));
    }
    void writeDouble(double value);
    // Null writes the null marker.
    void writeString(const char* text);
    // A text that stays at its address for the program's life: found by address after its first
    // write, with the same bytes as writeString.
    void writeConstantString(const char* text);
    void writeString(const char* bytes, uint32_t length);
    // A name inside another value: no marker.
    void writeStringBody(const char* text);
    void writeStringBody(const char* bytes, uint32_t length);
    void writeDate(const TelemetryDate* date);
    void writeArray(const TelemetryArray* array);
    void writeObject(TelemetrySerializable* object);
    // An object of static traits whose first member is a program-constant name, once an object
    // of its traits and name was written and cached: writes its head from the cache and returns
    // true; the caller writes the other members, then endCachedObject. False: nothing written.
    bool beginCachedObject(const TelemetryTraits* traits, const char* name)
    {
        TelemetryWriteTables& tables = context_.writeTables();
        const TelemetryWriteTables::ObjectHead* head = tables.findObjectHead(traits, name);
        if (!head)
            return false;
        ++depth_;
        // Transient, as every such object is: it takes an index nobody refers to.
        tables.reserveObjectIndex();
        if (uint32_t(limit_ - cursor_) >= sizeof head->bytes) {
            std::memcpy(cursor_, head->bytes, sizeof head->bytes);
            cursor_ += head->length;
        } else {
            put(head->bytes, head->length);
        }
        return true;
    }
    void endCachedObject() { endValue(true); }
    // A whole top-level object of that kind whose other members are integers below 2^21, the
    // common span and time record, in one go. False, with nothing written, when it is not
    // top-level, its head is not cached or a member is larger.
    template <unsigned Count>
    bool writeCachedIntegerObject(const TelemetryTraits* traits, const char* name, const uint64_t (&members)[Count])
    {
        if (depth_ != 0)
            return false;
        for (uint64_t member : members) {
            if (member >= 0x200000)
                return false;
        }
        const TelemetryWriteTables::ObjectHead* head = context_.writeTables().findObjectHead(traits, name);
        if (!head)
            return false;
        // Made aside when the window is short, and then written whole.
        uint8_t aside[sizeof head->bytes + 4 * Count];
        const bool inPlace = uint32_t(limit_ - cursor_) >= sizeof aside;
        uint8_t* const start = inPlace ? cursor_ : aside;
        std::memcpy(start, head->bytes, sizeof head->bytes);
        uint8_t* at = start + head->length;
        for (uint64_t member : members)
            at = putMarkedU29(at, TelemetryValue::kInteger, uint32_t(member));
        if (inPlace)
            cursor_ = at;
        else
            write(aside, uint32_t(at - aside));
        // Its transient object index, taken at top level, is given back as it ends: nothing to do.
        ++valuesWritten_;
        return true;
    }
    // After writeObject of such an object: keeps its head for the next.
    void cacheObjectHead(const TelemetryTraits* traits, const char* name);
    void writeByteArray(const TelemetryByteArray* bytes);
    void writeXml(const TelemetryXml* xml);
    void writeVector(const TelemetryVector* vector);
    void writeDictionary(const TelemetryDictionary* dictionary);
    // Undefined and a null string become null; the empty value too.
    void writeValue(const TelemetryValue& value);

    TelemetryCodecContext& context() { return context_; }
    int32_t depth() const { return depth_; }
    int32_t valuesWritten() const { return valuesWritten_; }

protected:
    static constexpr int64_t kIntegerMin = -268435456;
    static constexpr int64_t kIntegerMax = 268435455;

    // Free space the values are written into without a call: the writer's buffer. Outputs that
    // leave it empty receive every byte through write.
    uint8_t* cursor_ = nullptr;
    uint8_t* limit_ = nullptr;

private:
    void put(const void* bytes, uint32_t length)
    {
        if (length != 0 && length <= uint32_t(limit_ - cursor_)) {
            std::memcpy(cursor_, bytes, length);
            cursor_ += length;
            return;
        }
        write(static_cast<const uint8_t*>(bytes), length);
    }
    void writeByte(uint8_t byte) { put(&byte, 1); }
    void writeU29(uint32_t value);
    // A marker (none when negative) and a U29 after it. Records write a few a time: the common
    // case, a marker and a value of up to three bytes with room left, is inline.
    void writeMarkedU29(int marker, uint32_t value)
    {
        if (marker >= 0 && value < 0x200000 && limit_ - cursor_ >= 4) {
            cursor_ = putMarkedU29(cursor_, uint8_t(marker), value);
            return;
        }
        writeMarkedU29Slowly(marker, value);
    }
    // Four bytes of room, a value below 2^21.
    static uint8_t* putMarkedU29(uint8_t* at, uint8_t marker, uint32_t value)
    {
        at[0] = marker;
        if (value < 0x80) {
            at[1] = uint8_t(value);
            return at + 2;
        }
        if (value < 0x4000) {
            at[1] = uint8_t(0x80 | (value >> 7));
            at[2] = uint8_t(value & 0x7f);
            return at + 3;
        }
        at[1] = uint8_t(0x80 | (value >> 14));
        at[2] = uint8_t(0x80 | ((value >> 7) & 0x7f));
        at[3] = uint8_t(value & 0x7f);
        return at + 4;
    }
    void writeMarkedU29Slowly(int marker, uint32_t value);
    // The string's index in the table, -1 for the empty string.
    int32_t writeMarkedStringBody(int marker, const char* bytes, uint32_t length);
    void writeDoubleBits(double value);
    void endValue(bool referenceCapable)
    {
        if (--depth_ != 0)
            return;
        ++valuesWritten_;
        // Records never refer to each other.
        if (referenceCapable)
            context_.writeTables().clearObjects();
    }
    // Marker and either the reference (true: nothing more to write) or the count header.
    bool beginReference(uint8_t marker, const void* object, bool transient, uint32_t count);

    TelemetryCodecContext& context_;
    int32_t depth_ = 0;
    int32_t valuesWritten_ = 0;
};

} // namespace diag
