#include "legacy/LegacySharedObject.h"

#include "legacy/LegacyAmfCodec.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/SharedObjectState.h"
#include "storage/SharedObjectList.h"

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
    m_scriptObject->setKind(kSharedObjectKind);
    clearData();
}

LegacySharedObject::~LegacySharedObject()
{
    if (list)
        list->detach(*this);
}

ScriptObject* LegacySharedObject::data() const
{
    return LegacyContext::asObject(m_scriptObject->getMember("data"));
}

void LegacySharedObject::clearData()
{
    m_scriptObject->setMemberByName("data", LegacyContext::objectAtom(m_context.newObject(ScriptObject::kSharedObjectData)));
}

bool LegacySharedObject::writeBody(std::vector<uint8_t>& out)
{
    SharedObjectState state = stateOf(m_scriptObject, *this);
    LegacyAmfCodec writer(m_context, false);
    bool wrote = writer.writeSharedObjectData(state, true);
    const TagBuffer& stream = writer.stream();
    out.insert(out.end(), stream.data(), stream.data() + stream.position());
    return wrote;
}

void LegacySharedObject::readBody(const uint8_t* bytes, size_t count)
{
    if (count > size_t(INT32_MAX))
        return;
    SharedObjectState state = stateOf(m_scriptObject, *this);
    LegacyAmfCodec reader(bytes, std::int32_t(count), m_context, false);
    reader.readSharedObjectData(state, std::int32_t(count), true);
    version = state.version;
}

}  // namespace legacy
