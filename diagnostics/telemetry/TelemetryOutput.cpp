#include "diagnostics/telemetry/TelemetryOutput.h"

#include "diagnostics/telemetry/AddressTable.h"
#include "diagnostics/telemetry/TelemetryDecodedValues.h"
#include "diagnostics/telemetry/TelemetryInput.h"
#include "diagnostics/telemetry/TelemetrySerializable.h"
#include "diagnostics/telemetry/TelemetryValue.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace diag {

namespace {

constexpr uint64_t kBuckets = 128;

// Buckets a table of 128 that doubles past its entry count would have: only the estimate uses it.
uint64_t bucketsFor(size_t entries)
{
    uint64_t buckets = kBuckets;
    while (entries > buckets)
        buckets *= 2;
    return buckets;
}

// Fibonacci hashing spreads a hash over a power-of-two table.
uint32_t slotOf(uint64_t hash, uint32_t mask) { return uint32_t((hash * 0x9e3779b97f4a7c15ull) >> 32) & mask; }

uint64_t loadWord(const char* at)
{
    uint64_t value;
    std::memcpy(&value, at, 8);
    return value;
}

uint32_t loadHalf(const char* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// A word at a time: names are hashed on every record. Short texts are read in overlapping
// loads that stay inside them.
uint32_t stringHash(const char* text, uint32_t length)
{
    constexpr uint64_t kMultiplier = 0x9e3779b97f4a7c15ull;
    uint64_t hash = length;
    if (length >= 8) {
        uint32_t at = 0;
        for (; at + 8 < length; at += 8)
            hash = std::rotl((hash ^ loadWord(text + at)) * kMultiplier, 29);
        hash ^= loadWord(text + length - 8);
    } else if (length >= 4) {
        hash ^= (uint64_t(loadHalf(text)) << 32) | loadHalf(text + length - 4);
    } else {
        for (uint32_t i = 0; i < length; ++i)
            hash = (hash << 8) | uint8_t(text[i]);
    }
    hash *= kMultiplier;
    return uint32_t(hash ^ (hash >> 32));
}

// The count of bytes written to out, at most 4.
uint32_t encodeU29(uint32_t value, uint8_t* out)
{
    value &= 0x1fffffff;
    if (value < 0x80) {
        out[0] = uint8_t(value);
        return 1;
    }
    if (value < 0x4000) {
        out[0] = uint8_t(0x80 | (value >> 7));
        out[1] = uint8_t(value & 0x7f);
        return 2;
    }
    if (value < 0x200000) {
        out[0] = uint8_t(0x80 | (value >> 14));
        out[1] = uint8_t(0x80 | ((value >> 7) & 0x7f));
        out[2] = uint8_t(value & 0x7f);
        return 3;
    }
    out[0] = uint8_t(0x80 | (value >> 22));
    out[1] = uint8_t(0x80 | ((value >> 15) & 0x7f));
    out[2] = uint8_t(0x80 | ((value >> 8) & 0x7f));
    out[3] = uint8_t(value & 0xff);
    return 4;
}

// Names are short: compare them in a few word loads rather than a call.
bool sameText(const char* a, const char* b, uint32_t length)
{
    if (length > 16)
        return std::memcmp(a, b, length) == 0;
    if (length >= 8)
        return loadWord(a) == loadWord(b) && loadWord(a + length - 8) == loadWord(b + length - 8);
    if (length >= 4)
        return loadHalf(a) == loadHalf(b) && loadHalf(a + length - 4) == loadHalf(b + length - 4);
    for (uint32_t i = 0; i < length; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

} // namespace

// Addresses to indices, kept one above in the table, whose 0 means absent.
class TelemetryWriteTables::IndexTable
{
public:
    int32_t find(const void* key) const { return int32_t(table_.get(key)) - 1; }
    void add(const void* key, int32_t index) { table_.put(key, uintptr_t(index) + 1); }
    void clear() { table_.clear(); }
    size_t size() const { return table_.count(); }

private:
    AddressTable table_ {kBuckets};
};

// Texts to indices. The table keeps its own copy of every text, one after another.
class TelemetryWriteTables::StringTable
{
public:
    StringTable() : slots_(kBuckets) {}

    int32_t find(const char* text, uint32_t length) const
    {
        const uint32_t hash = stringHash(text, length);
        const uint32_t mask = uint32_t(slots_.size()) - 1;
        for (uint32_t at = slotOf(hash, mask);; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.index < 0)
                return -1;
            if (slot.hash == hash && slot.length == length && sameText(texts_.data() + slot.offset, text, length))
                return slot.index;
        }
    }
    void add(const char* text, uint32_t length, int32_t index)
    {
        if (2 * (count_ + 1) > slots_.size())
            grow();
        const uint64_t offset = texts_.size();
        texts_.insert(texts_.end(), text, text + length);
        place(Slot {offset, stringHash(text, length), length, index});
        ++count_;
    }
    void clear()
    {
        slots_.assign(kBuckets, Slot());
        texts_.clear();
        count_ = 0;
    }
    size_t size() const { return count_; }

private:
    struct Slot {
        uint64_t offset = 0;
        uint32_t hash = 0;
        uint32_t length = 0;
        int32_t index = -1;
    };

    void place(const Slot& entry)
    {
        const uint32_t mask = uint32_t(slots_.size()) - 1;
        uint32_t at = slotOf(entry.hash, mask);
        while (slots_[at].index >= 0)
            at = (at + 1) & mask;
        slots_[at] = entry;
    }
    void grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.index >= 0)
                place(slot);
        }
    }

    std::vector<Slot> slots_;
    std::vector<char> texts_;
    size_t count_ = 0;
};

TelemetryWriteTables::TelemetryWriteTables()
    : strings_(new StringTable), traits_(new IndexTable), objects_(new IndexTable), constants_(new IndexTable),
      heads_(new ObjectHead[kHeadSlots])
{
}

TelemetryWriteTables::~TelemetryWriteTables()
{
    delete[] heads_;
    delete constants_;
    delete objects_;
    delete traits_;
    delete strings_;
}

int32_t TelemetryWriteTables::addString(const char* text, uint32_t length)
{
    const int32_t index = nextString_++;
    strings_->add(text, length, index);
    return index;
}

int32_t TelemetryWriteTables::addTraits(const TelemetryTraits* traits)
{
    const int32_t index = nextTraits_++;
    traits_->add(traits, index);
    return index;
}

int32_t TelemetryWriteTables::addObject(const void* object)
{
    const int32_t index = nextObject_++;
    objects_->add(object, index);
    objectsEntered_ = true;
    return index;
}

int32_t TelemetryWriteTables::findString(const char* text, uint32_t length) const { return strings_->find(text, length); }

int32_t TelemetryWriteTables::findTraits(const TelemetryTraits* traits) const { return traits_->find(traits); }

int32_t TelemetryWriteTables::findEnteredObject(const void* object) const { return objects_->find(object); }

int32_t TelemetryWriteTables::findConstantString(const char* text) const { return constants_->find(text); }

void TelemetryWriteTables::addConstantString(const char* text, int32_t index) { constants_->add(text, index); }

void TelemetryWriteTables::addObjectHead(const TelemetryTraits* traits, const char* name, int32_t traitsIndex, int32_t nameIndex)
{
    ObjectHead& head = heads_[headSlot(traits, name)];
    head.traits = traits;
    head.name = name;
    uint8_t* at = head.bytes;
    *at++ = TelemetryValue::kObject;
    at += encodeU29(uint32_t(traitsIndex) * 4 + 1, at);
    *at++ = TelemetryValue::kString;
    at += encodeU29(uint32_t(nameIndex) * 2, at);
    head.length = uint32_t(at - head.bytes);
}

void TelemetryWriteTables::clearHeads() { std::fill(heads_, heads_ + kHeadSlots, ObjectHead()); }

void TelemetryWriteTables::clearStrings()
{
    strings_->clear();
    constants_->clear();
    clearHeads();
    nextString_ = 0;
}

void TelemetryWriteTables::clearTraits()
{
    traits_->clear();
    clearHeads();
    nextTraits_ = 0;
}

void TelemetryWriteTables::clearObjectTable()
{
    objects_->clear();
    objectsEntered_ = false;
}

void TelemetryWriteTables::clearAll()
{
    clearStrings();
    clearTraits();
    clearObjects();
}

uint64_t TelemetryWriteTables::memorySize() const
{
    return 8 * (bucketsFor(strings_->size()) + bucketsFor(traits_->size()) + bucketsFor(objects_->size())) + 168;
}

TelemetryCodecContext::TelemetryCodecContext()
    : writeTables_(new TelemetryWriteTables),
      readTables_(new TelemetryReadTables),
      classRegistry_(new TelemetryClassRegistry)
{
}

TelemetryCodecContext::~TelemetryCodecContext()
{
    delete classRegistry_;
    delete readTables_;
    delete writeTables_;
}

void TelemetryOutput::writeU29(uint32_t value)
{
    if (uint8_t* at = cursor_; uint32_t(limit_ - at) >= 4) {
        cursor_ = at + encodeU29(value, at);
        return;
    }
    uint8_t bytes[4];
    write(bytes, encodeU29(value, bytes));
}

void TelemetryOutput::writeDoubleBits(double value)
{
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(bits >> (56 - 8 * i));
    put(bytes, 8);
}

void TelemetryOutput::writeNull()
{
    ++depth_;
    writeByte(TelemetryValue::kNull);
    endValue(false);
}

void TelemetryOutput::writeBool(bool value)
{
    ++depth_;
    writeByte(value ? TelemetryValue::kTrue : TelemetryValue::kFalse);
    endValue(false);
}

void TelemetryOutput::writeInt32(int32_t value) { writeInt64(value); }

void TelemetryOutput::writeUint32(uint32_t value) { writeUint64(value); }

void TelemetryOutput::writeDouble(double value)
{
    ++depth_;
    writeByte(TelemetryValue::kDouble);
    writeDoubleBits(value);
    endValue(false);
}

void TelemetryOutput::writeMarkedU29Slowly(int marker, uint32_t value)
{
    if (marker < 0) {
        writeU29(value);
        return;
    }
    // One pass through a local pointer: byte stores may alias the cursor, which would otherwise
    // be reloaded after each of them.
    if (uint8_t* at = cursor_; uint32_t(limit_ - at) >= 5) {
        at[0] = uint8_t(marker);
        cursor_ = at + 1 + encodeU29(value, at + 1);
        return;
    }
    writeByte(uint8_t(marker));
    writeU29(value);
}

int32_t TelemetryOutput::writeMarkedStringBody(int marker, const char* bytes, uint32_t length)
{
    if (!bytes || length == 0) {
        writeMarkedU29(marker, 0x01);
        return -1;
    }
    TelemetryWriteTables& tables = context_.writeTables();
    const int32_t index = tables.findString(bytes, length);
    if (index >= 0) {
        writeMarkedU29(marker, uint32_t(index) * 2);
        return index;
    }
    const int32_t added = tables.addString(bytes, length);
    writeMarkedU29(marker, length * 2 + 1);
    put(bytes, length);
    return added;
}

void TelemetryOutput::writeStringBody(const char* bytes, uint32_t length) { writeMarkedStringBody(-1, bytes, length); }

void TelemetryOutput::writeStringBody(const char* text)
{
    writeStringBody(text, text ? uint32_t(std::strlen(text)) : 0);
}

void TelemetryOutput::writeString(const char* bytes, uint32_t length)
{
    if (!bytes) {
        writeNull();
        return;
    }
    ++depth_;
    writeMarkedStringBody(TelemetryValue::kString, bytes, length);
    endValue(true);
}

void TelemetryOutput::writeString(const char* text)
{
    writeString(text, text ? uint32_t(std::strlen(text)) : 0);
}

void TelemetryOutput::writeConstantString(const char* text)
{
    TelemetryWriteTables& tables = context_.writeTables();
    if (const int32_t index = text ? tables.findConstantString(text) : -1; index >= 0) {
        ++depth_;
        writeMarkedU29(TelemetryValue::kString, uint32_t(index) * 2);
        endValue(true);
        return;
    }
    if (!text) {
        writeNull();
        return;
    }
    ++depth_;
    if (const int32_t index = writeMarkedStringBody(TelemetryValue::kString, text, uint32_t(std::strlen(text))); index >= 0)
        tables.addConstantString(text, index);
    endValue(true);
}

void TelemetryOutput::cacheObjectHead(const TelemetryTraits* traits, const char* name)
{
    if (traits->dynamic() || traits->transient())
        return;
    TelemetryWriteTables& tables = context_.writeTables();
    const int32_t traitsIndex = tables.findTraits(traits);
    const int32_t nameIndex = tables.findConstantString(name);
    if (traitsIndex >= 0 && nameIndex >= 0)
        tables.addObjectHead(traits, name, traitsIndex, nameIndex);
}

bool TelemetryOutput::beginReference(uint8_t marker, const void* object, bool transient, uint32_t count)
{
    writeByte(marker);
    TelemetryWriteTables& tables = context_.writeTables();
    const int32_t index = tables.findObject(object);
    if (index >= 0) {
        writeU29(uint32_t(index) * 2);
        return true;
    }
    if (transient)
        tables.reserveObjectIndex();
    else
        tables.addObject(object);
    writeU29(count * 2 + 1);
    return false;
}

void TelemetryOutput::writeDate(const TelemetryDate* date)
{
    if (!date) {
        writeNull();
        return;
    }
    ++depth_;
    if (!beginReference(TelemetryValue::kDate, date, false, 0))
        writeDoubleBits(date->millis());
    endValue(true);
}

void TelemetryOutput::writeByteArray(const TelemetryByteArray* bytes)
{
    if (!bytes) {
        writeNull();
        return;
    }
    ++depth_;
    if (!beginReference(TelemetryValue::kByteArray, bytes, bytes->transient(), bytes->length()))
        put(bytes->data(), bytes->length());
    endValue(true);
}

void TelemetryOutput::writeXml(const TelemetryXml* xml)
{
    if (!xml) {
        writeNull();
        return;
    }
    ++depth_;
    const uint8_t marker = xml->isDocument() ? TelemetryValue::kXmlDocument : TelemetryValue::kXml;
    if (!beginReference(marker, xml, false, uint32_t(xml->text().size())))
        put(xml->text().data(), uint32_t(xml->text().size()));
    endValue(true);
}

void TelemetryOutput::writeVector(const TelemetryVector* vector)
{
    if (!vector) {
        writeNull();
        return;
    }
    ++depth_;
    if (!beginReference(vector->elementType(), vector, false, vector->length())) {
        writeByte(vector->fixed() ? 1 : 0);
        if (vector->elementType() == TelemetryVector::kObject) {
            writeStringBody(vector->typeName().empty() ? "*" : vector->typeName().c_str());
            for (const TelemetryValue& element : vector->values())
                writeValue(element);
        } else {
            const uint32_t width = vector->elementType() == TelemetryVector::kDouble ? 8 : 4;
            for (uint64_t element : vector->numbers()) {
                uint8_t bytes[8];
                for (uint32_t i = 0; i < width; ++i)
                    bytes[i] = uint8_t(element >> (8 * (width - 1 - i)));
                put(bytes, width);
            }
        }
    }
    endValue(true);
}

void TelemetryOutput::writeDictionary(const TelemetryDictionary* dictionary)
{
    if (!dictionary) {
        writeNull();
        return;
    }
    ++depth_;
    if (!beginReference(TelemetryValue::kDictionary, dictionary, false, dictionary->entryCount())) {
        writeByte(dictionary->weakKeys() ? 1 : 0);
        for (const auto& [key, value] : dictionary->entries()) {
            writeValue(key);
            writeValue(value);
        }
    }
    endValue(true);
}

void TelemetryOutput::writeArray(const TelemetryArray* array)
{
    if (!array) {
        writeNull();
        return;
    }
    ++depth_;
    if (!beginReference(TelemetryValue::kArray, array, false, uint32_t(array->dense().size()))) {
        for (const auto& [name, value] : array->associative()) {
            writeStringBody(name.data(), uint32_t(name.size()));
            writeValue(value);
        }
        writeByte(0x01);
        for (const TelemetryValue& value : array->dense())
            writeValue(value);
    }
    endValue(true);
}

void TelemetryOutput::writeObject(TelemetrySerializable* object)
{
    ++depth_;
    if (!object) {
        writeByte(TelemetryValue::kNull);
        endValue(false);
        return;
    }
    TelemetryWriteTables& tables = context_.writeTables();
    const int32_t index = tables.findObject(object);
    if (index >= 0) {
        writeMarkedU29(TelemetryValue::kObject, uint32_t(index) * 2);
        endValue(true);
        return;
    }
    if (object->transient())
        tables.reserveObjectIndex();
    else
        tables.addObject(object);

    const TelemetryTraits* traits = object->traits();
    const bool dynamic = traits->dynamic();
    const int32_t traitsIndex = tables.findTraits(traits);
    if (traitsIndex >= 0) {
        writeMarkedU29(TelemetryValue::kObject, uint32_t(traitsIndex) * 4 + 1);
    } else {
        if (traits->transient())
            tables.reserveTraitsIndex();
        else
            tables.addTraits(traits);
        const uint32_t count = traits->sealedCount();
        writeMarkedU29(TelemetryValue::kObject, count * 16 + 3 + (dynamic ? 8 : 0));
        writeStringBody(traits->className());
        for (uint32_t i = 0; i < count; ++i)
            writeStringBody(traits->memberName(i));
    }
    object->writeSealedMembers(*this);
    if (dynamic) {
        while (const char* name = object->nextDynamicName()) {
            writeStringBody(name);
            object->writeDynamicValue(*this);
        }
        writeByte(0x01);
    }
    endValue(true);
}

void TelemetryOutput::writeValue(const TelemetryValue& value)
{
    TelemetryObject* object = value.asObject();
    switch (value.type()) {
    case TelemetryValue::kUndefined:
    case TelemetryValue::kNull:
    case TelemetryValue::kString:
        writeString(value.asString());
        return;
    case TelemetryValue::kFalse:
    case TelemetryValue::kTrue:
        writeBool(value.asBool());
        return;
    case TelemetryValue::kInteger:
        writeInt32(value.asInteger());
        return;
    case TelemetryValue::kDouble:
        writeDouble(value.asDouble());
        return;
    case TelemetryValue::kXmlDocument:
    case TelemetryValue::kXml:
        writeXml(static_cast<TelemetryXml*>(object));
        return;
    case TelemetryValue::kDate:
        writeDate(static_cast<TelemetryDate*>(object));
        return;
    case TelemetryValue::kArray:
        writeArray(static_cast<TelemetryArray*>(object));
        return;
    case TelemetryValue::kObject:
        writeObject(static_cast<TelemetrySerializable*>(object));
        return;
    case TelemetryValue::kByteArray:
        writeByteArray(static_cast<TelemetryByteArray*>(object));
        return;
    case TelemetryValue::kIntVector:
    case TelemetryValue::kUintVector:
    case TelemetryValue::kDoubleVector:
    case TelemetryValue::kObjectVector:
        writeVector(static_cast<TelemetryVector*>(object));
        return;
    case TelemetryValue::kDictionary:
        writeDictionary(static_cast<TelemetryDictionary*>(object));
        return;
    default:
        writeNull();
        return;
    }
}

} // namespace diag
