#include "api/natives/storage/ScriptSharedObjectData.h"

#include "api/natives/storage/SharedObjectObject.h"

#include "player/core/script/PlayerAmfTypes.h"
#include "player/core/script/ScriptAmf0Codec.h"

#include "storage/SharedObjectConnection.h"
#include "storage/SharedObjectRemote.h"
#include "vm/bytes/Amf3Reader.h"
#include "vm/bytes/Amf3Writer.h"
#include "vm/bytes/DataInput.h"
#include "vm/bytes/DataOutput.h"
#include "vm/core/Exception.h"
#include "vm/core/HeldAtoms.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>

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

// The AMF0 marker that switches a value to AMF3.
constexpr uint8_t kSwitchToAmf3 = 0x11;

void appendEventHeader(std::vector<uint8_t>& out, uint8_t type, size_t& lengthAt)
{
    out.push_back(type);
    lengthAt = out.size();
    out.insert(out.end(), 4, 0);
}

void patchEventLength(std::vector<uint8_t>& out, size_t lengthAt)
{
    const uint32_t length = uint32_t(out.size() - lengthAt - 4);
    for (int i = 0; i < 4; ++i)
        out[lengthAt + size_t(i)] = uint8_t(length >> (24 - 8 * i));
}

void appendShortName(std::vector<uint8_t>& out, const std::string& name)
{
    const size_t length = std::min<size_t>(name.size(), 0xFFFF);
    out.push_back(uint8_t(length >> 8));
    out.push_back(uint8_t(length));
    out.insert(out.end(), name.begin(), name.begin() + std::ptrdiff_t(length));
}

// A 16-bit length and UTF-8 bytes inside one event; false when they do not fit.
bool readShortName(const uint8_t* bytes, size_t end, size_t& at, std::string& name)
{
    if (end - at < 2)
        return false;
    const size_t length = size_t(bytes[at]) << 8 | bytes[at + 1];
    if (end - at - 2 < length)
        return false;
    name.assign(reinterpret_cast<const char*>(bytes + at + 2), length);
    at += 2 + length;
    return true;
}

// A value of a message: AMF0, or in an AMF3 message the switch marker and an AMF3 value.
void appendMessageValue(vm::Toplevel* toplevel, std::vector<uint8_t>& out, vm::Atom value, bool amf3)
{
    if (amf3) {
        out.push_back(kSwitchToAmf3);
        RecordOutput output(toplevel, out);
        player::PlayerAmf3Types types(toplevel, true);
        vm::Amf3Writer writer(toplevel, output);
        writer.setTypeHook(&types);
        writer.writeValue(value);
    } else {
        player::ScriptAmf0Writer(toplevel, out).writeValue(value);
    }
}

// The value of a message at the cursor, which moves past it; false when it cannot be read.
bool readMessageValue(vm::Toplevel* toplevel, const uint8_t* bytes, size_t end, size_t& cursor, bool amf3, vm::Atom& value)
{
    if (cursor >= end)
        return false;
    if (amf3 && bytes[cursor] == kSwitchToAmf3) {
        RecordInput input(toplevel, bytes + cursor + 1, end - cursor - 1);
        player::PlayerAmf3Types types(toplevel, true);
        vm::Amf3Reader reader(toplevel, input);
        reader.setTypeHook(&types);
        value = reader.readValue();
        cursor += 1 + input.position();
        return true;
    }
    player::ScriptAmf0Reader reader(toplevel, bytes + cursor, end - cursor);
    value = reader.readValue();
    cursor += reader.position();
    return reader.ok();
}

} // namespace

// A connected remote object speaks its connection's encoding.
int ScriptSharedObjectData::objectEncoding() const
{
    return connection ? connection->objectEncoding() : int(peer_.encodingField());
}

bool ScriptSharedObjectData::writeCallValues(std::vector<uint8_t>& out, const vm::Atom* values, int32_t count)
{
    vm::Toplevel* toplevel = peer_.toplevel();
    const bool amf3 = objectEncoding() > 2;
    return runRecordWork(toplevel->core(), [&] {
        for (int32_t i = 0; i < count; ++i)
            appendMessageValue(toplevel, out, values[i], amf3);
    });
}

void ScriptSharedObjectData::clearData()
{
    peer_.resetData();
}

storage::SharedObjectCore::BodyResult ScriptSharedObjectData::writeBody(std::vector<uint8_t>& out)
{
    const uint32_t encoding = peer_.encodingField();
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(encoding >> shift));
    vm::VMObject* data = peer_.data();
    if (!data)
        return BodyResult::kEmpty;
    vm::Toplevel* toplevel = peer_.toplevel();
    vm::VMCore* core = toplevel->core();
    const bool local = flags & kLocalObject;
    RecordOutput output(toplevel, out);
    player::PlayerAmf3Types types(toplevel, true);
    vm::Amf3Writer amf3(toplevel, output);
    amf3.setTypeHook(&types);
    player::ScriptAmf0Writer amf0(toplevel, out);
    bool wrote = false;
    for (int32_t index = data->nextNameIndex(0); index > 0; index = data->nextNameIndex(index)) {
        const vm::Atom value = data->nextValue(index);
        if (isStoredFunction(value))
            continue;
        vm::String* name = core->atomToString(data->nextName(index));
        // A value that cannot be written (a getter threw) fails the whole body: keeping the
        // records before it would lose the rest of the data.
        const bool written = runRecordWork(core, [&] {
            if (encoding > 2) {
                amf3.writeString(name);
                amf3.writeValue(value);
            } else {
                amf0.writeName(name);
                amf0.writeValue(value);
            }
        });
        if (!written)
            return BodyResult::kFailed;
        out.push_back(local ? 0 : peer_.pendingFlags(recordNameUtf8(name)));
        wrote = true;
    }
    return wrote ? BodyResult::kWritten : BodyResult::kEmpty;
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
        player::PlayerAmf3Types types(toplevel, true);
        vm::Amf3Reader reader(toplevel, input);
        reader.setTypeHook(&types);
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
    player::ScriptAmf0Reader reader(toplevel, bytes, count);
    runRecordWork(core, [&] {
        while (!reader.atEnd()) {
            vm::String* name = reader.readName();
            if (reader.peekMarker() == player::ScriptAmf0Reader::kObjectEnd)
                return;
            vm::Atom value = reader.readValue();
            uint8_t flag = reader.readByte();
            if (!reader.ok())
                return;
            store(name, value, flag);
        }
    });
}

bool ScriptSharedObjectData::writeChangeEvents(std::vector<uint8_t>& out, bool amf3)
{
    vm::VMObject* data = peer_.data();
    auto& pending = peer_.pendingChanges();
    if (!data || pending.empty())
        return false;
    vm::Toplevel* toplevel = peer_.toplevel();
    vm::VMCore* core = toplevel->core();
    bool wrote = false;
    // Changed names still in data, in enumeration order, go out as changes; the others as removals.
    std::unordered_map<std::string, uint32_t> unsent;
    for (const auto& [name, flags] : pending) {
        if (flags == SharedObjectObject::kChangedByScript)
            unsent.emplace(name, flags);
    }
    for (int32_t index = data->nextNameIndex(0); index > 0 && !unsent.empty(); index = data->nextNameIndex(index)) {
        vm::String* nameText = core->atomToString(data->nextName(index));
        const std::string name = recordNameUtf8(nameText);
        if (!unsent.erase(name))
            continue;
        const vm::Atom value = data->nextValue(index);
        if (isStoredFunction(value))
            continue;
        size_t lengthAt = 0;
        const size_t eventStart = out.size();
        const bool removal = vm::atomIsNullOrUndefined(value);
        appendEventHeader(out, removal ? storage::kRequestRemoveEvent : storage::kRequestChangeEvent, lengthAt);
        appendShortName(out, name);
        if (!removal) {
            if (!runRecordWork(core, [&] { appendMessageValue(toplevel, out, value, amf3); })) {
                out.resize(eventStart);
                continue;
            }
        }
        patchEventLength(out, lengthAt);
        pending[name] = SharedObjectObject::kSentUnconfirmed;
        wrote = true;
    }
    for (const auto& [name, flags] : unsent) {
        size_t lengthAt = 0;
        appendEventHeader(out, storage::kRequestRemoveEvent, lengthAt);
        appendShortName(out, name);
        patchEventLength(out, lengthAt);
        pending[name] = SharedObjectObject::kSentUnconfirmed;
        wrote = true;
    }
    return wrote;
}

void ScriptSharedObjectData::markSentChangesUnsent()
{
    for (auto& [name, flags] : peer_.pendingChanges()) {
        if (flags & SharedObjectObject::kSentUnconfirmed)
            flags = SharedObjectObject::kChangedByScript;
    }
}

void ScriptSharedObjectData::handleEvents(const uint8_t* events, size_t count)
{
    vm::Toplevel* toplevel = peer_.toplevel();
    vm::VMCore* core = toplevel->core();
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
    vm::ArrayObject* changes = arrays->newArray();
    auto& pending = peer_.pendingChanges();
    bool syncAnyway = false;
    // An answer to what this side sent lets the next paced send go out.
    bool acknowledged = false;
    const bool amf3 = objectEncoding() > 2;
    auto text = [&](const std::string& value) {
        return core->newStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()));
    };
    auto entry = [&](const std::string* name, const char* code) {
        vm::VMObject* change = toplevel->objectClass()->newPlainInstance();
        if (name)
            toplevel->setPublicProperty(change->toAtom(), core->internStringLatin1("name"), text(*name)->toAtom());
        toplevel->setPublicProperty(change->toAtom(), core->internStringLatin1("code"), core->internStringLatin1(code)->toAtom());
        changes->setUintProperty(changes->getLength(), change->toAtom());
        return change;
    };
    auto dataHolds = [&](const std::string& name) {
        vm::VMObject* data = peer_.data();
        return core->atomToBoolean(toplevel->in(text(name)->toAtom(), data->toAtom()));
    };

    size_t at = 0;
    while (count - at >= 5) {
        const uint8_t type = events[at];
        const uint32_t size = uint32_t(events[at + 1]) << 24 | uint32_t(events[at + 2]) << 16 | uint32_t(events[at + 3]) << 8 | events[at + 4];
        at += 5;
        if (size > count - at)
            break;
        const size_t end = at + size;
        const size_t payload = at;
        at = end;
        if (initialSyncPending && type != storage::kUseSuccessEvent)
            continue;
        size_t cursor = payload;
        std::string name;
        // A script error while decoding ends the message.
        bool completed = runRecordWork(core, [&] {
            switch (type) {
            case storage::kChangeEvent: {
                if (!readShortName(events, end, cursor, name) || cursor == end)
                    return;
                vm::Atom value = vm::kUndefinedAtom;
                if (!readMessageValue(toplevel, events, end, cursor, amf3, value))
                    return;
                const vm::Atom key = text(name)->toAtom();
                vm::VMObject* data = peer_.data();
                acknowledged |= (peer_.pendingFlags(name) & SharedObjectObject::kSentUnconfirmed) != 0;
                if (dataHolds(name)) {
                    vm::VMObject* change = entry(&name, peer_.pendingFlags(name) ? "reject" : "change");
                    toplevel->setPublicProperty(change->toAtom(), core->internStringLatin1("oldValue"),
                                                toplevel->getPublicProperty(data->toAtom(), text(name)));
                } else {
                    entry(&name, "change");
                }
                pending.erase(name);
                toplevel->setPublicProperty(data->toAtom(), core->atomToString(key), value);
                return;
            }
            case storage::kSuccessEvent:
                syncAnyway = true;
                acknowledged = true;
                while (readShortName(events, end, cursor, name)) {
                    if (!dataHolds(name))
                        continue;
                    const uint32_t flags = peer_.pendingFlags(name);
                    if (flags == (SharedObjectObject::kChangedByScript | SharedObjectObject::kSentUnconfirmed)) {
                        pending[name] = SharedObjectObject::kChangedByScript;
                        changesToSend = true;
                    } else if (flags == SharedObjectObject::kSentUnconfirmed) {
                        entry(&name, "success");
                        vm::VMObject* data = peer_.data();
                        if (vm::atomIsNullOrUndefined(toplevel->getPublicProperty(data->toAtom(), text(name))))
                            data->deleteAtomProperty(text(name)->toAtom());
                        pending.erase(name);
                    }
                }
                return;
            case storage::kSendMessageEvent: {
                vm::HeldAtoms values(core->collector());
                vm::Atom value = vm::kUndefinedAtom;
                while (values.size() < 64 && readMessageValue(toplevel, events, end, cursor, amf3, value))
                    values.push_back(value);
                if (values.empty() || vm::atomKind(values[0]) != vm::kStringTag || vm::atomIsNull(values[0]))
                    return;
                vm::String* handler = core->atomToString(values[0]);
                if (connection && connection->isReservedHandler(recordNameUtf8(handler)))
                    return;
                inCallback = true;
                peer_.callClientMethod(handler, values.data() + 1, int32_t(values.size() - 1));
                inCallback = false;
                return;
            }
            case storage::kStatusEvent: {
                std::string code;
                std::string level;
                if (readShortName(events, end, cursor, code) && readShortName(events, end, cursor, level))
                    onStatus(code.c_str(), level.c_str(), nullptr);
                return;
            }
            case storage::kClearEvent:
                peer_.resetData();
                pending.clear();
                entry(nullptr, "clear");
                syncAnyway = true;
                acknowledged = true;
                return;
            case storage::kRemoveEvent:
                if (readShortName(events, end, cursor, name) && dataHolds(name)) {
                    acknowledged |= (peer_.pendingFlags(name) & SharedObjectObject::kSentUnconfirmed) != 0;
                    peer_.data()->deleteAtomProperty(text(name)->toAtom());
                    entry(&name, "delete");
                }
                return;
            case storage::kUseSuccessEvent:
                initialSyncPending = false;
                syncAnyway = true;
                acknowledged = true;
                return;
            default:
                return;
            }
        });
        if (!completed)
            break;
    }
    if (acknowledged)
        awaitingAcknowledgement = false;
    if (changes->getLength() > 0 || syncAnyway) {
        if (flags & kLocalCopy)
            dirty = true;
        peer_.dispatchSync(changes);
    }
}

void ScriptSharedObjectData::onStatus(const char* code, const char* level, const char* description)
{
    peer_.dispatchStatus(code, level, description);
}

} // namespace api
