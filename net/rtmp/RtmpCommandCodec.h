#pragma once

#include "vm/core/Atom.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vm {
class AtomList;
class Toplevel;
}

namespace net::rtmp {

// What a decoded command value is, as the connection and its streams read them: null and
// undefined are neither strings nor objects.
bool isString(vm::Atom value);
bool isObject(vm::Atom value);
bool isNumber(vm::Atom value);
// The text of a string value; empty for any other value.
std::string textOf(vm::Atom value);

// The values of command messages. Under object encoding 0 every value is AMF0; under 3 the
// simple values stay AMF0 and objects, arrays and the rest travel as AMF3 behind the 0x11 switch
// marker, as AMF3 command messages (type 17, after their leading 0 byte) carry them.
class RtmpCommandCodec {
public:
    static constexpr uint8_t kAmf3Switch = 0x11;
    static constexpr int32_t kMaxValues = 64;

    // Appends the value to `out`; what script cannot write raises its script error.
    static void encode(vm::Toplevel* toplevel, uint32_t objectEncoding, vm::Atom value, std::vector<uint8_t>& out);
    // Decodes up to kMaxValues values into `out`; false at the first value that does not read,
    // whatever was read before it stays.
    static bool decode(vm::Toplevel* toplevel, const uint8_t* bytes, size_t count, vm::AtomList& out);
    // Decodes the one value the bytes begin with, AMF3 behind its switch marker only under object
    // encoding 3; `used` counts its bytes. False when it does not read.
    static bool decodeOne(vm::Toplevel* toplevel, const uint8_t* bytes, size_t count, uint32_t objectEncoding, vm::Atom& value, size_t& used);

    // AMF0 of the values the engine writes itself.
    static void writeString(std::vector<uint8_t>& out, const std::string& text);
    static void writeNumber(std::vector<uint8_t>& out, double value);
    static void writeNull(std::vector<uint8_t>& out) { out.push_back(5); }
    static void writeBoolean(std::vector<uint8_t>& out, bool value) { out.insert(out.end(), {1, uint8_t(value)}); }
    static void writeUndefined(std::vector<uint8_t>& out) { out.push_back(6); }
    static void beginObject(std::vector<uint8_t>& out) { out.push_back(3); }
    // A member name of an object begun with beginObject.
    static void writeName(std::vector<uint8_t>& out, const std::string& name);
    static void endObject(std::vector<uint8_t>& out);
};

} // namespace net::rtmp
