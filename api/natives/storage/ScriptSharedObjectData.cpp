#include "api/natives/storage/ScriptSharedObjectData.h"

#include "api/natives/storage/ScriptAmf0Codec.h"
#include "api/natives/storage/SharedObjectObject.h"

#include "vm/bytes/Amf3Reader.h"
#include "vm/bytes/Amf3Writer.h"
#include "vm/bytes/DataInput.h"
#include "vm/bytes/DataOutput.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <cstring>
#include <functional>
#include <string>

namespace api {

namespace {

class RecordOutput final : public vm::DataOutput {
public:
    RecordOutput(vm::Toplevel* toplevel, std::vector<uint8_t>& out) : toplevel_(toplevel), out_(out) {}
    vm::Toplevel* toplevel() const override { return toplevel_; }
    void write(const void* bytes, uint32_t count) override
    {
        auto* first = static_cast<const uint8_t*>(bytes);
        out_.insert(out_.end(), first, first + count);
    }

private:
    vm::Toplevel* toplevel_;
    std::vector<uint8_t>& out_;
};

class RecordInput final : public vm::DataInput {
public:
    RecordInput(vm::Toplevel* toplevel, const uint8_t* bytes, size_t count)
        : toplevel_(toplevel), bytes_(bytes), count_(count)
    {
    }
    vm::Toplevel* toplevel() const override { return toplevel_; }
    uint32_t bytesAvailable() override { return uint32_t(std::min<size_t>(count_ - position_, UINT32_MAX)); }
    void read(void* bytes, uint32_t count) override
    {
        if (count > count_ - position_)
            throwEOFError();
        std::memcpy(bytes, bytes_ + position_, count);
        position_ += count;
    }
    size_t position() const { return position_; }
    bool atEnd() const { return position_ >= count_; }

private:
    vm::Toplevel* toplevel_;
    const uint8_t* bytes_;
    size_t count_;
    size_t position_ = 0;
};

// Runs work; a script exception it raises is caught and answers false.
bool runRecordWork(vm::VMCore* core, const std::function<void()>& work)
{
    vm::TryFrame frame(core);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        work();
        frame.leave();
        return true;
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
        return false;
    }
}

bool isStoredFunction(vm::Atom value)
{
    return vm::atomKind(value) == vm::kObjectTag && !vm::atomIsNull(value)
           && static_cast<vm::VMObject*>(vm::atomPointer(value))->isFunction();
}

std::string recordNameUtf8(vm::String* text)
{
    vm::Utf8Buffer buffer(text);
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

} // namespace

int ScriptSharedObjectData::objectEncoding() const
{
    return int(peer_.encodingField());
}

void ScriptSharedObjectData::clearData()
{
    peer_.resetData();
}

bool ScriptSharedObjectData::writeBody(std::vector<uint8_t>& out)
{
    const uint32_t encoding = peer_.encodingField();
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(encoding >> shift));
    vm::VMObject* data = peer_.data();
    if (!data)
        return false;
    vm::Toplevel* toplevel = peer_.toplevel();
    vm::VMCore* core = toplevel->core();
    const bool local = flags & kLocalObject;
    RecordOutput output(toplevel, out);
    vm::Amf3Writer amf3(toplevel, output);
    ScriptAmf0Writer amf0(toplevel, out);
    bool wrote = false;
    for (int32_t index = data->nextNameIndex(0); index > 0; index = data->nextNameIndex(index)) {
        const vm::Atom value = data->nextValue(index);
        if (isStoredFunction(value))
            continue;
        vm::String* name = core->atomToString(data->nextName(index));
        const size_t recordStart = out.size();
        // A value that cannot be written ends the body after the records before it: the
        // writer's reference tables would not match a body that skips part of a record.
        const bool written = runRecordWork(core, [&] {
            if (encoding > 2) {
                amf3.writeString(name);
                amf3.writeValue(value);
            } else {
                amf0.writeName(name);
                amf0.writeValue(value);
            }
        });
        if (!written) {
            out.resize(recordStart);
            break;
        }
        out.push_back(local ? 0 : peer_.pendingFlags(recordNameUtf8(name)));
        wrote = true;
    }
    return wrote;
}

void ScriptSharedObjectData::readBody(const uint8_t* bytes, size_t count)
{
    if (count < 4)
        return;
    const uint32_t encoding = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    bytes += 4;
    count -= 4;
    vm::Toplevel* toplevel = peer_.toplevel();
    vm::VMCore* core = toplevel->core();
    vm::VMObject* data = peer_.data();
    const bool remote = !(flags & kLocalObject);
    auto store = [&](vm::String* name, vm::Atom value, uint8_t flag) {
        toplevel->setPublicProperty(data->toAtom(), name, value);
        if (!remote)
            return;
        if (flag) {
            peer_.setPendingFlags(recordNameUtf8(name), SharedObjectObject::kChangedByScript);
            changesToSend = true;
        } else {
            peer_.removePending(recordNameUtf8(name));
        }
    };
    if (encoding > 2) {
        RecordInput input(toplevel, bytes, count);
        vm::Amf3Reader reader(toplevel, input);
        // A cut or damaged record ends the reading; the records before it stay.
        runRecordWork(core, [&] {
            while (!input.atEnd()) {
                vm::String* name = reader.readString();
                vm::Atom value = reader.readValue();
                uint8_t flag = uint8_t(input.readUnsignedByte());
                store(name, value, flag);
            }
        });
        return;
    }
    ScriptAmf0Reader reader(toplevel, bytes, count);
    runRecordWork(core, [&] {
        while (!reader.atEnd()) {
            vm::String* name = reader.readName();
            if (reader.peekMarker() == ScriptAmf0Reader::kObjectEnd)
                return;
            vm::Atom value = reader.readValue();
            uint8_t flag = reader.readByte();
            if (!reader.ok())
                return;
            store(name, value, flag);
        }
    });
}

void ScriptSharedObjectData::onStatus(const char* code, const char* level, const char* description)
{
    peer_.dispatchStatus(code, level, description);
}

} // namespace api
