#include "legacy/LegacyContext.h"

#include <cmath>

#include "legacy/LegacyXmlNode.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"
#include "player/NumberText.h"

namespace legacy {

LegacyContext::LegacyContext(int contentVersion, LegacyPlayerServices* services)
    : m_contentVersion(contentVersion), m_services(services)
{
}

LegacyContext::~LegacyContext() = default;

ScriptAtom LegacyContext::makeNumber(double value)
{
    bool integral = value == std::trunc(value) && value >= ScriptAtom::kMinInteger && value <= ScriptAtom::kMaxInteger;
    if (integral && !(value == 0 && std::signbit(value)))
        return ScriptAtom::makeIntegerWord(static_cast<std::int32_t>(value));
    return ScriptAtom::fromPointer(newDouble(value), ScriptAtom::kDoubleTag);
}

ScriptAtom LegacyContext::makeString(std::u16string units)
{
    const StringRep16& text = m_strings.emplace_back(std::move(units), m_contentVersion < 6);
    return ScriptAtom::fromPointer(&text, ScriptAtom::kStringTag);
}

ScriptAtom LegacyContext::makeStringFromChars(std::string_view bytes)
{
    return makeString(StringRep16::decode(bytes, m_contentVersion));
}

ScriptAtom LegacyContext::internName(std::u16string_view name)
{
    std::u16string key(name);
    auto found = m_names.find(key);
    if (found == m_names.end()) {
        const StringRep16& text = m_strings.emplace_back(key, false);
        found = m_names.emplace(std::move(key), &text).first;
    }
    return ScriptAtom::fromPointer(found->second, ScriptAtom::kNameTag);
}

ScriptAtom LegacyContext::findName(std::u16string_view name) const
{
    auto found = m_names.find(std::u16string(name));
    return found == m_names.end() ? ScriptAtom::undefined() : ScriptAtom::fromPointer(found->second, ScriptAtom::kNameTag);
}

ScriptAtom LegacyContext::internUtf8Name(std::string_view name)
{
    return internName(StringRep16::fromUtf8(name));
}

ScriptAtom LegacyContext::makeNameFromChars(std::string_view bytes)
{
    return internName(StringRep16::decode(bytes, m_contentVersion));
}

ScriptObject* LegacyContext::newObject(int kind)
{
    ScriptObject& object = m_objects.emplace_back(*this);
    object.setKind(kind);
    return &object;
}

ScriptObject* LegacyContext::newArray()
{
    return newObject(ScriptObject::kArray);
}

double* LegacyContext::newDouble(double value)
{
    return &m_doubles.emplace_back(value);
}

ScriptAccessor* LegacyContext::newAccessor()
{
    return &m_accessors.emplace_back();
}

LegacyXmlNode* LegacyContext::adoptNode(std::unique_ptr<LegacyXmlNode> node)
{
    m_nodes.push_back(std::move(node));
    return m_nodes.back().get();
}

ScriptAtom LegacyContext::objectAtom(const ScriptObject* object)
{
    return object ? ScriptAtom::fromPointer(object, ScriptAtom::kObjectTag) : ScriptAtom::null();
}

ScriptObject* LegacyContext::asObject(ScriptAtom value)
{
    return value.kind() == ScriptAtom::kObject ? static_cast<ScriptObject*>(value.pointerValue()) : nullptr;
}

const StringRep16* LegacyContext::asText(ScriptAtom value)
{
    return isText(value) ? static_cast<const StringRep16*>(value.pointerValue()) : nullptr;
}

bool LegacyContext::isText(ScriptAtom value)
{
    int kind = value.kind();
    return kind == ScriptAtom::kString || kind == ScriptAtom::kName;
}

double LegacyContext::toNumber(ScriptAtom value) const
{
    switch (value.kind()) {
    case ScriptAtom::kInteger:
        return value.resolved().integerValue();
    case ScriptAtom::kNumber:
        return value.boxedDouble();
    case ScriptAtom::kBoolean:
        return value.resolved().booleanValue() ? 1 : 0;
    case ScriptAtom::kNull:
        return 0;
    case ScriptAtom::kUndefined:
        return m_contentVersion >= 7 ? NAN : 0;
    case ScriptAtom::kString:
    case ScriptAtom::kName: {
        std::string text = StringRep16::toUtf8(asText(value)->units());
        double number;
        if (player::parseDecimal(text.c_str(), &number, true))
            return number;
        return NAN;
    }
    default:
        return NAN;
    }
}

bool LegacyContext::toBoolean(ScriptAtom value) const
{
    switch (value.kind()) {
    case ScriptAtom::kBoolean:
        return value.resolved().booleanValue();
    case ScriptAtom::kInteger:
    case ScriptAtom::kNumber: {
        double number = toNumber(value);
        return !std::isnan(number) && number != 0;
    }
    case ScriptAtom::kString:
    case ScriptAtom::kName:
        return !asText(value)->empty();
    case ScriptAtom::kObject:
    case ScriptAtom::kDisplayObject:
        return true;
    default:
        return false;
    }
}

std::u16string LegacyContext::toText(ScriptAtom value) const
{
    switch (value.kind()) {
    case ScriptAtom::kString:
    case ScriptAtom::kName:
        return asText(value)->units();
    case ScriptAtom::kInteger:
    case ScriptAtom::kNumber: {
        char16_t buffer[player::kNumberTextCapacity];
        player::numberToString16(buffer, toNumber(value));
        return buffer;
    }
    case ScriptAtom::kBoolean:
        return value.resolved().booleanValue() ? u"true" : u"false";
    case ScriptAtom::kNull:
        return u"null";
    case ScriptAtom::kUndefined:
        return m_contentVersion >= 7 ? u"undefined" : u"";
    default:
        return u"[object Object]";
    }
}

}  // namespace legacy
