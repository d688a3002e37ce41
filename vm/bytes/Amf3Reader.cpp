#include "vm/bytes/Amf3Reader.h"

#include "vm/abc/Multiname.h"
#include "vm/bytes/Amf3Externalizer.h"
#include "vm/bytes/Amf3TraitsInfo.h"
#include "vm/bytes/Amf3TypeHook.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/bytes/ClassAliasRegistry.h"
#include "vm/bytes/ObjectInput.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DateClass.h"
#include "vm/objects/DateObject.h"
#include "vm/objects/DictionaryObject.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VectorClass.h"
#include "vm/xml/XMLClass.h"

#include <cmath>
#include <memory>
#include <vector>

namespace vm {

namespace {

constexpr int32_t kDateClassId = 33;
constexpr int32_t kDictionaryClassId = 43;
constexpr int32_t kVectorClassId = 10;
constexpr double kMaxTimeValue = 8.64e15;

} // namespace

Amf3Reader::Amf3Reader(Toplevel* toplevel, DataInput& source, const ClassAliasRegistry* aliases)
    : toplevel_(toplevel), source_(source), aliases_(aliases), scriptExternalizer_(toplevel),
      externalizer_(&scriptExternalizer_), strings_(toplevel->core()->collector()),
      objects_(toplevel->core()->collector()), sealedNames_(toplevel->core()->collector()),
      classes_(toplevel->core()->collector())
{
    objectEncoding = kAmf3;
    endian = kBigEndian;
}

uint32_t Amf3Reader::bytesAvailable()
{
    return source_.bytesAvailable();
}

void Amf3Reader::read(void* bytes, uint32_t count)
{
    source_.read(bytes, count);
}

uint32_t Amf3Reader::readU29()
{
    uint32_t value = 0;
    for (int i = 0; i < 3; ++i) {
        uint32_t byte = readUnsignedByte();
        if (!(byte & 0x80))
            return value << 7 | byte;
        value = value << 7 | (byte & 0x7F);
    }
    return value << 8 | readUnsignedByte();
}

void Amf3Reader::checkCount(uint32_t count, uint32_t unitSize)
{
    // Sizing comes after the input proves it holds that many units.
    if (uint64_t(count) * unitSize > bytesAvailable())
        throwEOFError();
}

String* Amf3Reader::readString()
{
    uint32_t header = readU29();
    if (!(header & 1)) {
        uint32_t index = header >> 1;
        if (index >= strings_.length())
            throwRangeError();
        return static_cast<String*>(atomPointer(strings_.get(index)));
    }
    uint32_t length = header >> 1;
    VMCore* core = toplevel_->core();
    if (length == 0)
        return core->emptyString();
    checkCount(length, 1);
    std::vector<uint8_t> bytes(length);
    read(bytes.data(), length);
    String* string = core->internStringUTF8(bytes.data(), int32_t(length));
    strings_.add(string->toAtom());
    return string;
}

Atom Amf3Reader::objectAt(uint32_t index)
{
    if (index >= objects_.length())
        throwRangeError();
    return objects_.get(index);
}

void Amf3Reader::addObject(Atom object)
{
    objects_.add(object);
}

void Amf3Reader::storeProperty(VMObject* object, String* name, Atom value)
{
    // A member the object refuses does not stop the decoding.
    VMCore* core = toplevel_->core();
    TryFrame frame(core);
    frame.catchAction = TryFrame::kCatchHere;
    try {
        Multiname member;
        if (Amf3TraitsInfo::findPublicMember(object->traits(), name, member))
            toplevel_->setProperty(object->toAtom(), &member, value, object->vtable());
        else
            toplevel_->setPublicProperty(object->toAtom(), name, value);
        frame.leave();
    } catch (const ScriptUnwind&) {
        frame.beginCatch();
        core->console.writeString(core->atomToString(core->currentException->value)).writeChar('\n');
    }
}

Atom Amf3Reader::readValue()
{
    VMCore* core = toplevel_->core();
    if (uintptr_t(__builtin_frame_address(0)) < core->checkedStackLimit)
        core->handleStackCheckFailure(toplevel_);
    uint8_t marker = uint8_t(readUnsignedByte());
    Atom hooked;
    if (hook_ && hook_->readValue(*this, marker, hooked))
        return hooked;
    switch (marker) {
    case 0x00:
        return kUndefinedAtom;
    case 0x01:
        return kNullObjectAtom;
    case 0x02:
        return kFalseAtom;
    case 0x03:
        return kTrueAtom;
    case 0x04: {
        uint32_t value = readU29();
        return core->intToAtom(int32_t(value << 3) >> 3);
    }
    case 0x05:
        return core->doubleToAtom(readDouble());
    case 0x06:
        return readString()->toAtom();
    case 0x07:
    case 0x0B:
        return readXml();
    case 0x08:
        return readDate();
    case 0x09:
        return readArray();
    case 0x0A:
        return readObjectBody();
    case 0x0C:
        return readByteArray();
    case 0x0D:
    case 0x0E:
    case 0x0F:
    case 0x10:
        return readVector(marker);
    case 0x11:
        return readDictionary();
    case 0x12:
    case 0x13: {
        uint32_t header = readU29();
        if (!(header & 1))
            return objectAt(header >> 1);
        readUnsignedByte();
        toplevel_->throwArgumentError(2004);
    }
    default:
        break;
    }
    // Markers from 0x14 up.
    throwRangeError();
}

Atom Amf3Reader::readXml()
{
    uint32_t header = readU29();
    if (!(header & 1))
        return objectAt(header >> 1);
    uint32_t length = header >> 1;
    checkCount(length, 1);
    std::vector<uint8_t> bytes(length);
    if (length)
        read(bytes.data(), length);
    String* text = toplevel_->core()->newStringUTF8(bytes.data(), int32_t(length));
    Atom argv[2] = {kNullObjectAtom, text->toAtom()};
    Atom xml = requireClass(XMLClass::kClassId)->construct(1, argv);
    addObject(xml);
    return xml;
}

Atom Amf3Reader::readDate()
{
    uint32_t header = readU29();
    if (!(header & 1))
        return objectAt(header >> 1);
    double time = readDouble();
    if (std::isnan(time) || std::fabs(time) > kMaxTimeValue)
        time = NAN;
    else
        time = std::trunc(time) + 0.0;
    ClassClosure* dateClass = toplevel_->classIfCreated(kDateClassId);
    if (!dateClass)
        throwRangeError();
    Atom date = static_cast<DateClass*>(dateClass)->newDate(time)->toAtom();
    addObject(date);
    return date;
}

Atom Amf3Reader::readArray()
{
    uint32_t header = readU29();
    if (!(header & 1))
        return objectAt(header >> 1);
    uint32_t count = header >> 1;
    checkCount(count, 1);
    auto* arrayClass = static_cast<ArrayClass*>(toplevel_->getClass(kClassArray));
    if (!arrayClass)
        throwRangeError();
    ArrayObject* array = arrayClass->newArray(count);
    addObject(array->toAtom());
    for (;;) {
        String* name = readString();
        if (name->length() == 0)
            break;
        Atom value = readValue();
        storeProperty(array, name, value);
    }
    for (uint32_t i = 0; i < count; ++i)
        array->setUintProperty(i, readValue());
    return array->toAtom();
}

ClassClosure* Amf3Reader::requireClass(int32_t classId)
{
    ClassClosure* found = toplevel_->classIfCreated(classId);
    if (!found)
        throwRangeError();
    return found;
}

Atom Amf3Reader::readByteArray()
{
    uint32_t header = readU29();
    if (!(header & 1))
        return objectAt(header >> 1);
    uint32_t length = header >> 1;
    checkCount(length, 1);
    auto* byteArrayClass = static_cast<ByteArrayClass*>(requireClass(ByteArrayClass::kClassId));
    ByteArrayObject* object = byteArrayClass->newByteArray();
    addObject(object->toAtom());
    ByteArray& bytes = object->bytes();
    bytes.setLength(length);
    if (length)
        read(bytes.writableData(), length);
    return object->toAtom();
}

Atom Amf3Reader::readVector(uint8_t marker)
{
    uint32_t header = readU29();
    if (!(header & 1))
        return objectAt(header >> 1);
    uint32_t count = header >> 1;
    bool fixed = readUnsignedByte() != 0;
    static constexpr uint32_t kUnitSizes[] = {4, 4, 8, 1};
    TypedVectorObject* vector;
    if (marker == 0x10) {
        String* typeName = readString();
        ClassClosure* elementClass = typeName->equalsLatin1("*") ? nullptr : classForAlias(typeName);
        checkCount(count, kUnitSizes[marker - 0x0D]);
        vector = static_cast<VectorClass*>(requireClass(kVectorClassId))->newVectorOf(elementClass, count);
    } else {
        checkCount(count, kUnitSizes[marker - 0x0D]);
        int32_t classId = VectorClass::kIntVectorClassId + (marker - 0x0D);
        vector = static_cast<TypedVectorClass*>(requireClass(classId))->newVector(count, false);
    }
    addObject(vector->toAtom());
    VMCore* core = toplevel_->core();
    for (uint32_t i = 0; i < count; ++i) {
        Atom element;
        if (marker == 0x0D)
            element = core->intToAtom(readInt());
        else if (marker == 0x0E)
            element = core->uintToAtom(readUnsignedInt());
        else if (marker == 0x0F)
            element = core->doubleToAtom(readDouble());
        else
            element = readValue();
        vector->storeAt(i, element);
    }
    vector->setFixed(fixed);
    return vector->toAtom();
}

Atom Amf3Reader::readDictionary()
{
    uint32_t header = readU29();
    if (!(header & 1))
        return objectAt(header >> 1);
    uint32_t count = header >> 1;
    bool weakKeys = readUnsignedByte() != 0;
    // Every entry takes at least a key byte and a value byte.
    checkCount(count, 2);
    auto* dictionary = static_cast<DictionaryObject*>(requireClass(kDictionaryClassId)->newInstance());
    dictionary->init(weakKeys);
    addObject(dictionary->toAtom());
    VMCore* core = toplevel_->core();
    for (uint32_t i = 0; i < count; ++i) {
        Atom key = readValue();
        Atom value = readValue();
        bool stringKey = atomKind(key) == kStringTag && !atomIsNull(key);
        bool objectKey = atomKind(key) == kObjectTag && !atomIsNull(key);
        if (!stringKey && !objectKey)
            toplevel_->throwArgumentError(2004);
        if (stringKey)
            key = core->internString(static_cast<String*>(atomPointer(key)))->toAtom();
        dictionary->setAtomProperty(key, value);
    }
    return dictionary->toAtom();
}

void Amf3Reader::readExternal(VMObject* object)
{
    auto input = std::make_shared<ObjectInput>(toplevel_, this);
    // Unbound however the call ends, so that an input kept by the object never reaches this reader again.
    struct Unbind {
        ObjectInput& input;
        ~Unbind() { input.unbind(); }
    } unbind {*input};
    externalizer_->readExternal(object, input);
}

ClassClosure* Amf3Reader::classForAlias(String* alias)
{
    return aliases_ ? aliases_->classForAlias(alias) : toplevel_->objectClass();
}

Atom Amf3Reader::readObjectBody()
{
    uint32_t header = readU29();
    if (!(header & 1))
        return objectAt(header >> 1);
    TraitsRecord record;
    if ((header & 3) == 1) {
        uint32_t index = header >> 2;
        if (index >= traits_.size())
            throwRangeError();
        record = traits_[index];
    } else {
        record.dynamic = (header & 8) != 0;
        record.externalizable = (header & 4) != 0;
        record.nameCount = header >> 4;
        String* alias = readString();
        record.classObject = alias->length() ? classForAlias(alias) : toplevel_->objectClass();
        if (record.externalizable
            && (!externalizer_ || !record.classObject
                || !externalizer_->isExternalizable(record.classObject->instanceTraits())))
            toplevel_->throwArgumentError(2173, alias);
        if (!record.classObject)
            throwRangeError();
        classes_.add(record.classObject->toAtom());
        checkCount(record.nameCount, 1);
        record.firstName = sealedNames_.length();
        for (uint32_t i = 0; i < record.nameCount; ++i)
            sealedNames_.add(readString()->toAtom());
        traits_.push_back(record);
    }
    VMObject* object = record.classObject->newInstance();
    addObject(object->toAtom());
    if (record.externalizable) {
        readExternal(object);
        return object->toAtom();
    }
    for (uint32_t i = 0; i < record.nameCount; ++i) {
        auto* name = static_cast<String*>(atomPointer(sealedNames_.get(record.firstName + i)));
        storeProperty(object, name, readValue());
    }
    if (record.dynamic) {
        for (;;) {
            String* name = readString();
            if (name->length() == 0)
                break;
            storeProperty(object, name, readValue());
        }
    }
    return object->toAtom();
}

} // namespace vm
