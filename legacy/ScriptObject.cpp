#include "legacy/ScriptObject.h"

#include <climits>
#include <string>

#include "legacy/LegacyContext.h"

namespace legacy {

namespace {

// The array index a name stands for, or -1.
std::int64_t indexOfName(ScriptAtom name)
{
    const StringRep16* text = LegacyContext::asText(name);
    if (!text || text->empty() || text->units().size() > 10)
        return -1;
    std::int64_t index = 0;
    for (char16_t unit : text->units()) {
        if (unit < u'0' || unit > u'9')
            return -1;
        index = index * 10 + (unit - u'0');
    }
    return index;
}

}  // namespace

ScriptSlot* ScriptObject::findSlot(ScriptAtom name)
{
    for (ScriptSlot& slot : m_slots) {
        if (m_context.namesEqual(slot.name, name))
            return &slot;
    }
    return nullptr;
}

ScriptAtom ScriptObject::getMember(ScriptAtom name)
{
    ScriptObject* object = this;
    for (int depth = 0; object && depth <= kMaxPrototypeDepth; ++depth, object = object->m_proto) {
        if (ScriptSlot* slot = object->findSlot(name))
            return slot->value;
    }
    return ScriptAtom::undefined();
}

ScriptAtom ScriptObject::getMember(const char* name)
{
    return getMember(m_context.internUtf8Name(name));
}

bool ScriptObject::setMember(ScriptAtom name, ScriptAtom value, std::uint8_t attributes)
{
    const StringRep16* text = LegacyContext::asText(name);
    if (name.kind() != ScriptAtom::kName || !text || text->empty())
        return false;
    if (ScriptSlot* slot = findSlot(name)) {
        slot->value = value;
        return true;
    }
    m_slots.push_back(ScriptSlot{name, value, attributes, 0});
    std::int64_t index = indexOfName(name);
    if (m_kind == kArray && index >= m_length && index < INT32_MAX)
        m_length = static_cast<std::int32_t>(index + 1);
    return true;
}

bool ScriptObject::setMemberByName(const char* name, ScriptAtom value, std::uint8_t attributes)
{
    return setMember(m_context.internUtf8Name(name), value, attributes);
}

bool ScriptObject::deleteMember(ScriptAtom name)
{
    for (auto it = m_slots.begin(); it != m_slots.end(); ++it) {
        if (m_context.namesEqual(it->name, name)) {
            m_slots.erase(it);
            return true;
        }
    }
    return false;
}

void ScriptObject::setLength(std::int32_t length)
{
    if (length < 0)
        length = 0;
    if (length < m_length) {
        std::erase_if(m_slots, [length](const ScriptSlot& slot) { return indexOfName(slot.name) >= length; });
    }
    m_length = length;
}

void ScriptObject::push(ScriptAtom value)
{
    std::string name = std::to_string(m_length);
    setMemberByName(name.c_str(), value);
}

}  // namespace legacy
