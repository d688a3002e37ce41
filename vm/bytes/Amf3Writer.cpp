#include "vm/bytes/Amf3Writer.h"

#include "vm/abc/AtomHashtableObject.h"
#include "vm/bytes/Amf3Externalizer.h"
#include "vm/bytes/Amf3TypeHook.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/bytes/ClassAliasRegistry.h"
#include "vm/bytes/ObjectEncodingClass.h"
#include "vm/bytes/ObjectOutput.h"
#include "vm/bytes/U29.h"
#include "vm/abc/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/DateObject.h"
#include "vm/objects/DictionaryObject.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"
#include "vm/types/VectorClass.h"
#include "vm/xml/XMLObject.h"

#include <memory>

namespace vm {

namespace {

enum Marker : uint8_t {
    kUndefined = 0x00,
    kNull = 0x01,
    kFalse = 0x02,
    kTrue = 0x03,
    kInteger = 0x04,
    kDouble = 0x05,
    kString = 0x06,
    kDate = 0x08,
    kArray = 0x09,
    kObject = 0x0A,
    kXml = 0x0B,
    kByteArray = 0x0C,
    kIntVector = 0x0D,
    kUIntVector = 0x0E,
    kDoubleVector = 0x0F,
    kObjectVector = 0x10,
    kDictionary = 0x11,
};

constexpr int32_t kDateBuiltinClassId = 33;
constexpr int32_t kDictionaryBuiltinClassId = 43;

constexpr int64_t kIntegerMin = -(int64_t(1) << 28);
constexpr int64_t kIntegerMax = (int64_t(1) << 28) - 1;

// Whether the object is an instance of the builtin class of that id.
bool isInstanceOfClass(VMObject* object, int32_t classId)
{
    ClassClosure* wanted = object->toplevel()->classIfCreated(classId);
    Traits* traits = object->traits();
    return wanted && traits && wanted->instanceVTable() && traits->isSubtypeOf(wanted->instanceVTable()->traits());
}

bool isFunctionValue(Atom value)
{
    return atomKind(value) == kObjectTag && !atomIsNull(value)
           && static_cast<VMObject*>(atomPointer(value))->isFunction();
}

std::string utf8Of(String* string)
{
    Utf8Buffer utf8(string);
    return std::string(utf8.c_str(), size_t(utf8.length()));
}

} // namespace

Amf3Writer::Amf3Writer(Toplevel* toplevel, DataOutput& target, const ClassAliasRegistry* aliases)
    : toplevel_(toplevel), target_(target), aliases_(aliases), scriptExternalizer_(toplevel),
      externalizer_(&scriptExternalizer_), written_(toplevel->core()->collector())
{
    objectEncoding = kAmf3;
    endian = kBigEndian;
}

void Amf3Writer::write(const void* bytes, uint32_t count)
{
    target_.write(bytes, count);
}

void Amf3Writer::writeU29(uint32_t value)
{
    if (value >= 0x20000000)
        throwRangeError();
    uint8_t bytes[4];
    write(bytes, encodeU29(value, bytes));
}

uint32_t Amf3Writer::writeUtf8Body(const std::string& utf8)
{
    auto found = strings_.find(utf8);
    if (found != strings_.end()) {
        writeU29(found->second << 1);
        return found->second;
    }
    if (utf8.size() >= 0x10000000)
        throwRangeError();
    writeU29(uint32_t(utf8.size()) << 1 | 1);
    write(utf8.data(), uint32_t(utf8.size()));
    auto index = uint32_t(strings_.size());
    strings_.emplace(utf8, index);
    return index;
}

void Amf3Writer::writeXmlText(String* text)
{
    // XML text is never entered in the string table.
    std::string utf8 = utf8Of(text);
    if (utf8.size() >= 0x10000000)
        throwRangeError();
    writeU29(uint32_t(utf8.size()) << 1 | 1);
    if (!utf8.empty())
        write(utf8.data(), uint32_t(utf8.size()));
}

void Amf3Writer::writeString(String* string)
{
    if (string->length() == 0) {
        writeU29(1);
        return;
    }
    // Property and class names are interned: most strings are found by identity, without conversion.
    if (!string->isInterned()) {
        writeUtf8Body(utf8Of(string));
        return;
    }
    auto found = internedStrings_.find(string);
    if (found != internedStrings_.end()) {
        writeU29(found->second << 1);
        return;
    }
    internedStrings_.emplace(string, writeUtf8Body(utf8Of(string)));
    written_.add(string->toAtom());
}

void Amf3Writer::writeDynamicProperty(String* name, Atom value)
{
    if (!name)
        toplevel_->throwTypeError(2007, toplevel_->core()->newConstantString("name"));
    writeString(name);
    writeValue(value);
}

bool Amf3Writer::writeReferenceOrAdd(VMObject* object)
{
    auto found = objects_.find(object);
    if (found != objects_.end()) {
        writeU29(found->second << 1);
        return true;
    }
    auto index = uint32_t(objects_.size());
    objects_.emplace(object, index);
    written_.add(object->toAtom());
    return false;
}

void Amf3Writer::writeValue(Atom value)
{
    if (hook_ && hook_->writeValue(*this, value))
        return;
    VMCore* core = toplevel_->core();
    switch (atomKind(value)) {
    case kUndefinedTag:
        writeByte(kUndefined);
        return;
    case kBooleanTag:
        writeByte(value == kTrueAtom ? kTrue : kFalse);
        return;
    case kIntegerTag: {
        int64_t integer = atomIntegerValue(value);
        if (integer >= kIntegerMin && integer <= kIntegerMax) {
            writeByte(kInteger);
            writeU29(uint32_t(integer) & 0x1FFFFFFF);
        } else {
            writeByte(kDouble);
            writeDouble(double(integer));
        }
        return;
    }
    case kDoubleTag:
        writeByte(kDouble);
        writeDouble(core->atomToNumber(value));
        return;
    default:
        break;
    }
    if (atomIsNull(value)) {
        writeByte(kNull);
        return;
    }
    if (atomKind(value) == kStringTag) {
        writeByte(kString);
        writeString(static_cast<String*>(atomPointer(value)));
        return;
    }
    if (atomKind(value) == kNamespaceTag)
        toplevel_->throwArgumentError(2004);
    auto* object = static_cast<VMObject*>(atomPointer(value));
    if (object->isFunction()) {
        writeByte(kUndefined);
        return;
    }
    if (XMLObject* xml = XMLObject::asXML(value)) {
        writeByte(kXml);
        if (!writeReferenceOrAdd(object))
            writeXmlText(xml->toXMLString());
        return;
    }
    if (isInstanceOfClass(object, kDateBuiltinClassId)) {
        writeByte(kDate);
        if (!writeReferenceOrAdd(object)) {
            writeU29(1);
            writeDouble(static_cast<DateObject*>(object)->value());
        }
        return;
    }
    if (ArrayObject* array = ArrayObject::fromAtom(value)) {
        writeByte(kArray);
        if (!writeReferenceOrAdd(object))
            writeArray(array);
        return;
    }
    if (ByteArrayObject* bytes = ByteArrayObject::fromAtom(value)) {
        writeByte(kByteArray);
        if (!writeReferenceOrAdd(object)) {
            ByteArray& array = bytes->bytes();
            if (array.length() >= 0x10000000)
                throwRangeError();
            writeU29(array.length() << 1 | 1);
            if (array.length())
                write(array.data(), array.length());
        }
        return;
    }
    if (isInstanceOfClass(object, kDictionaryBuiltinClassId)) {
        writeByte(kDictionary);
        if (!writeReferenceOrAdd(object))
            writeDictionary(static_cast<DictionaryObject*>(object));
        return;
    }
    for (int32_t id = VectorClass::kObjectVectorClassId; id <= VectorClass::kDoubleVectorClassId; ++id) {
        if (isInstanceOfClass(object, id)) {
            writeVector(static_cast<TypedVectorObject*>(object));
            return;
        }
    }
    writePlainObject(object);
}

void Amf3Writer::writePlainObject(VMObject* object)
{
    writeByte(kObject);
    if (!writeReferenceOrAdd(object))
        writeObject(object);
}

void Amf3Writer::writeDictionary(DictionaryObject* dictionary)
{
    uint32_t count = 0;
    for (int32_t index = dictionary->nextNameIndex(0); index > 0; index = dictionary->nextNameIndex(index))
        ++count;
    writeU29(count << 1 | 1);
    writeByte(dictionary->getTable()->weakKeys() ? 1 : 0);
    VMCore* core = toplevel_->core();
    for (int32_t index = dictionary->nextNameIndex(0); index > 0; index = dictionary->nextNameIndex(index)) {
        Atom key = dictionary->nextName(index);
        writeValue(atomIsInteger(key) ? core->atomToString(key)->toAtom() : key);
        writeValue(dictionary->nextValue(index));
    }
}

void Amf3Writer::writeVector(TypedVectorObject* vector)
{
    TypedVectorClass* vectorClass = vector->vectorClass();
    uint8_t marker = kObjectVector;
    switch (vectorClass->elementKind()) {
    case TypedVectorClass::ElementKind::Int:
        marker = kIntVector;
        break;
    case TypedVectorClass::ElementKind::UInt:
        marker = kUIntVector;
        break;
    case TypedVectorClass::ElementKind::Double:
        marker = kDoubleVector;
        break;
    case TypedVectorClass::ElementKind::Object:
        break;
    }
    writeByte(marker);
    if (writeReferenceOrAdd(vector))
        return;
    uint32_t length = vector->getLength();
    if (length >= 0x10000000)
        throwRangeError();
    writeU29(length << 1 | 1);
    writeByte(vector->isFixed() ? 1 : 0);
    VMCore* core = toplevel_->core();
    if (marker == kObjectVector) {
        Traits* elementType = vectorClass->elementType();
        writeString(elementType ? aliasOf(elementType) : core->newConstantString("*"));
    }
    for (uint32_t i = 0; i < length; ++i) {
        Atom element = vector->elementAt(i);
        if (marker == kIntVector)
            writeInt(core->atomToInt32(element));
        else if (marker == kUIntVector)
            writeUnsignedInt(uint32_t(core->atomToNumber(element)));
        else if (marker == kDoubleVector)
            writeDouble(core->atomToNumber(element));
        else
            writeValue(element);
    }
}

String* Amf3Writer::aliasOf(Traits* traits)
{
    return aliases_ ? aliases_->aliasOfClass(traits) : toplevel_->core()->emptyString();
}

void Amf3Writer::writeArray(ArrayObject* array)
{
    uint32_t length = array->getLength();
    uint32_t leading = 0;
    while (leading < length && array->hasUintProperty(leading))
        ++leading;
    // The dense part ends at the first function value, which the associative
    // part then skips together with every later index.
    uint32_t dense = 0;
    int32_t index = array->nextNameIndex(0);
    while (index > 0 && dense < leading && !isFunctionValue(array->nextValue(index))) {
        ++dense;
        index = array->nextNameIndex(index);
    }
    writeU29(dense << 1 | 1);
    VMCore* core = toplevel_->core();
    for (; index > 0; index = array->nextNameIndex(index)) {
        Atom item = array->nextValue(index);
        if (isFunctionValue(item))
            continue;
        writeString(core->atomToString(array->nextName(index)));
        writeValue(item);
    }
    writeU29(1);
    for (uint32_t i = 0; i < dense; ++i)
        writeValue(array->getUintProperty(i));
}

void Amf3Writer::writeExternalObject(VMObject* object, bool newTraits)
{
    Traits* traits = object->traits();
    if (newTraits) {
        // The class name is all the reader has to find the class again.
        String* alias = aliasOf(traits);
        if (alias->length() == 0)
            toplevel_->throwArgumentError(2004);
        uint32_t infoIndex = uint32_t(traitsInfo_.size());
        // The record stands in the table only so that indexes keep their order.
        traitsInfo_.emplace_back(nullptr);
        traitsIndex_.emplace(traits, infoIndex);
        writeU29((traits->isDynamic() ? 8 : 0) | 7);
        writeString(alias);
    } else {
        writeU29(traitsIndex_.find(traits)->second << 2 | 1);
    }
    auto output = std::make_shared<ObjectOutput>(toplevel_, this);
    // Unbound however the call ends, so that an output kept by the object never reaches this writer again.
    struct Unbind {
        ObjectOutput& output;
        ~Unbind() { output.unbind(); }
    } unbind {*output};
    externalizer_->writeExternal(object, output);
}

void Amf3Writer::writeObject(VMObject* object)
{
    Traits* traits = object->traits();
    ClassClosure* objectClass = toplevel_->objectClass();
    bool plain = !traits || (objectClass && traits == objectClass->instanceTraits());
    uint32_t infoIndex;
    auto found = traitsIndex_.find(traits);
    if (!plain && externalizer_ && externalizer_->isExternalizable(traits)) {
        writeExternalObject(object, found == traitsIndex_.end());
        return;
    }
    if (found != traitsIndex_.end()) {
        infoIndex = found->second;
        writeU29(infoIndex << 2 | 1);
    } else {
        infoIndex = uint32_t(traitsInfo_.size());
        traitsInfo_.emplace_back(plain ? nullptr : traits);
        traitsIndex_.emplace(traits, infoIndex);
        const Amf3TraitsInfo& info = traitsInfo_.back();
        if (info.sealedCount() >= 0x1000000)
            throwRangeError();
        writeU29(info.sealedCount() << 4 | (info.dynamic() ? 8 : 0) | 3);
        String* alias = aliases_ && !plain ? aliases_->aliasOfClass(traits) : toplevel_->core()->emptyString();
        writeString(alias);
        for (uint32_t i = 0; i < info.sealedCount(); ++i)
            writeString(info.sealedName(i));
    }
    // The records may move while members are written; copy what is needed.
    uint32_t sealedCount = traitsInfo_[infoIndex].sealedCount();
    bool dynamic = traitsInfo_[infoIndex].dynamic();
    for (uint32_t i = 0; i < sealedCount; ++i) {
        Multiname member;
        traitsInfo_[infoIndex].sealedMember(i, member);
        writeValue(toplevel_->getProperty(object->toAtom(), &member, object->vtable()));
    }
    if (!dynamic)
        return;
    ObjectEncodingClass* encoding = ObjectEncodingClass::ifCreated(toplevel_);
    VMObject* propertyWriter = encoding ? encoding->get_dynamicPropertyWriter() : nullptr;
    if (propertyWriter)
        DynamicPropertySink::writeWith(toplevel_, propertyWriter, object, this);
    else
        writeDynamicProperties(object);
    writeU29(1);
}

void Amf3Writer::writeDynamicProperties(VMObject* object)
{
    VMCore* core = toplevel_->core();
    for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
        Atom item = object->nextValue(index);
        if (isFunctionValue(item))
            continue;
        String* name = core->atomToString(object->nextName(index));
        if (name->length() == 0)
            continue;
        writeString(name);
        writeValue(item);
    }
}

} // namespace vm
