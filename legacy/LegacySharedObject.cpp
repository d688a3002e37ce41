#include "legacy/LegacySharedObject.h"

#include "legacy/LegacyAmfCodec.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/SharedObjectState.h"
#include "legacy/StringRep16.h"
#include "storage/SharedObjectConnection.h"
#include "storage/SharedObjectList.h"
#include "storage/SharedObjectRemote.h"

#include <string>

namespace legacy {

namespace {

SharedObjectState stateOf(ScriptObject* scriptObject, const storage::SharedObjectCore& core)
{
    SharedObjectState state;
    state.object = scriptObject;
    state.version = core.version;
    // Remote objects keep each member's synchronisation state in the file.
    state.tracksMemberFlags = !(core.flags & storage::SharedObjectCore::kLocalObject);
    return state;
}

}  // namespace

LegacySharedObject::LegacySharedObject(LegacyContext& context, ScriptObject* scriptObject)
    : m_context(context), m_scriptObject(scriptObject)
{
    m_scriptObject->incrementRef();
    m_scriptObject->setKind(kSharedObjectKind);
    clearData();
}

LegacySharedObject::~LegacySharedObject()
{
    if (list)
        list->detach(*this);
    m_scriptObject->dropRef();
}

ScriptObject* LegacySharedObject::data() const
{
    return LegacyContext::asObject(m_scriptObject->getMember("data"));
}

void LegacySharedObject::clearData()
{
    m_scriptObject->setMemberByName("data", LegacyContext::objectAtom(m_context.newObject(ScriptObject::kSharedObjectData)));
}

storage::SharedObjectCore::BodyResult LegacySharedObject::writeBody(std::vector<uint8_t>& out)
{
    SharedObjectState state = stateOf(m_scriptObject, *this);
    LegacyAmfCodec writer(m_context, false);
    bool wrote = writer.writeSharedObjectData(state, true);
    const TagBuffer& stream = writer.stream();
    out.insert(out.end(), stream.data(), stream.data() + stream.position());
    return wrote ? BodyResult::kWritten : BodyResult::kEmpty;
}

void LegacySharedObject::readBody(const uint8_t* bytes, size_t count)
{
    if (count > size_t(INT32_MAX))
        return;
    SharedObjectState state = stateOf(m_scriptObject, *this);
    LegacyAmfCodec reader(bytes, std::int32_t(count), m_context, false);
    reader.readSharedObjectData(state, std::int32_t(count), true);
    version = state.version;
    // Changes stored before the server confirmed them are sent after the next connect.
    if (state.changed)
        changesToSend = true;
}

void LegacySharedObject::markDirtyCopy()
{
    if (flags & kLocalCopy)
        dirty = true;
}

void LegacySharedObject::markChanged(std::string_view name)
{
    ScriptSlot* slot = data()->findSlot(m_context.internUtf8Name(name));
    if (!slot)
        return;
    slot->flags |= ScriptSlot::kChanged;
    storage::markSharedObjectModified(*this);
}

void LegacySharedObject::deleteProperty(std::string_view name)
{
    ScriptAtom key = m_context.internUtf8Name(name);
    if (flags & kLocalObject) {
        if (data()->deleteMember(key))
            markDirtyCopy();
        return;
    }
    ScriptSlot* slot = data()->findSlot(key);
    if (!slot)
        return;
    data()->storeValue(*slot, ScriptAtom::undefined());
    slot->attributes |= ScriptSlot::kDontEnum;
    markChanged(name);
}

void LegacySharedObject::onStatus(const char* code, const char* level, const char* description)
{
    if (!callMethod)
        return;
    ScriptObject* info = m_context.newObject();
    info->setMemberByName("code", m_context.makeStringFromChars(code));
    info->setMemberByName("level", m_context.makeStringFromChars(level));
    if (description)
        info->setMemberByName("description", m_context.makeStringFromChars(description));
    callMethod(m_scriptObject, "onStatus", HeldValues(m_context, {LegacyContext::objectAtom(info)}));
}

bool LegacySharedObject::writeChangeEvents(std::vector<uint8_t>& out, bool)
{
    SharedObjectState state = stateOf(m_scriptObject, *this);
    LegacyAmfCodec writer(m_context, false);
    bool wrote = writer.writeSharedObjectChanges(state, true);
    const TagBuffer& stream = writer.stream();
    out.insert(out.end(), stream.data(), stream.data() + stream.position());
    return wrote;
}

void LegacySharedObject::markSentChangesUnsent()
{
    for (ScriptSlot& slot : data()->slots()) {
        if (slot.flags & ScriptSlot::kSent)
            slot.flags = ScriptSlot::kChanged;
    }
}

void LegacySharedObject::handleEvents(const uint8_t* events, size_t count)
{
    if (count > size_t(INT32_MAX))
        return;
    auto length = std::int32_t(count);
    LegacyAmfCodec reader(events, length, m_context, false);
    TagBuffer& stream = reader.stream();
    ScriptObject* changes = m_context.newArray();
    bool listChanged = false;
    bool acknowledged = false;
    auto entry = [&](ScriptAtom name, const char* code) {
        ScriptObject* change = m_context.newObject();
        if (name.kind() != ScriptAtom::kUndefined)
            change->setMemberByName("name", name);
        change->setMemberByName("code", m_context.makeStringFromChars(code));
        changes->push(LegacyContext::objectAtom(change));
        return change;
    };
    auto readName = [&]() { return m_context.internUtf8Name(stream.readString(TagBuffer::kStringMarker)); };

    while (stream.remaining() >= 5 && !stream.error()) {
        auto type = std::uint8_t(stream.readU8());
        std::uint32_t size = stream.readU32();
        std::int32_t end = stream.position();
        if (size > std::uint32_t(length - end))
            break;
        end += std::int32_t(size);
        if (initialSyncPending && type != storage::kUseSuccessEvent) {
            stream.setPosition(end);
            continue;
        }
        switch (type) {
        case storage::kChangeEvent: {
            ScriptSlot member{ScriptAtom::undefined(), ScriptAtom::undefined(), 0, 0};
            reader.value(member, true);
            if (stream.error() || member.name.kind() != ScriptAtom::kName)
                break;
            ScriptSlot* old = data()->findSlot(member.name);
            ScriptObject* change = entry(member.name, old && old->flags ? "reject" : "change");
            if (old) {
                change->setMemberByName("oldValue", old->value);
                acknowledged |= (old->flags & ScriptSlot::kSent) != 0;
            }
            // The server's value wins over an unsent local change.
            data()->setMember(member.name, member.value);
            if (ScriptSlot* stored = data()->findSlot(member.name)) {
                stored->flags = 0;
                stored->attributes &= std::uint8_t(~ScriptSlot::kDontEnum);
            }
            markDirtyCopy();
            break;
        }
        case storage::kSuccessEvent:
            if (size == 0)
                listChanged = true;
            while (stream.position() < end && !stream.error()) {
                ScriptAtom name = readName();
                ScriptSlot* slot = data()->findSlot(name);
                if (!slot)
                    continue;
                if (slot->flags == ScriptSlot::kSent) {
                    entry(name, "success");
                    bool removal = slot->value.kind() == ScriptAtom::kUndefined && (slot->attributes & ScriptSlot::kDontEnum);
                    if (removal)
                        data()->deleteMember(name);
                    else
                        slot->flags = 0;
                } else if (slot->flags == (ScriptSlot::kSent | ScriptSlot::kChanged)) {
                    slot->flags = ScriptSlot::kChanged;
                    changesToSend = true;
                }
            }
            acknowledged = true;
            markDirtyCopy();
            break;
        case storage::kSendMessageEvent: {
            HeldValues values(m_context);
            while (stream.position() < end && !stream.error() && values.size() < 64) {
                ScriptAtom value = ScriptAtom::undefined();
                if (reader.readValue(value, true) > LegacyAmfCodec::kAmf3Value)
                    break;
                values.push_back(value);
            }
            const StringRep16* handler = values.empty() ? nullptr : LegacyContext::asText(values[0]);
            if (!handler || !client || !callMethod)
                break;
            std::string name = StringRep16::toUtf8(handler->units());
            if (connection && connection->isReservedHandler(name))
                break;
            inCallback = true;
            callMethod(client, name, HeldValues(m_context, values.data() + 1, values.data() + values.size()));
            inCallback = false;
            break;
        }
        case storage::kStatusEvent: {
            std::string code = stream.readString(TagBuffer::kStringMarker);
            std::string level = stream.readString(TagBuffer::kStringMarker);
            if (!stream.error())
                onStatus(code.c_str(), level.c_str(), nullptr);
            break;
        }
        case storage::kClearEvent:
            clearData();
            entry(ScriptAtom::undefined(), "clear");
            markDirtyCopy();
            acknowledged = true;
            break;
        case storage::kRemoveEvent: {
            ScriptAtom name = readName();
            ScriptSlot* slot = data()->findSlot(name);
            if (!slot || stream.error())
                break;
            acknowledged |= (slot->flags & ScriptSlot::kSent) != 0;
            if (data()->deleteMember(name))
                entry(name, "delete");
            markDirtyCopy();
            break;
        }
        case storage::kUseSuccessEvent:
            initialSyncPending = false;
            listChanged = true;
            acknowledged = true;
            break;
        default:
            break;
        }
        stream.setPosition(end);
    }
    if (changes->getLength() > 0 || listChanged) {
        if (callMethod)
            callMethod(m_scriptObject, "onSync", HeldValues(m_context, {LegacyContext::objectAtom(changes)}));
        markDirtyCopy();
    }
    if (acknowledged)
        awaitingAcknowledgement = false;
}

}  // namespace legacy
