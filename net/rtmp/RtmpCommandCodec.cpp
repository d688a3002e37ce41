#include "net/rtmp/RtmpCommandCodec.h"

#include "vm/core/Utf8Buffer.h"

#include "vm/bytes/ByteArray.h"
#include "vm/core/AtomList.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <cstring>

namespace net::rtmp {

namespace {

// What AMF0 writes the same way under either encoding.
bool isSimple(vm::Atom value)
{
    const uintptr_t kind = vm::atomKind(value);
    return vm::atomIsNullOrUndefined(value) || kind == vm::kStringTag || kind == vm::kBooleanTag || kind == vm::kIntegerTag ||
           kind == vm::kDoubleTag;
}

} // namespace

void RtmpCommandCodec::encode(vm::Toplevel* toplevel, uint32_t objectEncoding, vm::Atom value, std::vector<uint8_t>& out)
{
    vm::ByteArray bytes(toplevel);
    if (objectEncoding >= vm::DataIOBase::kAmf3 && !isSimple(value)) {
        out.push_back(kAmf3Switch);
        bytes.objectEncoding = vm::DataIOBase::kAmf3;
    } else {
        bytes.objectEncoding = vm::DataIOBase::kAmf0;
    }
    bytes.writeObject(value);
    out.insert(out.end(), bytes.data(), bytes.data() + bytes.length());
}

bool RtmpCommandCodec::decode(vm::Toplevel* toplevel, const uint8_t* bytes, size_t count, vm::AtomList& out)
{
    vm::VMCore* core = toplevel->core();
    vm::ByteArray input(toplevel);
    input.write(bytes, uint32_t(count));
    input.setPosition(0);
    vm::TryFrame frame(core);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        while (input.bytesAvailable() > 0 && out.length() < uint32_t(kMaxValues)) {
            input.objectEncoding = vm::DataIOBase::kAmf0;
            if (input.data()[input.position()] == kAmf3Switch) {
                input.setPosition(input.position() + 1);
                input.objectEncoding = vm::DataIOBase::kAmf3;
            }
            out.add(input.readObject());
        }
        frame.leave();
        return true;
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
    }
    return false;
}

bool RtmpCommandCodec::decodeOne(vm::Toplevel* toplevel, const uint8_t* bytes, size_t count, uint32_t objectEncoding, vm::Atom& value,
                                 size_t& used)
{
    if (count == 0)
        return false;
    vm::VMCore* core = toplevel->core();
    vm::ByteArray input(toplevel);
    input.write(bytes, uint32_t(count));
    input.setPosition(0);
    vm::TryFrame frame(core);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        input.objectEncoding = vm::DataIOBase::kAmf0;
        if (objectEncoding >= vm::DataIOBase::kAmf3 && bytes[0] == kAmf3Switch) {
            input.setPosition(1);
            input.objectEncoding = vm::DataIOBase::kAmf3;
        }
        value = input.readObject();
        used = input.position();
        frame.leave();
        return true;
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
    }
    return false;
}

bool isString(vm::Atom value)
{
    return vm::atomKind(value) == vm::kStringTag && !vm::atomIsNullOrUndefined(value);
}

bool isObject(vm::Atom value)
{
    return vm::atomKind(value) == vm::kObjectTag && !vm::atomIsNullOrUndefined(value);
}

bool isNumber(vm::Atom value)
{
    return vm::atomKind(value) == vm::kIntegerTag || vm::atomKind(value) == vm::kDoubleTag;
}

std::string textOf(vm::Atom value)
{
    if (!isString(value))
        return std::string();
    vm::Utf8Buffer buffer(reinterpret_cast<vm::String*>(vm::atomPointer(value)));
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

void RtmpCommandCodec::writeString(std::vector<uint8_t>& out, const std::string& text)
{
    const size_t length = std::min<size_t>(text.size(), 0xffff);
    out.push_back(2);
    out.push_back(uint8_t(length >> 8));
    out.push_back(uint8_t(length));
    out.insert(out.end(), text.begin(), text.begin() + ptrdiff_t(length));
}

void RtmpCommandCodec::writeNumber(std::vector<uint8_t>& out, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    out.push_back(0);
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(uint8_t(bits >> shift));
}

void RtmpCommandCodec::writeName(std::vector<uint8_t>& out, const std::string& name)
{
    out.push_back(uint8_t(name.size() >> 8));
    out.push_back(uint8_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

void RtmpCommandCodec::endObject(std::vector<uint8_t>& out)
{
    out.insert(out.end(), {0, 0, 9});
}

} // namespace net::rtmp
