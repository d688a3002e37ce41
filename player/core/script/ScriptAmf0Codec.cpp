#include "player/core/script/ScriptAmf0Codec.h"

#include "vm/bytes/DataInput.h"

#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"

#include <cstring>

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
    kLongText = 12,
};

// Deeper values refuse the writing and stop the reading: the native stack stays bounded.
constexpr int kMaximumDepth = 256;
// References are 16-bit indexes.
constexpr uint32_t kMaximumObjects = 0x10000;
constexpr int32_t kValueOutOfRange = 2006;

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

} // namespace

ScriptAmf0Writer::ScriptAmf0Writer(vm::Toplevel* toplevel, std::vector<uint8_t>& out)
    : toplevel_(toplevel), out_(out), written_(toplevel->core()->collector())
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
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    out_.push_back(kNumber);
    appendBigEndian(out_, bits, 8);
}

void ScriptAmf0Writer::writeMembers(vm::VMObject* object, bool skipIndexes)
{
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
    case vm::kStringTag:
    case vm::kNamespaceTag: {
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
    default:
        break;
    }
    if (vm::atomIsNull(value) || isAmf0SkippedValue(value)) {
        out_.push_back(kNull);
        return;
    }
    for (uint32_t i = 0; i < written_.length(); ++i) {
        if (written_.get(i) == value) {
            out_.push_back(kReference);
            appendBigEndian(out_, i, 2);
            return;
        }
    }
    // Past these limits the value could only be written changed: it is refused.
    if (depth_ >= kMaximumDepth || written_.length() >= kMaximumObjects)
        toplevel_->throwError(vm::kClassRangeError, kValueOutOfRange);
    written_.add(value);
    auto* object = static_cast<vm::VMObject*>(vm::atomPointer(value));
    ++depth_;
    if (vm::ArrayObject* array = object->asArray()) {
        // The elements as strict values, then named members (if any) in an ECMA array.
        uint32_t length = array->getLength();
        out_.push_back(kEcmaArray);
        appendBigEndian(out_, length, 4);
        for (uint32_t i = 0; i < length; ++i) {
            vm::Atom element = array->getUintProperty(i);
            if (element == vm::kUndefinedAtom || isAmf0SkippedValue(element))
                continue;
            writeShortText(std::to_string(i));
            writeValue(element);
        }
        writeMembers(object, true);
    } else {
        out_.push_back(kObject);
        writeMembers(object, false);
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
        taken_.resize(count_ + missing);
        input_->read(taken_.data() + count_, uint32_t(missing));
        bytes_ = taken_.data();
        count_ = taken_.size();
    }
    if (ok_ && count <= count_ - position_)
        return true;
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

vm::String* ScriptAmf0Reader::readName()
{
    return readText(readU16());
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
        toplevel_->setPublicProperty(target->toAtom(), name, value);
    }
}

vm::Atom ScriptAmf0Reader::readValue()
{
    vm::VMCore* core = toplevel_->core();
    switch (readByte()) {
    case kNumber:
        return core->doubleToAtom(readNumber());
    case kBoolean:
        return readByte() ? vm::kTrueAtom : vm::kFalseAtom;
    case kText:
        return readText(readU16())->toAtom();
    case kLongText:
        return readText(readU32())->toAtom();
    case kNull:
        return vm::kNullObjectAtom;
    case kUndefined:
        return vm::kUndefinedAtom;
    case kReference: {
        uint32_t index = readU16();
        if (ok_ && index < objects_.length())
            return objects_.get(index);
        ok_ = false;
        return vm::kUndefinedAtom;
    }
    case kObject:
    case kEcmaArray:
    case kStrictArray:
        break;
    default:
        ok_ = false;
        return vm::kUndefinedAtom;
    }
    if (!ok_ || depth_ >= kMaximumDepth) {
        ok_ = false;
        return vm::kUndefinedAtom;
    }
    uint8_t marker = bytes_[position_ - 1];
    ++depth_;
    vm::VMObject* object = nullptr;
    if (marker == kObject) {
        object = toplevel_->objectClass()->newInstance();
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
            if (length > bytesLeft())
                ok_ = false;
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
