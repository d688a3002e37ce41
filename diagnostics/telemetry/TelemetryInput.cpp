#include "diagnostics/telemetry/TelemetryInput.h"

#include "diagnostics/telemetry/TelemetryCycleGroup.h"
#include "diagnostics/telemetry/TelemetryDecodedValues.h"
#include "diagnostics/telemetry/TelemetryGenericObject.h"
#include "diagnostics/telemetry/TelemetryObject.h"
#include "diagnostics/telemetry/TelemetryOutput.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace diag {

namespace {

// Traits of a registered class as they arrived: the member names and dynamic flag received, the
// class's own traits for the name and for making the instance.
class RegisteredClassTraits final : public TelemetryTraits
{
public:
    RegisteredClassTraits(const TelemetryTraits& registered, std::vector<std::string> members, bool dynamic)
        : registered_(registered), members_(std::move(members)), dynamic_(dynamic)
    {
    }
    TelemetrySerializable* createInstance(TelemetryCodecContext* context) const override
    {
        return registered_.createInstance(context);
    }
    const char* className() const override { return registered_.className(); }
    uint32_t sealedCount() const override { return uint32_t(members_.size()); }
    const char* memberName(uint32_t index) const override
    {
        return index < members_.size() ? members_[index].c_str() : nullptr;
    }
    bool dynamic() const override { return dynamic_; }

private:
    const TelemetryTraits& registered_;
    std::vector<std::string> members_;
    bool dynamic_;
};

int64_t truncated(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9.2e18)
        return INT64_MAX;
    if (value <= -9.2e18)
        return INT64_MIN;
    return int64_t(value);
}

} // namespace

TelemetryReadTables::~TelemetryReadTables() { clearObjects(); }

void TelemetryReadTables::addObject(TelemetryObject* object)
{
    object->addRef();
    objects_.push_back(object);
}

std::shared_ptr<const TelemetryTraits> TelemetryReadTables::traits(uint32_t index) const
{
    return index < traits_.size() ? traits_[index] : nullptr;
}

void TelemetryReadTables::checkpoint()
{
    savedStrings_ = strings_.size();
    savedTraits_ = traits_.size();
    savedObjects_ = objects_.size();
}

void TelemetryReadTables::rollBack()
{
    strings_.resize(std::min(savedStrings_, strings_.size()));
    traits_.resize(std::min(savedTraits_, traits_.size()));
    while (objects_.size() > savedObjects_) {
        TelemetryObject* object = objects_.back();
        objects_.pop_back();
        object->release();
    }
}

void TelemetryReadTables::clearObjects()
{
    std::vector<TelemetryObject*> objects;
    objects.swap(objects_);
    savedObjects_ = 0;
    for (TelemetryObject* object : objects)
        object->release();
}

void TelemetryReadTables::clearAll()
{
    clearObjects();
    clearStrings();
    clearTraits();
}

uint64_t TelemetryReadTables::memorySize() const
{
    uint64_t size = strings_.capacity() * sizeof(std::string) + traits_.capacity() * sizeof(traits_[0])
                    + objects_.capacity() * sizeof(TelemetryObject*);
    for (const std::string& text : strings_)
        size += text.capacity();
    return size + 168;
}

void TelemetryClassRegistry::add(const TelemetryTraits* traits) { classes_[traits->className()] = traits; }

const TelemetryTraits* TelemetryClassRegistry::lookup(const std::string& className) const
{
    auto found = classes_.find(className);
    return found == classes_.end() ? nullptr : found->second;
}

TelemetryInput::~TelemetryInput() = default;

bool TelemetryInput::fail(int32_t error)
{
    if (error_ == kNoError)
        error_ = error;
    return false;
}

bool TelemetryInput::readByte(uint8_t* byte)
{
    if (error_)
        return false;
    return read(byte, 1) == 1 || fail(kNeedData);
}

bool TelemetryInput::readMarker(uint8_t* marker)
{
    if (error_)
        return false;
    if (peekedMarker_ != kNoMarker) {
        *marker = peekedMarker_;
        peekedMarker_ = kNoMarker;
        return true;
    }
    return readByte(marker);
}

bool TelemetryInput::peekMarker(uint8_t* marker)
{
    if (error_)
        return false;
    if (peekedMarker_ == kNoMarker && !readByte(&peekedMarker_)) {
        peekedMarker_ = kNoMarker;
        *marker = kNoMarker;
        return false;
    }
    *marker = peekedMarker_;
    return true;
}

bool TelemetryInput::readU29(uint32_t* value)
{
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t byte;
        if (!readByte(&byte))
            return false;
        if (i == 3) {
            result = (result << 8) | byte;
            break;
        }
        result = (result << 7) | (byte & 0x7f);
        if (!(byte & 0x80))
            break;
    }
    *value = result;
    return true;
}

bool TelemetryInput::readDoubleBits(double* value)
{
    if (error_)
        return false;
    uint8_t bytes[8];
    if (read(bytes, 8) != 8)
        return fail(kNeedData);
    uint64_t bits = 0;
    for (uint8_t byte : bytes)
        bits = (bits << 8) | byte;
    *value = std::bit_cast<double>(bits);
    return true;
}

bool TelemetryInput::readStringBody(std::string* text)
{
    uint32_t header;
    if (!readU29(&header))
        return false;
    if (!(header & 1)) {
        const std::string* known = context_.readTables().string(header >> 1);
        if (!known)
            return fail(kMalformed);
        *text = *known;
        return true;
    }
    const uint32_t length = header >> 1;
    text->clear();
    if (length == 0)
        return true;
    if (available() < length)
        return fail(kNeedData);
    text->resize(length);
    if (read(reinterpret_cast<uint8_t*>(text->data()), length) != length)
        return fail(kNeedData);
    context_.readTables().addString(*text);
    return true;
}

void TelemetryInput::beginConstruction(TelemetryObject* object)
{
    underConstruction_.push_back(object);
    context_.readTables().addObject(object);
}

void TelemetryInput::endConstruction()
{
    underConstruction_.pop_back();
    if (underConstruction_.empty() && openCycleGroup_) {
        TelemetryCycleGroup* group = openCycleGroup_;
        openCycleGroup_ = nullptr;
        group->close();
    }
}

bool TelemetryInput::readReference(uint32_t index, TelemetryObject** object)
{
    TelemetryObject* found = context_.readTables().object(index);
    if (!found)
        return fail(kMalformed);
    bool cyclic = openCycleGroup_ && openCycleGroup_->contains(found);
    for (size_t i = 0; !cyclic && i < underConstruction_.size(); ++i)
        cyclic = underConstruction_[i] == found;
    if (cyclic) {
        if (!openCycleGroup_)
            openCycleGroup_ = new TelemetryCycleGroup;
        for (TelemetryObject* member : underConstruction_)
            openCycleGroup_->join(member);
    }
    found->addRef();
    *object = found;
    return true;
}

bool TelemetryInput::readBool(bool* value)
{
    uint8_t marker;
    if (!readMarker(&marker))
        return false;
    if (marker != TelemetryValue::kFalse && marker != TelemetryValue::kTrue)
        return fail(kMalformed);
    *value = marker == TelemetryValue::kTrue;
    return true;
}

bool TelemetryInput::readInt32(int32_t* value)
{
    uint8_t marker;
    if (!readMarker(&marker))
        return false;
    if (marker == TelemetryValue::kInteger) {
        uint32_t bits;
        if (!readU29(&bits))
            return false;
        *value = (bits & 0x10000000) ? int32_t(bits) - 0x20000000 : int32_t(bits);
        return true;
    }
    double number;
    if (marker != TelemetryValue::kDouble)
        return fail(kMalformed);
    if (!readDoubleBits(&number))
        return false;
    *value = int32_t(std::clamp<int64_t>(truncated(number), INT32_MIN, INT32_MAX));
    return true;
}

bool TelemetryInput::readUint32(uint32_t* value)
{
    uint8_t marker;
    if (!readMarker(&marker))
        return false;
    if (marker == TelemetryValue::kInteger)
        return readU29(value);
    double number;
    if (marker != TelemetryValue::kDouble)
        return fail(kMalformed);
    if (!readDoubleBits(&number))
        return false;
    *value = uint32_t(std::clamp<int64_t>(truncated(number), 0, UINT32_MAX));
    return true;
}

bool TelemetryInput::readDouble(double* value)
{
    uint8_t marker;
    if (!readMarker(&marker))
        return false;
    return marker == TelemetryValue::kDouble ? readDoubleBits(value) : fail(kMalformed);
}

bool TelemetryInput::readString(std::optional<std::string>* value)
{
    uint8_t marker;
    if (!readMarker(&marker))
        return false;
    if (marker <= TelemetryValue::kNull) {
        value->reset();
        return true;
    }
    if (marker != TelemetryValue::kString)
        return fail(kMalformed);
    std::string text;
    if (!readStringBody(&text))
        return false;
    *value = std::move(text);
    return true;
}

bool TelemetryInput::readArray(TelemetryArray** array)
{
    *array = nullptr;
    uint8_t marker;
    if (!peekMarker(&marker))
        return false;
    if (marker <= TelemetryValue::kNull || marker == TelemetryValue::kArray) {
        TelemetryValue value;
        if (!readValue(&value))
            return false;
        if (TelemetryObject* object = value.asObject()) {
            object->addRef();
            *array = static_cast<TelemetryArray*>(object);
        }
        return true;
    }
    auto* wrapper = new TelemetryArray(false);
    TelemetryValue single;
    if (!readValue(&single)) {
        wrapper->release();
        return fail(kMalformed);
    }
    wrapper->dense().push_back(std::move(single));
    *array = wrapper;
    return true;
}

bool TelemetryInput::skipValue()
{
    TelemetryValue value;
    return readValue(&value);
}

bool TelemetryInput::readValue(TelemetryValue* value)
{
    uint8_t marker;
    if (!readMarker(&marker))
        return false;
    if (marker > TelemetryValue::kDictionary)
        return fail(kMalformed);
    if (++nesting_ > kMaximumNesting) {
        --nesting_;
        return fail(kMalformed);
    }
    const bool read = readBody(marker, value);
    --nesting_;
    return read;
}

bool TelemetryInput::readBody(uint8_t marker, TelemetryValue* value)
{
    switch (marker) {
    case TelemetryValue::kUndefined:
    case TelemetryValue::kNull:
        *value = TelemetryValue::null();
        return true;
    case TelemetryValue::kFalse:
    case TelemetryValue::kTrue:
        *value = TelemetryValue::boolean(marker == TelemetryValue::kTrue);
        return true;
    case TelemetryValue::kInteger: {
        uint32_t bits;
        if (!readU29(&bits))
            return false;
        *value = TelemetryValue::integer((bits & 0x10000000) ? int32_t(bits) - 0x20000000 : int32_t(bits));
        return true;
    }
    case TelemetryValue::kDouble: {
        double number;
        if (!readDoubleBits(&number))
            return false;
        *value = TelemetryValue::number(number);
        return true;
    }
    case TelemetryValue::kString: {
        std::string text;
        if (!readStringBody(&text))
            return false;
        *value = TelemetryValue::string(text.data(), uint32_t(text.size()));
        return true;
    }
    case TelemetryValue::kObject:
        return readObjectBody(value);
    case TelemetryValue::kArray:
        return readArrayBody(value);
    case TelemetryValue::kIntVector:
    case TelemetryValue::kUintVector:
    case TelemetryValue::kDoubleVector:
    case TelemetryValue::kObjectVector:
        return readVectorBody(marker, value);
    case TelemetryValue::kDictionary:
        return readDictionaryBody(value);
    default:
        break;
    }

    // Dates, byte arrays and XML: a reference or a counted body.
    uint32_t header;
    if (!readU29(&header))
        return false;
    const auto type = TelemetryValue::Type(marker);
    if (!(header & 1)) {
        TelemetryObject* object;
        if (!readReference(header >> 1, &object))
            return false;
        *value = TelemetryValue::adopt(type, object);
        return true;
    }
    const uint32_t length = header >> 1;
    TelemetryObject* made;
    if (marker == TelemetryValue::kDate) {
        double millis;
        if (!readDoubleBits(&millis))
            return false;
        made = new TelemetryDate(millis);
    } else {
        if (available() < length)
            return fail(kNeedData);
        std::vector<uint8_t> bytes(length);
        if (length && read(bytes.data(), length) != length)
            return fail(kNeedData);
        if (marker == TelemetryValue::kByteArray)
            made = new TelemetryByteArray(bytes.data(), length, true);
        else
            made = new TelemetryXml(std::string(bytes.begin(), bytes.end()), marker == TelemetryValue::kXmlDocument);
    }
    context_.readTables().addObject(made);
    *value = TelemetryValue::adopt(type, made);
    return true;
}

bool TelemetryInput::readObjectBody(TelemetryValue* value)
{
    uint32_t header;
    if (!readU29(&header))
        return false;
    if (!(header & 1)) {
        TelemetryObject* object;
        if (!readReference(header >> 1, &object))
            return false;
        *value = TelemetryValue::adopt(TelemetryValue::kObject, object);
        return true;
    }
    TelemetryReadTables& tables = context_.readTables();
    std::shared_ptr<const TelemetryTraits> traits;
    if ((header & 3) == 1) {
        traits = tables.traits(header >> 2);
        if (!traits)
            return fail(kMalformed);
    } else {
        std::string className;
        if (!readStringBody(&className))
            return false;
        const uint32_t count = header >> 4;
        const bool dynamic = header & 8;
        // Every name takes at least a byte: a count beyond the bytes there waits for them.
        if (count > available())
            return fail(kNeedData);
        std::vector<std::string> members(count);
        for (std::string& member : members) {
            if (!readStringBody(&member))
                return false;
        }
        if (const TelemetryTraits* registered = context_.classRegistry().lookup(className)) {
            traits = std::make_shared<RegisteredClassTraits>(*registered, std::move(members), dynamic);
        } else {
            auto anonymous = std::make_shared<TelemetryAnonymousTraits>(std::move(className), std::move(members), dynamic);
            anonymous->setSelf(anonymous);
            traits = anonymous;
        }
        tables.addTraits(traits);
    }

    TelemetrySerializable* object = traits->createInstance(&context_);
    if (!object)
        return fail(kAllocation);
    beginConstruction(object);
    for (uint32_t i = 0; i < traits->sealedCount() && !error_; ++i) {
        if (!object->readSealedMember(*this, traits->memberName(i)) && !error_)
            skipValue();
    }
    if (traits->dynamic()) {
        std::string name;
        while (!error_ && readStringBody(&name) && !name.empty()) {
            if (!object->readDynamicMember(*this, name.c_str()) && !error_)
                skipValue();
        }
    }
    endConstruction();
    if (error_) {
        object->release();
        return false;
    }
    *value = TelemetryValue::adopt(TelemetryValue::kObject, object);
    return true;
}

bool TelemetryInput::readArrayBody(TelemetryValue* value)
{
    uint32_t header;
    if (!readU29(&header))
        return false;
    if (!(header & 1)) {
        TelemetryObject* object;
        if (!readReference(header >> 1, &object))
            return false;
        *value = TelemetryValue::adopt(TelemetryValue::kArray, object);
        return true;
    }
    const uint32_t count = header >> 1;
    if (count > available())
        return fail(kNeedData);
    auto* array = new TelemetryArray(true);
    beginConstruction(array);
    std::string name;
    while (!error_ && readStringBody(&name) && !name.empty()) {
        TelemetryValue member;
        if (readValue(&member))
            array->associative().emplace_back(name, std::move(member));
    }
    for (uint32_t i = 0; i < count && !error_; ++i) {
        TelemetryValue element;
        if (readValue(&element))
            array->dense().push_back(std::move(element));
    }
    endConstruction();
    if (error_) {
        array->release();
        return false;
    }
    *value = TelemetryValue::adopt(TelemetryValue::kArray, array);
    return true;
}

bool TelemetryInput::readVectorBody(uint8_t marker, TelemetryValue* value)
{
    const auto type = TelemetryValue::Type(marker);
    uint32_t header;
    if (!readU29(&header))
        return false;
    if (!(header & 1)) {
        TelemetryObject* object;
        if (!readReference(header >> 1, &object))
            return false;
        *value = TelemetryValue::adopt(type, object);
        return true;
    }
    const uint32_t length = header >> 1;
    uint8_t fixed;
    if (!readByte(&fixed))
        return false;
    const uint64_t width = marker == TelemetryValue::kDoubleVector ? 8 : marker == TelemetryValue::kObjectVector ? 1 : 4;
    if (uint64_t(length) * width > available())
        return fail(kNeedData);
    auto* vector = new TelemetryVector(TelemetryVector::ElementType(marker), fixed != 0);
    if (marker != TelemetryValue::kObjectVector) {
        context_.readTables().addObject(vector);
        vector->numbers().reserve(length);
        for (uint32_t i = 0; i < length; ++i) {
            uint8_t bytes[8];
            read(bytes, uint32_t(width));
            uint64_t element = 0;
            for (uint32_t b = 0; b < width; ++b)
                element = (element << 8) | bytes[b];
            vector->numbers().push_back(element);
        }
        *value = TelemetryValue::adopt(type, vector);
        return true;
    }
    beginConstruction(vector);
    readStringBody(&vector->typeName());
    for (uint32_t i = 0; i < length && !error_; ++i) {
        TelemetryValue element;
        if (readValue(&element))
            vector->values().push_back(std::move(element));
    }
    endConstruction();
    if (error_) {
        vector->release();
        return false;
    }
    *value = TelemetryValue::adopt(type, vector);
    return true;
}

bool TelemetryInput::readDictionaryBody(TelemetryValue* value)
{
    uint32_t header;
    if (!readU29(&header))
        return false;
    if (!(header & 1)) {
        TelemetryObject* object;
        if (!readReference(header >> 1, &object))
            return false;
        *value = TelemetryValue::adopt(TelemetryValue::kDictionary, object);
        return true;
    }
    const uint32_t count = header >> 1;
    if (available() < header)
        return fail(kNeedData);
    uint8_t weakKeys;
    if (!readByte(&weakKeys))
        return false;
    auto* dictionary = new TelemetryDictionary(weakKeys != 0);
    beginConstruction(dictionary);
    for (uint32_t i = 0; i < count && !error_; ++i) {
        TelemetryValue key;
        TelemetryValue entry;
        if (readValue(&key) && readValue(&entry))
            dictionary->set(std::move(key), std::move(entry));
    }
    endConstruction();
    if (error_) {
        dictionary->release();
        return false;
    }
    *value = TelemetryValue::adopt(TelemetryValue::kDictionary, dictionary);
    return true;
}

} // namespace diag
