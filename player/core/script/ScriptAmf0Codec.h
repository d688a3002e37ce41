#pragma once

#include "vm/core/Atom.h"
#include "vm/core/AtomList.h"
#include "vm/bytes/DynamicPropertySink.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vm {
class DataInput;
class String;
class Toplevel;
class VMObject;
}

namespace player {

// AMF0 for byte streams, shared objects and connections that use the older encoding: numbers,
// booleans, text, null and undefined, dates, Arrays (strict when asked and when they have no
// named members), XML documents and objects with references to objects met before; objects of a
// class with an alias travel typed, with the class's public members first. Functions and movie
// clips are undefined. A value that cannot be written unchanged (a name of more than 65535 bytes,
// more than 65536 objects, nesting deeper than 256) raises RangeError 2006. While
// ObjectEncoding.dynamicPropertyWriter is set, it chooses the dynamic members of objects and arrays.
class ScriptAmf0Writer final : public vm::DynamicPropertySink
{
public:
    ScriptAmf0Writer(vm::Toplevel* toplevel, std::vector<uint8_t>& out, bool strictArrays = false);

    // A 16-bit length and the UTF-8 bytes.
    void writeName(vm::String* name);
    void writeValue(vm::Atom value);
    void writeDynamicProperty(vm::String* name, vm::Atom value) override;

private:
    // The script's chooser of dynamic members; null when none is set.
    vm::VMObject* propertyWriter() const;
    void writeShortText(const std::string& utf8);
    void writeNumber(double value);
    void writeMembers(vm::VMObject* object, bool indexesOnlyAsNames);
    void writeSealedMembers(vm::VMObject* object);
    void writeDate(double time);
    // True when the array has a member other than an index whose value is no function.
    static bool hasNamedMembers(vm::VMObject* array);

    vm::Toplevel* toplevel_;
    std::vector<uint8_t>& out_;
    bool strictArrays_;
    // Objects in the order they were written: the index of a reference. The list keeps them
    // alive; the map finds an object's index without a walk through the list.
    vm::AtomList written_;
    std::unordered_map<vm::Atom, uint32_t> writtenIndex_;
    int depth_ = 0;
};

// Reads what the writer writes; a bad or cut value stops the reading (ok() turns false). A
// reference to an object not read yet raises RangeError 2006; markers without a value of their
// own read as undefined.
class ScriptAmf0Reader
{
public:
    static constexpr uint8_t kObjectEnd = 9;

    ScriptAmf0Reader(vm::Toplevel* toplevel, const uint8_t* bytes, size_t count);
    // Over a stream: bytes are taken as the value needs them, so one value is read and no more;
    // the stream raises EOFError 2030 for bytes it does not have.
    ScriptAmf0Reader(vm::Toplevel* toplevel, vm::DataInput& input);

    size_t position() const { return position_; }
    bool ok() const { return ok_; }
    // The reading stopped because the bytes ran out (or a count promised more than there are),
    // not because the value was malformed or nested too deep.
    bool cut() const { return cut_; }
    bool atEnd() const { return position_ >= count_; }
    // The marker of the next value, without reading it; 0xFF at the end.
    uint8_t peekMarker() const { return atEnd() ? 0xFF : bytes_[position_]; }
    vm::String* readName();
    vm::Atom readValue();
    uint8_t readByte();

private:
    // A string value's text, without a leading byte-order mark.
    vm::Atom readStringValue(size_t length);
    bool need(size_t count);
    // Bytes the value may still take: those in hand and, over a stream, those it has.
    size_t bytesLeft();
    uint32_t readU16();
    uint32_t readU32();
    double readNumber();
    vm::String* readText(size_t length);
    void readMembers(vm::VMObject* target);
    void setMember(vm::VMObject* target, vm::String* name, vm::Atom value);
    vm::Atom readObjectValue(uint8_t marker);

    vm::Toplevel* toplevel_;
    const uint8_t* bytes_;
    size_t count_;
    vm::DataInput* input_ = nullptr;
    std::vector<uint8_t> taken_;
    size_t position_ = 0;
    bool ok_ = true;
    bool cut_ = false;
    int depth_ = 0;
    vm::AtomList objects_;
};

} // namespace player
