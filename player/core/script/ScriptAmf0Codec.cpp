#include "player/core/script/ScriptAmf0Codec.h"

#include "player/core/script/PlayerAmfTypes.h"

#include "vm/bytes/Amf3TraitsInfo.h"
#include "vm/bytes/DataInput.h"
#include "vm/bytes/ObjectEncodingClass.h"
#include "vm/core/Exception.h"
#include "vm/core/TextWriter.h"
#include "vm/core/TryFrame.h"

#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/abc/Multiname.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DateClass.h"
#include "vm/objects/DateObject.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

#include <cmath>
#include <cstring>
#include <ctime>

namespace player {

namespace {

enum Amf0Marker : uint8_t {
    kNumber = 0,
    kBoolean = 1,
    kText = 2,
    kObject = 3,
    kNull = 5,
    kUndefined = 6,
    kReference = 7,
    kEcmaArray = 8,
    kObjectEndMarker = 9,
    kStrictArray = 10,
    kDate = 11,
    kLongText = 12,
    kUnsupported = 13,
    kXmlDocument = 15,
    kTypedObject = 16,
};

// Deeper values refuse the writing and stop the reading: the native stack stays bounded.
constexpr int kMaximumDepth = 256;
// References are 16-bit indexes.
constexpr uint32_t kMaximumObjects = 0x10000;
constexpr int32_t kValueOutOfRange = 2006;
// The largest time a Date holds, in milliseconds either side of 1970.
constexpr double kLargestTime = 8.64e15;

// Minutes west of Greenwich at that instant, daylight saving included.
int32_t timeZoneOffsetMinutes(double time)
{
    if (!std::isfinite(time))
        return 0;
    const std::time_t seconds = std::time_t(std::floor(time / 1000));
    std::tm local {};
    if (!localtime_r(&seconds, &local))
        return 0;
    return int32_t(-local.tm_gmtoff / 60);
}

std::string amf0Utf8(vm::String* text)
{
    vm::Utf8Buffer buffer(text);
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

bool isAmf0SkippedValue(vm::Atom value)
{
    return vm::atomKind(value) == vm::kObjectTag && !vm::atomIsNull(value)
           && static_cast<vm::VMObject*>(vm::atomPointer(value))->isFunction();
}

void appendBigEndian(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

void appendDouble(std::vector<uint8_t>& out, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendBigEndian(out, bits, 8);
}

} // namespace

ScriptAmf0Writer::ScriptAmf0Writer(vm::Toplevel* toplevel, std::vector<uint8_t>& out, bool strictArrays)
    : toplevel_(toplevel), out_(out), strictArrays_(strictArrays), written_(toplevel->core()->collector())
{
}

void ScriptAmf0Writer::writeShortText(const std::string& utf8)
{
    // A cut name would be another name: the value is refused instead.
    if (utf8.size() > 0xFFFF)
        toplevel_->throwError(vm::kClassRangeError, kValueOutOfRange);
    appendBigEndian(out_, utf8.size(), 2);
    out_.insert(out_.end(), utf8.begin(), utf8.end());
}

void ScriptAmf0Writer::writeName(vm::String* name)
{
    writeShortText(amf0Utf8(name));
}

void ScriptAmf0Writer::writeNumber(double value)
{
    out_.push_back(kNumber);
    appendDouble(out_, value);
}

vm::VMObject* ScriptAmf0Writer::propertyWriter() const
{
    vm::ObjectEncodingClass* encoding = vm::ObjectEncodingClass::ifCreated(toplevel_);
    return encoding ? encoding->get_dynamicPropertyWriter() : nullptr;
}

void ScriptAmf0Writer::writeDynamicProperty(vm::String* name, vm::Atom value)
{
    writeName(name);
    writeValue(value);
}

void ScriptAmf0Writer::writeMembers(vm::VMObject* object, bool skipIndexes)
{
    if (vm::VMObject* chooser = propertyWriter()) {
        vm::DynamicPropertySink::writeWith(toplevel_, chooser, object, this);
        out_.insert(out_.end(), {0, 0, kObjectEndMarker});
        return;
    }
    vm::VMCore* core = toplevel_->core();
    for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
        vm::Atom name = object->nextName(index);
        if (skipIndexes && vm::atomIsInteger(name))
            continue;
        vm::Atom value = object->nextValue(index);
        if (isAmf0SkippedValue(value))
            continue;
        writeName(core->atomToString(name));
        writeValue(value);
    }
    out_.insert(out_.end(), {0, 0, kObjectEndMarker});
}

void ScriptAmf0Writer::writeDate(double time)
{
    out_.push_back(kDate);
    appendDouble(out_, time);
    appendBigEndian(out_, uint16_t(int16_t(timeZoneOffsetMinutes(time))), 2);
}

bool ScriptAmf0Writer::hasNamedMembers(vm::VMObject* array)
{
    for (int32_t index = array->nextNameIndex(0); index > 0; index = array->nextNameIndex(index)) {
        if (isAmf0SkippedValue(array->nextValue(index)))
            continue;
        vm::String* name = array->core()->atomToString(array->nextName(index));
        for (int32_t i = 0; i < name->length(); ++i) {
            if (name->charAt(i) < '0' || name->charAt(i) > '9')
                return true;
        }
    }
    return false;
}

void ScriptAmf0Writer::writeSealedMembers(vm::VMObject* object)
{
    vm::Amf3TraitsInfo info(object->traits());
    for (uint32_t i = 0; i < info.sealedCount(); ++i) {
        vm::Multiname member;
        info.sealedMember(i, member);
        writeName(info.sealedName(i));
        writeValue(toplevel_->getProperty(object->toAtom(), &member, object->vtable()));
    }
    if (info.dynamic())
        writeMembers(object, false);
    else
        out_.insert(out_.end(), {0, 0, kObjectEndMarker});
}

void ScriptAmf0Writer::writeValue(vm::Atom value)
{
    vm::VMCore* core = toplevel_->core();
    switch (vm::atomKind(value)) {
    case vm::kUndefinedTag:
        out_.push_back(kUndefined);
        return;
    case vm::kBooleanTag:
        out_.push_back(kBoolean);
        out_.push_back(value == vm::kTrueAtom ? 1 : 0);
        return;
    case vm::kIntegerTag:
    case vm::kDoubleTag:
        writeNumber(core->atomToNumber(value));
        return;
    case vm::kNamespaceTag:
        out_.push_back(vm::atomIsNull(value) ? kNull : kUnsupported);
        return;
    case vm::kStringTag: {
        if (vm::atomIsNull(value)) {
            out_.push_back(kNull);
            return;
        }
        std::string utf8 = amf0Utf8(core->atomToString(value));
        if (utf8.size() > 0xFFFF) {
            out_.push_back(kLongText);
            appendBigEndian(out_, std::min<size_t>(utf8.size(), 0xFFFFFFFF), 4);
            out_.insert(out_.end(), utf8.begin(), utf8.begin() + std::ptrdiff_t(std::min<size_t>(utf8.size(), 0xFFFFFFFF)));
            return;
        }
        out_.push_back(kText);
        writeShortText(utf8);
        return;
    }
    case vm::kObjectTag:
        break;
    default:
        out_.push_back(kUnsupported);
        return;
    }
    if (vm::atomIsNull(value)) {
        out_.push_back(kNull);
        return;
    }
    auto* object = static_cast<vm::VMObject*>(vm::atomPointer(value));
    if (object->isFunction() || PlayerAmfTypes::isMovieClip(toplevel_, object)) {
        out_.push_back(kUndefined);
        return;
    }
    if (const auto found = writtenIndex_.find(value); found != writtenIndex_.end()) {
        out_.push_back(kReference);
        appendBigEndian(out_, found->second, 2);
        return;
    }
    // Past these limits the value could only be written changed: it is refused.
    if (depth_ >= kMaximumDepth || written_.length() >= kMaximumObjects)
        toplevel_->throwError(vm::kClassRangeError, kValueOutOfRange);
    writtenIndex_.emplace(value, written_.length());
    written_.add(value);
    ++depth_;
    vm::ArrayObject* array = object->asArray();
    vm::ClassClosure* objects = toplevel_->objectClass();
    if (PlayerAmfTypes::isXmlDocument(toplevel_, object)) {
        const std::string text = amf0Utf8(PlayerAmfTypes::xmlDocumentText(toplevel_, object));
        out_.push_back(kXmlDocument);
        appendBigEndian(out_, std::min<size_t>(text.size(), 0xFFFFFFFF), 4);
        out_.insert(out_.end(), text.begin(), text.begin() + std::ptrdiff_t(std::min<size_t>(text.size(), 0xFFFFFFFF)));
    } else if (PlayerAmfTypes::isBuiltinInstance(toplevel_, object, vm::kClassDate)) {
        writeDate(static_cast<vm::DateObject*>(object)->value());
    } else if (array && strictArrays_ && !hasNamedMembers(array)) {
        const uint32_t length = array->getLength();
        out_.push_back(kStrictArray);
        appendBigEndian(out_, length, 4);
        for (uint32_t i = 0; i < length; ++i)
            writeValue(array->getUintProperty(i));
    } else if (array) {
        // The elements as strict values, then named members (if any) in an ECMA array.
        uint32_t length = array->getLength();
        out_.push_back(kEcmaArray);
        appendBigEndian(out_, length, 4);
        // A script chooser of dynamic members decides about the elements too.
        const bool chosen = propertyWriter() != nullptr;
        for (uint32_t i = 0; !chosen && i < length; ++i) {
            vm::Atom element = array->getUintProperty(i);
            if (element == vm::kUndefinedAtom || isAmf0SkippedValue(element))
                continue;
            writeShortText(std::to_string(i));
            writeValue(element);
        }
        writeMembers(object, true);
    } else if (!object->traits() || (objects && object->traits() == objects->instanceTraits())) {
        out_.push_back(kObject);
        writeMembers(object, false);
    } else {
        vm::String* alias = toplevel_->aliasOfClass(object->traits());
        if (alias && alias->length() > 0) {
            out_.push_back(kTypedObject);
            writeName(alias);
        } else {
            out_.push_back(kObject);
        }
        writeSealedMembers(object);
    }
    --depth_;
}

ScriptAmf0Reader::ScriptAmf0Reader(vm::Toplevel* toplevel, const uint8_t* bytes, size_t count)
    : toplevel_(toplevel), bytes_(bytes), count_(count), objects_(toplevel->core()->collector())
{
}

ScriptAmf0Reader::ScriptAmf0Reader(vm::Toplevel* toplevel, vm::DataInput& input)
    : toplevel_(toplevel), bytes_(nullptr), count_(0), input_(&input), objects_(toplevel->core()->collector())
{
}

bool ScriptAmf0Reader::need(size_t count)
{
    if (ok_ && input_ && count > count_ - position_) {
        const size_t missing = count - (count_ - position_);
        // A length the stream cannot fill ends the reading before room is made for it: a few
        // bytes must not make the player set aside gigabytes.
        if (missing > input_->bytesAvailable())
            input_->throwEOFError();
        taken_.resize(count_ + missing);
        input_->read(taken_.data() + count_, uint32_t(missing));
        bytes_ = taken_.data();
        count_ = taken_.size();
    }
    if (ok_ && count <= count_ - position_)
        return true;
    if (ok_)
        cut_ = true;
    ok_ = false;
    return false;
}

size_t ScriptAmf0Reader::bytesLeft()
{
    return count_ - position_ + (input_ ? input_->bytesAvailable() : 0);
}

uint8_t ScriptAmf0Reader::readByte()
{
    return need(1) ? bytes_[position_++] : 0;
}

uint32_t ScriptAmf0Reader::readU16()
{
    if (!need(2))
        return 0;
    uint32_t value = uint32_t(bytes_[position_]) << 8 | bytes_[position_ + 1];
    position_ += 2;
    return value;
}

uint32_t ScriptAmf0Reader::readU32()
{
    uint32_t high = readU16();
    return high << 16 | readU16();
}

double ScriptAmf0Reader::readNumber()
{
    uint64_t bits = uint64_t(readU32()) << 32;
    bits |= readU32();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

vm::String* ScriptAmf0Reader::readText(size_t length)
{
    if (!need(length))
        return toplevel_->core()->emptyString();
    vm::String* text = toplevel_->core()->newStringUTF8(bytes_ + position_, int32_t(length));
    position_ += length;
    return text;
}

vm::Atom ScriptAmf0Reader::readStringValue(size_t length)
{
    // A leading byte-order mark is not part of the text.
    if (length >= 3 && need(3) && bytes_[position_] == 0xEF && bytes_[position_ + 1] == 0xBB && bytes_[position_ + 2] == 0xBF) {
        position_ += 3;
        length -= 3;
    }
    return readText(length)->toAtom();
}

vm::String* ScriptAmf0Reader::readName()
{
    return readText(readU16());
}

// A member the object refuses (a sealed class, a throwing setter) is reported on the console and
// the reading goes on with the next one.
void ScriptAmf0Reader::setMember(vm::VMObject* target, vm::String* name, vm::Atom value)
{
    vm::VMCore* core = toplevel_->core();
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        toplevel_->setPublicProperty(target->toAtom(), name, value);
        region.leave();
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        core->console.writeString(core->atomToString(core->currentException->value)).writeChar('\n');
    }
}

void ScriptAmf0Reader::readMembers(vm::VMObject* target)
{
    while (ok_) {
        vm::String* name = readName();
        if (!ok_)
            return;
        if (name->length() == 0 && need(1) && bytes_[position_] == kObjectEndMarker) {
            ++position_;
            return;
        }
        vm::Atom value = readValue();
        if (!ok_)
            return;
        setMember(target, name, value);
    }
}

vm::Atom ScriptAmf0Reader::readValue()
{
    vm::VMCore* core = toplevel_->core();
    const uint8_t marker = readByte();
    if (!ok_)
        return vm::kUndefinedAtom;
    switch (marker) {
    case kNumber:
        return core->doubleToAtom(readNumber());
    case kBoolean:
        return readByte() ? vm::kTrueAtom : vm::kFalseAtom;
    case kText:
        return readStringValue(readU16());
    case kLongText:
        return readStringValue(readU32());
    case kNull:
        return vm::kNullObjectAtom;
    case kReference: {
        uint32_t index = readU16();
        if (!ok_)
            return vm::kUndefinedAtom;
        if (index >= objects_.length())
            toplevel_->throwError(vm::kClassRangeError, kValueOutOfRange);
        return objects_.get(index);
    }
    case kDate: {
        double time = readNumber();
        readU16();
        if (!ok_)
            return vm::kUndefinedAtom;
        time = !std::isfinite(time) || std::fabs(time) > kLargestTime ? std::nan("") : std::trunc(time) + 0.0;
        vm::DateObject* date = static_cast<vm::DateClass*>(toplevel_->getClass(vm::kClassDate))->newDate(time);
        objects_.add(date->toAtom());
        return date->toAtom();
    }
    case kXmlDocument: {
        vm::String* text = readText(readU32());
        if (!ok_)
            return vm::kUndefinedAtom;
        const vm::Atom document = PlayerAmfTypes::newXmlDocument(toplevel_, text);
        objects_.add(document);
        return document;
    }
    case kObject:
    case kEcmaArray:
    case kStrictArray:
    case kTypedObject:
        return readObjectValue(marker);
    default:
        // Undefined, the object end, unsupported values and the markers this encoding never writes.
        return vm::kUndefinedAtom;
    }
}

vm::Atom ScriptAmf0Reader::readObjectValue(uint8_t marker)
{
    if (depth_ >= kMaximumDepth) {
        ok_ = false;
        return vm::kUndefinedAtom;
    }
    ++depth_;
    vm::VMObject* object = nullptr;
    if (marker == kObject || marker == kTypedObject) {
        vm::ClassClosure* type = nullptr;
        if (marker == kTypedObject) {
            vm::String* alias = readName();
            type = ok_ ? toplevel_->findClassByAlias(alias) : nullptr;
        }
        if (type) {
            vm::Atom argv[1] = {type->toAtom()};
            object = static_cast<vm::VMObject*>(vm::atomPointer(type->construct(0, argv)));
        } else {
            object = toplevel_->objectClass()->newInstance();
        }
        objects_.add(object->toAtom());
        readMembers(object);
    } else {
        uint32_t length = readU32();
        auto* arrays = static_cast<vm::ArrayClass*>(toplevel_->getClass(vm::kClassArray));
        vm::ArrayObject* array = arrays->newArray();
        object = array;
        objects_.add(object->toAtom());
        if (marker == kEcmaArray) {
            // The length only where the bytes could hold it: a cut or forged count allocates nothing.
            if (ok_ && length <= bytesLeft())
                array->setLength(length);
            readMembers(array);
        } else {
            // Each element takes at least one byte: a count beyond the bytes left is refused.
            if (length > bytesLeft()) {
                cut_ = true;
                ok_ = false;
            }
            for (uint32_t i = 0; ok_ && i < length; ++i) {
                vm::Atom element = readValue();
                if (ok_)
                    array->setUintProperty(i, element);
            }
        }
    }
    --depth_;
    return ok_ ? object->toAtom() : vm::kUndefinedAtom;
}

} // namespace player
