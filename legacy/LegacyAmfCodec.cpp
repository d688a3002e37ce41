#include "legacy/LegacyAmfCodec.h"

#include <algorithm>
#include <string>
#include <climits>
#include <unordered_map>
#include <unordered_set>

#include "legacy/LegacyContext.h"
#include "legacy/LegacyPlayerServices.h"
#include "legacy/LegacyXmlDocument.h"
#include "legacy/ScriptObject.h"
#include "legacy/SharedObjectState.h"
#include "legacy/StringRep16.h"

namespace legacy {

namespace {

constexpr std::uint8_t kConstructorAttributes = ScriptSlot::kDontEnum | ScriptSlot::kDontDelete;

bool holdsFunction(ScriptAtom value)
{
    ScriptObject* object = LegacyContext::asObject(value);
    return object && object->isFunction();
}

bool isDecimalName(ScriptAtom name)
{
    const StringRep16* text = LegacyContext::asText(name);
    if (!text || text->empty())
        return false;
    return std::all_of(text->units().begin(), text->units().end(), [](char16_t unit) { return unit >= u'0' && unit <= u'9'; });
}

std::u16string nameKey(const LegacyContext& context, ScriptAtom name)
{
    const std::u16string& units = LegacyContext::asText(name)->units();
    return context.caseSensitiveNames() ? units : StringRep16::foldedAscii(units);
}

// The registered class named by the object's "constructor", else "__constructor__".
ScriptObject* registeredClassOf(LegacyContext& context, ScriptObject* object)
{
    LegacyPlayerServices* services = context.services();
    if (!services)
        return nullptr;
    for (const char* member : {"constructor", "__constructor__"}) {
        ScriptObject* constructor = LegacyContext::asObject(object->getMember(member));
        if (!constructor)
            continue;
        const std::string& className = constructor->aux().className;
        if (!className.empty() && services->registeredClass(className.c_str()))
            return constructor;
        return nullptr;
    }
    return nullptr;
}

}  // namespace

LegacyAmfCodec::LegacyAmfCodec(LegacyContext& context, bool strictArrays)
    : m_context(context), m_strictArrays(strictArrays), m_writing(true)
{
}

LegacyAmfCodec::LegacyAmfCodec(const std::uint8_t* bytes, std::int32_t length, LegacyContext& context, bool strictArrays)
    : m_stream(bytes, length), m_context(context), m_strictArrays(strictArrays), m_writing(false),
      m_placeholderName(context.internUtf8Name("$deleteMe"))
{
}

LegacyAmfCodec::~LegacyAmfCodec()
{
    resetReferences();
}

void LegacyAmfCodec::resetReferences()
{
    for (ScriptObject* object : m_references)
        object->makeAuxiliaryPrivate().amfReferenceIndex = -1;
    m_references.clear();
    m_referenceCount = 0;
}

void LegacyAmfCodec::addReference(ScriptObject* object)
{
    if (m_writing)
        object->makeAuxiliaryPrivate().amfReferenceIndex = m_referenceCount;
    m_references.push_back(object);
    ++m_referenceCount;
}

int LegacyAmfCodec::writeValue(ScriptAtom value, bool reset)
{
    ScriptSlot slot{ScriptAtom::undefined(), value, 0, 0};
    int marker = this->value(slot, false);
    if (reset)
        resetReferences();
    return marker;
}

int LegacyAmfCodec::readValue(ScriptAtom& value, bool reset)
{
    ScriptSlot slot{ScriptAtom::undefined(), value, 0, 0};
    int marker = this->value(slot, false);
    value = slot.value;
    if (reset)
        resetReferences();
    return marker;
}

int LegacyAmfCodec::writeMember(const ScriptSlot& slot, bool reset)
{
    ScriptSlot copy = slot;
    int marker = value(copy, true);
    if (reset)
        resetReferences();
    return marker;
}

int LegacyAmfCodec::chooseMarker(ScriptAtom value) const
{
    switch (value.kind()) {
    case ScriptAtom::kInteger:
    case ScriptAtom::kNumber:
        return kNumber;
    case ScriptAtom::kBoolean:
        return kBoolean;
    case ScriptAtom::kString:
    case ScriptAtom::kName:
        return LegacyContext::asText(value)->encodedLength() < kLongStringThreshold ? kString : kLongString;
    case ScriptAtom::kNull:
        return kNull;
    case ScriptAtom::kUndefined:
    case ScriptAtom::kDisplayObject:
        return kUndefined;
    case ScriptAtom::kObject:
        break;
    default:
        return kUnsupported;
    }
    ScriptObject* object = LegacyContext::asObject(value);
    if (object->aux().amfReferenceIndex >= 0)
        return kReference;
    switch (object->kind()) {
    case ScriptObject::kPlain:
        return registeredClassOf(m_context, object) ? kTypedObject : kObject;
    case ScriptObject::kArray: {
        if (!m_strictArrays)
            return kEcmaArray;
        for (const ScriptSlot& slot : object->slots()) {
            if (slot.inUse() && !(slot.attributes & ScriptSlot::kDontEnum) && !holdsFunction(slot.value) && !isDecimalName(slot.name))
                return kEcmaArray;
        }
        return kStrictArray;
    }
    case ScriptObject::kDate:
        return kDate;
    case ScriptObject::kXmlDocument:
        return kXml;
    case ScriptObject::kNativeValueHolder:
        return kAmf3Value;
    default:
        return kUnsupported;
    }
}

int LegacyAmfCodec::value(ScriptSlot& slot, bool withName)
{
    if (m_writing) {
        int marker = chooseMarker(slot.value);
        if (withName)
            writeName(slot.name);
        if (marker == kAmf3Value) {
            amf3Value(slot);
            return marker;
        }
        m_stream.writeU8(static_cast<std::uint32_t>(marker));
        switch (marker) {
        case kNumber:
            m_stream.writeDouble(m_context.toNumber(slot.value));
            break;
        case kBoolean:
            m_stream.writeU8(slot.value.resolved().booleanValue() ? 1 : 0);
            break;
        case kString:
        case kLongString:
            writeText(slot.value);
            break;
        case kReference:
            m_stream.writeU16(static_cast<std::uint32_t>(LegacyContext::asObject(slot.value)->aux().amfReferenceIndex));
            break;
        case kObject:
        case kEcmaArray:
        case kStrictArray:
            writeObject(LegacyContext::asObject(slot.value), marker);
            break;
        case kTypedObject:
            typedObject(slot);
            break;
        case kDate:
            writeDate(LegacyContext::asObject(slot.value));
            break;
        case kXml:
            xmlDocument(slot);
            break;
        default:
            break;
        }
        return marker;
    }

    if (withName)
        slot.name = m_context.makeNameFromChars(m_stream.readString(TagBuffer::kStringMarker));
    auto marker = static_cast<int>(m_stream.readU8());
    switch (marker) {
    case kNumber:
        slot.value = m_context.makeNumber(m_stream.readDouble());
        break;
    case kBoolean:
        slot.value = ScriptAtom::makeBool(m_stream.readU8() != 0);
        break;
    case kString:
    case kClipPath:
        slot.value = m_context.makeStringFromChars(m_stream.readString(TagBuffer::kStringMarker));
        break;
    case kLongString:
        slot.value = m_context.makeStringFromChars(m_stream.readString(TagBuffer::kLongStringMarker));
        break;
    case kObject:
        readObject(slot, marker);
        break;
    case kTypedObject:
        typedObject(slot);
        break;
    case kNull:
        slot.value = ScriptAtom::null();
        break;
    case kUndefined:
    case kUnsupported:
        slot.value = ScriptAtom::undefined();
        break;
    case kReference: {
        std::uint32_t index = m_stream.readU16();
        if (!m_stream.error() && index < static_cast<std::uint32_t>(m_referenceCount))
            slot.value = LegacyContext::objectAtom(m_references[index]);
        break;
    }
    case kEcmaArray:
    case kStrictArray:
        readArray(slot, marker);
        break;
    case kDate:
        readDate(slot);
        break;
    case kXml:
        xmlDocument(slot);
        break;
    case kAmf3Value:
        amf3Value(slot);
        break;
    default:
        break;
    }
    return marker;
}

void LegacyAmfCodec::writeName(ScriptAtom name)
{
    const StringRep16* text = LegacyContext::asText(name);
    m_stream.writeString(text ? text->newEncodedCopy() : std::string(), TagBuffer::kStringMarker);
}

void LegacyAmfCodec::writeText(ScriptAtom text)
{
    std::string bytes = LegacyContext::asText(text)->newEncodedCopy();
    m_stream.writeString(bytes, bytes.size() < kLongStringThreshold ? TagBuffer::kStringMarker : TagBuffer::kLongStringMarker);
}

void LegacyAmfCodec::amf3Value(ScriptSlot&)
{
}

void LegacyAmfCodec::typedObject(ScriptSlot& slot)
{
    if (m_writing)
        writeObject(LegacyContext::asObject(slot.value), kTypedObject);
    else
        readObject(slot, kTypedObject);
}

void LegacyAmfCodec::xmlDocument(ScriptSlot& slot)
{
    if (m_writing) {
        ScriptObject* object = LegacyContext::asObject(slot.value);
        addReference(object);
        std::u16string text;
        if (auto* document = static_cast<LegacyXmlDocument*>(object->aux().nativeData))
            document->writeTo(text);
        m_stream.writeString(StringRep16(std::move(text), m_context.contentVersion() < 6).newEncodedCopy(),
                             TagBuffer::kLongStringMarker);
        return;
    }
    ScriptObject* object = m_context.newObject();
    if (LegacyPlayerServices* services = m_context.services())
        services->setClassByName(object, "XML");
    // The writer numbers XML objects like any object, so the reader must count them too.
    addReference(object);
    std::string text = m_stream.readString(TagBuffer::kLongStringMarker);
    LegacyXmlDocument::attachNew(m_context, StringRep16::decode(text, m_context.contentVersion()), object);
    slot.value = LegacyContext::objectAtom(object);
}

void LegacyAmfCodec::writeObject(ScriptObject* object, int marker)
{
    addReference(object);
    if (marker == kEcmaArray || marker == kStrictArray)
        m_stream.writeU32(static_cast<std::uint32_t>(object->getLength()));
    if (marker == kTypedObject) {
        ScriptObject* constructor = registeredClassOf(m_context, object);
        m_stream.writeString(constructor ? constructor->aux().className : std::string(), TagBuffer::kStringMarker);
    }
    if (marker == kStrictArray)
        writeStrictElements(object);
    else
        writeMembers(object);
}

void LegacyAmfCodec::writeStrictElements(ScriptObject* array)
{
    std::unordered_map<std::int32_t, std::size_t> elements;
    for (std::size_t i = 0; i < array->slots().size(); ++i) {
        std::int64_t index = ScriptObject::indexOfName(array->slots()[i].name);
        if (index >= 0 && index <= INT32_MAX)
            elements.emplace(static_cast<std::int32_t>(index), i);
    }
    for (std::int32_t i = 0; i < array->getLength(); ++i) {
        auto found = elements.find(i);
        ScriptSlot* element = found == elements.end() ? nullptr : &array->slots()[found->second];
        if (!element || (element->attributes & ScriptSlot::kDontEnum) || holdsFunction(element->value)) {
            m_stream.writeU8(kUndefined);
            continue;
        }
        ScriptSlot copy = *element;
        value(copy, false);
    }
}

void LegacyAmfCodec::writeMembers(ScriptObject* object)
{
    // Own names are unique; only names met again on a prototype need remembering.
    std::unordered_set<std::u16string> written;
    bool inherits = object->proto() != nullptr;
    ScriptObject* current = object;
    for (int depth = 0; current && depth <= ScriptObject::kMaxPrototypeDepth; ++depth, current = current->proto()) {
        for (std::size_t i = 0; i < current->slots().size(); ++i) {
            ScriptSlot slot = current->slots()[i];
            if (!slot.inUse() || (slot.attributes & ScriptSlot::kDontEnum) || holdsFunction(slot.value))
                continue;
            if (inherits && !written.insert(nameKey(m_context, slot.name)).second)
                continue;
            value(slot, true);
        }
    }
    m_stream.writeU16(0);
    m_stream.writeU8(kObjectEnd);
}

void LegacyAmfCodec::writeDate(ScriptObject* date)
{
    auto* time = static_cast<const double*>(date->aux().nativeData);
    double milliseconds = time ? *time : 0;
    m_stream.writeDouble(milliseconds);
    LegacyPlayerServices* services = m_context.services();
    int offset = services ? services->timezoneOffsetMinutes(milliseconds) : 0;
    m_stream.writeU16(static_cast<std::uint16_t>(static_cast<std::int16_t>(offset)));
}

void LegacyAmfCodec::readObject(ScriptSlot& slot, int marker)
{
    if (m_readDepth >= kMaxReadNesting) {
        m_stream.markError();
        return;
    }
    ScriptObject* object = m_context.newObject();
    slot.value = LegacyContext::objectAtom(object);
    LegacyPlayerServices* services = m_context.services();
    ScriptObject* registered = nullptr;
    if (marker == kTypedObject) {
        std::string className = m_stream.readString(TagBuffer::kStringMarker);
        registered = services && !m_stream.error() ? services->registeredClass(className.c_str()) : nullptr;
        if (registered) {
            object->setMemberByName("constructor", LegacyContext::objectAtom(registered), kConstructorAttributes);
            object->setProto(LegacyContext::asObject(registered->getMember("prototype")));
        } else if (services && m_context.contentVersion() >= 8) {
            services->setClassByName(object, "Object");
        }
    } else if (services) {
        services->setClassByName(object, "Object");
    }
    addReference(object);
    readMembersInto(object);
    if (registered && !m_stream.error()) {
        ScriptAtom result;
        if (!services->callFunction(registered, object, nullptr, 0, result))
            services->handleScriptFault(result);
    }
}

void LegacyAmfCodec::readMembersInto(ScriptObject* object)
{
    ++m_readDepth;
    while (!m_stream.error()) {
        ScriptSlot member{m_placeholderName, ScriptAtom::undefined(), 0, 0};
        if (value(member, true) == kObjectEnd)
            break;
        if (member.name.kind() == ScriptAtom::kName)
            object->setMember(member.name, member.value);
    }
    --m_readDepth;
}

void LegacyAmfCodec::readArray(ScriptSlot& slot, int marker)
{
    if (m_readDepth >= kMaxReadNesting) {
        m_stream.markError();
        return;
    }
    ScriptObject* array = m_context.newArray();
    slot.value = LegacyContext::objectAtom(array);
    std::uint32_t length = m_stream.readU32();
    // Every element takes at least one byte, so a length beyond the bytes left is malformed for a
    // strict array and is cut to the bytes left for a mixed one: a few bytes never make a huge array.
    auto available = static_cast<std::uint32_t>(m_stream.remaining());
    array->setLength(static_cast<std::int32_t>(std::min(length, available)));
    addReference(array);
    if (marker == kEcmaArray) {
        readMembersInto(array);
        return;
    }
    if (length > available) {
        m_stream.markError();
        return;
    }
    ++m_readDepth;
    for (std::uint32_t i = 0; i < length && !m_stream.error(); ++i) {
        ScriptSlot element{ScriptAtom::undefined(), ScriptAtom::undefined(), 0, 0};
        value(element, false);
        array->setMemberByName(std::to_string(i).c_str(), element.value);
    }
    --m_readDepth;
}

void LegacyAmfCodec::readDate(ScriptSlot& slot)
{
    double milliseconds = m_stream.readDouble();
    m_stream.readU16();
    if (m_stream.error())
        return;
    ScriptAtom result = ScriptAtom::undefined();
    LegacyPlayerServices* services = m_context.services();
    if (services) {
        if (!services->callGlobal("Date", result))
            services->handleScriptFault(result);
    } else {
        result = LegacyContext::objectAtom(m_context.newObject(ScriptObject::kDate));
    }
    ScriptObject* date = LegacyContext::asObject(result);
    if (date && date->kind() == ScriptObject::kDate)
        date->makeAuxiliaryPrivate().nativeData = m_context.newDouble(milliseconds);
    slot.value = result;
}

ScriptObject* LegacyAmfCodec::sharedData(const SharedObjectState& sharedObject) const
{
    return sharedObject.object ? LegacyContext::asObject(sharedObject.object->getMember("data")) : nullptr;
}

bool LegacyAmfCodec::writeSharedObjectData(SharedObjectState& sharedObject, bool reset)
{
    ScriptObject* data = sharedData(sharedObject);
    if (!data)
        return false;
    m_stream.writeU32(sharedObject.version);
    addReference(data);
    bool wrote = false;
    for (std::size_t i = 0; i < data->slots().size(); ++i) {
        ScriptSlot slot = data->slots()[i];
        if (!slot.inUse())
            continue;
        // A deleted member stays as a hidden undefined so that peers learn of the deletion.
        bool hidden = slot.attributes & ScriptSlot::kDontEnum;
        if ((hidden && slot.value.kind() != ScriptAtom::kUndefined) || holdsFunction(slot.value))
            continue;
        value(slot, true);
        m_stream.writeU8(sharedObject.tracksMemberFlags ? slot.flags : 0);
        wrote = true;
    }
    if (reset)
        resetReferences();
    return wrote;
}

void LegacyAmfCodec::readSharedObjectData(SharedObjectState& sharedObject, std::int32_t end, bool reset)
{
    ScriptObject* data = sharedData(sharedObject);
    if (!data)
        return;
    sharedObject.version = m_stream.readU32();
    addReference(data);
    while (m_stream.position() < end && !m_stream.error()) {
        ScriptSlot member{m_placeholderName, ScriptAtom::undefined(), 0, 0};
        if (value(member, true) == kObjectEnd)
            break;
        std::uint32_t flags = m_stream.readU8();
        if (sharedObject.tracksMemberFlags && (flags & ScriptSlot::kChanged))
            sharedObject.changed = true;
        if (member.name.kind() == ScriptAtom::kName && data->setMember(member.name, member.value))
            data->findSlot(member.name)->flags = (flags & 3) ? 1 : 0;
    }
    if (reset)
        resetReferences();
}

bool LegacyAmfCodec::writeSharedObjectChanges(SharedObjectState& sharedObject, bool reset)
{
    ScriptObject* data = sharedData(sharedObject);
    if (!data)
        return false;
    constexpr std::uint32_t kRequestChange = 3;
    constexpr std::uint32_t kRequestRemove = 10;
    bool wrote = false;
    for (std::size_t i = 0; i < data->slots().size(); ++i) {
        ScriptSlot& stored = data->slots()[i];
        if (!stored.inUse())
            continue;
        bool hidden = stored.attributes & ScriptSlot::kDontEnum;
        if ((hidden && stored.value.kind() != ScriptAtom::kUndefined) || holdsFunction(stored.value))
            continue;
        if (!(stored.flags & ScriptSlot::kChanged) || (stored.flags & ScriptSlot::kSent))
            continue;
        stored.flags = ScriptSlot::kSent;
        ScriptSlot slot = stored;
        int kind = slot.value.kind();
        bool removal = kind == ScriptAtom::kUndefined || kind == ScriptAtom::kNull;
        m_stream.writeU8(removal ? kRequestRemove : kRequestChange);
        std::int32_t lengthAt = m_stream.position();
        m_stream.writeU32(0);
        if (removal)
            writeName(slot.name);
        else
            value(slot, true);
        if (reset)
            resetReferences();
        m_stream.patchU32(lengthAt, static_cast<std::uint32_t>(m_stream.position() - lengthAt - 4));
        wrote = true;
    }
    return wrote;
}

}  // namespace legacy
