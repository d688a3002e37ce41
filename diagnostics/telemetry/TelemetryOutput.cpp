#include "diagnostics/telemetry/TelemetryOutput.h"

#include "diagnostics/telemetry/TelemetryDecodedValues.h"
#include "diagnostics/telemetry/TelemetryInput.h"
#include "diagnostics/telemetry/TelemetrySerializable.h"
#include "diagnostics/telemetry/TelemetryValue.h"

#include <bit>
#include <cstring>

namespace diag {

namespace {

constexpr int64_t kIntegerMin = -268435456;
constexpr int64_t kIntegerMax = 268435455;
constexpr uint64_t kBuckets = 128;

// Buckets a table of 128 that doubles past its entry count would have: only the estimate uses it.
uint64_t bucketsFor(size_t entries)
{
    uint64_t buckets = kBuckets;
    while (entries > buckets)
        buckets *= 2;
    return buckets;
}

} // namespace

int32_t TelemetryWriteTables::addString(const char* text, uint32_t length)
{
    const int32_t index = nextString_++;
    strings_.emplace(std::string(text, length), index);
    return index;
}

int32_t TelemetryWriteTables::addTraits(const TelemetryTraits* traits)
{
    const int32_t index = nextTraits_++;
    traits_.emplace(traits, index);
    return index;
}

int32_t TelemetryWriteTables::addObject(const void* object)
{
    const int32_t index = nextObject_++;
    objects_.emplace(object, index);
    return index;
}

int32_t TelemetryWriteTables::findString(const char* text, uint32_t length) const
{
    auto found = strings_.find(std::string(text, length));
    return found == strings_.end() ? -1 : found->second;
}

int32_t TelemetryWriteTables::findTraits(const TelemetryTraits* traits) const
{
    auto found = traits_.find(traits);
    return found == traits_.end() ? -1 : found->second;
}

int32_t TelemetryWriteTables::findObject(const void* object) const
{
    auto found = objects_.find(object);
    return found == objects_.end() ? -1 : found->second;
}

void TelemetryWriteTables::clearStrings()
{
    strings_.clear();
    nextString_ = 0;
}

void TelemetryWriteTables::clearTraits()
{
    traits_.clear();
    nextTraits_ = 0;
}

void TelemetryWriteTables::clearObjects()
{
    objects_.clear();
    nextObject_ = 0;
}

void TelemetryWriteTables::clearAll()
{
    clearStrings();
    clearTraits();
    clearObjects();
}

uint64_t TelemetryWriteTables::memorySize() const
{
    return 8 * (bucketsFor(strings_.size()) + bucketsFor(traits_.size()) + bucketsFor(objects_.size())) + 168;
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
    uint8_t bytes[4];
    uint32_t count;
    value &= 0x1fffffff;
    if (value < 0x80) {
        bytes[0] = uint8_t(value);
        count = 1;
    } else if (value < 0x4000) {
        bytes[0] = uint8_t(0x80 | (value >> 7));
        bytes[1] = uint8_t(value & 0x7f);
        count = 2;
    } else if (value < 0x200000) {
        bytes[0] = uint8_t(0x80 | (value >> 14));
        bytes[1] = uint8_t(0x80 | ((value >> 7) & 0x7f));
        bytes[2] = uint8_t(value & 0x7f);
        count = 3;
    } else {
        bytes[0] = uint8_t(0x80 | (value >> 22));
        bytes[1] = uint8_t(0x80 | ((value >> 15) & 0x7f));
        bytes[2] = uint8_t(0x80 | ((value >> 8) & 0x7f));
        bytes[3] = uint8_t(value & 0xff);
        count = 4;
    }
    write(bytes, count);
}

void TelemetryOutput::writeDoubleBits(double value)
{
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(bits >> (56 - 8 * i));
    write(bytes, 8);
}

void TelemetryOutput::endValue(bool referenceCapable)
{
    if (--depth_ != 0)
        return;
    ++valuesWritten_;
    if (referenceCapable)
        endTopLevelValue();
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

void TelemetryOutput::writeInt64(int64_t value)
{
    if (value < kIntegerMin || value > kIntegerMax) {
        writeDouble(double(value));
        return;
    }
    ++depth_;
    writeByte(TelemetryValue::kInteger);
    writeU29(uint32_t(value));
    endValue(false);
}

void TelemetryOutput::writeUint64(uint64_t value)
{
    if (value > uint64_t(kIntegerMax)) {
        writeDouble(double(value));
        return;
    }
    writeInt64(int64_t(value));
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

void TelemetryOutput::writeStringBody(const char* bytes, uint32_t length)
{
    if (!bytes || length == 0) {
        writeByte(0x01);
        return;
    }
    TelemetryWriteTables& tables = context_.writeTables();
    const int32_t index = tables.findString(bytes, length);
    if (index >= 0) {
        writeU29(uint32_t(index) * 2);
        return;
    }
    tables.addString(bytes, length);
    writeU29(length * 2 + 1);
    write(reinterpret_cast<const uint8_t*>(bytes), length);
}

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
    writeByte(TelemetryValue::kString);
    writeStringBody(bytes, length);
    endValue(true);
}

void TelemetryOutput::writeString(const char* text)
{
    writeString(text, text ? uint32_t(std::strlen(text)) : 0);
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
        write(bytes->data(), bytes->length());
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
        write(reinterpret_cast<const uint8_t*>(xml->text().data()), uint32_t(xml->text().size()));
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
                write(bytes, width);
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
    writeByte(TelemetryValue::kObject);
    TelemetryWriteTables& tables = context_.writeTables();
    const int32_t index = tables.findObject(object);
    if (index >= 0) {
        writeU29(uint32_t(index) * 2);
        endValue(true);
        return;
    }
    if (object->transient())
        tables.reserveObjectIndex();
    else
        tables.addObject(object);

    const TelemetryTraits* traits = object->traits();
    const int32_t traitsIndex = tables.findTraits(traits);
    if (traitsIndex >= 0) {
        writeU29(uint32_t(traitsIndex) * 4 + 1);
    } else {
        if (traits->transient())
            tables.reserveTraitsIndex();
        else
            tables.addTraits(traits);
        const uint32_t count = traits->sealedCount();
        writeU29(count * 16 + 3 + (traits->dynamic() ? 8 : 0));
        writeStringBody(traits->className());
        for (uint32_t i = 0; i < count; ++i)
            writeStringBody(traits->memberName(i));
    }
    object->writeSealedMembers(*this);
    if (traits->dynamic()) {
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
