#include "legacy/ScriptObject.h"

#include <climits>
#include <string>

#include "legacy/LegacyContext.h"
#include "legacy/StringRep16.h"

namespace legacy {

std::int64_t ScriptObject::indexOfName(ScriptAtom name)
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

ScriptSlot* ScriptObject::findSlot(ScriptAtom name)
{
    const StringRep16* text = LegacyContext::asText(name);
    if (!text)
        return nullptr;
    if (name.kind() != ScriptAtom::kName)
        text = LegacyContext::asText(m_context.internName(text->units()));
    auto found = m_exactIndex.find(text);
    if (found != m_exactIndex.end())
        return &m_slots[found->second];
    if (m_context.caseSensitiveNames())
        return nullptr;
    if (!m_foldedIndexValid) {
        m_foldedIndex.clear();
        for (std::size_t i = 0; i < m_slots.size(); ++i)
            m_foldedIndex.emplace(StringRep16::foldedAscii(LegacyContext::asText(m_slots[i].name)->units()), i);
        m_foldedIndexValid = true;
    }
    auto folded = m_foldedIndex.find(StringRep16::foldedAscii(text->units()));
    return folded == m_foldedIndex.end() ? nullptr : &m_slots[folded->second];
}

void ScriptObject::rebuildIndex()
{
    m_exactIndex.clear();
    m_foldedIndexValid = false;
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        m_exactIndex.emplace(LegacyContext::asText(m_slots[i].name), i);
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

ScriptObject::~ScriptObject()
{
    if (m_aux.nativeDataReleaser)
        m_aux.nativeDataReleaser(m_aux.nativeData);
}

void ScriptObject::reset()
{
    m_slots.clear();
    rebuildIndex();
    m_proto = nullptr;
    if (m_aux.nativeDataReleaser)
        m_aux.nativeDataReleaser(m_aux.nativeData);
    m_aux.nativeData = nullptr;
    m_aux.nativeDataReleaser = nullptr;
    m_aux.watches.clear();
    m_length = 0;
}

void ScriptObject::setNativeData(void* data, void (*releaser)(void*))
{
    if (data != m_aux.nativeData && m_aux.nativeDataReleaser)
        m_aux.nativeDataReleaser(m_aux.nativeData);
    m_aux.nativeData = data;
    m_aux.nativeDataReleaser = releaser;
}

bool ScriptObject::setAccessor(ScriptAtom name, ScriptAtom getter, ScriptAtom setter)
{
    if (!setMember(name, ScriptAtom::undefined(), ScriptSlot::kHasAccessor))
        return false;
    ScriptSlot* slot = findSlot(name);
    if (!slot->accessor)
        slot->accessor = m_context.newAccessor();
    slot->attributes |= ScriptSlot::kHasAccessor;
    slot->accessor->getter = getter;
    slot->accessor->setter = setter;
    return true;
}

bool ScriptObject::setMember(ScriptAtom name, ScriptAtom value, std::uint16_t attributes)
{
    const StringRep16* text = LegacyContext::asText(name);
    if (name.kind() != ScriptAtom::kName || !text || text->empty())
        return false;
    if (ScriptSlot* slot = findSlot(name)) {
        slot->value = value;
        return true;
    }
    m_slots.push_back(ScriptSlot{name, value, attributes, 0});
    m_exactIndex.emplace(text, m_slots.size() - 1);
    if (m_foldedIndexValid)
        m_foldedIndex.emplace(StringRep16::foldedAscii(text->units()), m_slots.size() - 1);
    std::int64_t index = indexOfName(name);
    if (m_kind == kArray && index >= m_length && index < INT32_MAX)
        m_length = static_cast<std::int32_t>(index + 1);
    return true;
}

bool ScriptObject::setMemberByName(const char* name, ScriptAtom value, std::uint16_t attributes)
{
    return setMember(m_context.internUtf8Name(name), value, attributes);
}

bool ScriptObject::deleteMember(ScriptAtom name)
{
    ScriptSlot* slot = findSlot(name);
    if (!slot)
        return false;
    m_slots.erase(m_slots.begin() + (slot - m_slots.data()));
    rebuildIndex();
    return true;
}

void ScriptObject::setLength(std::int32_t length)
{
    if (length < 0)
        length = 0;
    if (length < m_length) {
        std::erase_if(m_slots, [length](const ScriptSlot& slot) { return indexOfName(slot.name) >= length; });
        rebuildIndex();
    }
    m_length = length;
}

ScriptAtom ScriptObject::getIndexedMember(std::int32_t index)
{
    // Names are interned only when something holds them: an index no member has stays out of the table.
    const std::string digits = std::to_string(index);
    const ScriptAtom name = m_context.findName(std::u16string(digits.begin(), digits.end()));
    return name == ScriptAtom::undefined() ? ScriptAtom::undefined() : getMember(name);
}

void ScriptObject::push(ScriptAtom value)
{
    std::string name = std::to_string(m_length);
    setMemberByName(name.c_str(), value);
}

}  // namespace legacy
