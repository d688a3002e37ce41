#include "legacy/LegacyContext.h"

#include <climits>
#include <cmath>

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "gc/HeapSettings.h"
#include "legacy/HeldValue.h"
#include "legacy/LegacyPlayerServices.h"
#include "legacy/NamedScriptAtom.h"
#include "legacy/ScriptObject.h"
#include "legacy/ScriptObjectHandle.h"
#include "legacy/StringRep16.h"
#include "player/NumberText.h"

namespace legacy {

// The interned names and the shared empty string (names stay for the context's life), and what
// the holders outside the collector's memory hold.
class LegacyContext::Root final : public gc::GCRoot {
public:
    explicit Root(LegacyContext& context) : gc::GCRoot(context.m_collector, gc::GCRoot::kExact), m_context(context) {}

    bool gcTrace(gc::GC* collector, std::size_t) override
    {
        collector->traceGCPointer(m_context.m_emptyString);
        for (const auto& [text, name] : m_context.m_names)
            collector->traceGCPointer(name);
        for (const HeldValue* held = m_context.m_heldValues; held; held = held->m_next)
            traceAtom(collector, held->m_value);
        return false;
    }

private:
    LegacyContext& m_context;
};

gc::CollectorSettings LegacyContext::keptSettings()
{
    gc::CollectorSettings settings;
    settings.mode = gc::CollectorSettings::kDisabled;
    return settings;
}

LegacyContext::LegacyContext(int contentVersion, LegacyPlayerServices* services)
    : LegacyContext(contentVersion, services, keptSettings())
{
}

LegacyContext::LegacyContext(int contentVersion, LegacyPlayerServices* services, const gc::CollectorSettings& settings)
    : m_contentVersion(contentVersion), m_services(services), m_emptyString(nullptr)
{
    if (!gc::GCHeap::instance())
        gc::GCHeap::create(gc::HeapSettings());
    m_collector = gc::GC::create(gc::GCHeap::instance(), settings);
    m_root = std::make_unique<Root>(*this);
    m_emptyString = newString(std::u16string(), false);
    static constexpr const char16_t* kCommonNames[kCommonNameCount] = {u"length", u"__proto__", u"__resolve", u"constructor",
                                                                       u"arguments"};
    for (int i = 0; i < kCommonNameCount; ++i)
        m_commonNames[i] = internName(kCommonNames[i]);
}

LegacyContext::~LegacyContext()
{
    // Every object's and node's destructor (and native-data releaser) runs as the collector goes.
    // Holders that outlive the context let go of nothing: their values go with the collector.
    while (HeldValue* held = m_heldValues) {
        m_heldValues = held->m_next;
        held->m_context = nullptr;
        held->m_previous = held->m_next = nullptr;
        held->m_value = ScriptAtom::undefined();
    }
    m_root.reset();
    gc::GC::destroy(m_collector);
}

const StringRep16* LegacyContext::newString(std::u16string units, bool oldContent)
{
    return new (m_collector, gc::GC::kContainsPointers | gc::GC::kExactlyTraced) StringRep16(std::move(units), oldContent);
}

ScriptAtom LegacyContext::makeInt(std::int32_t value)
{
    if (ScriptAtom::fitsInteger(value))
        return ScriptAtom::makeIntegerWord(value);
    return ScriptAtom::fromPointer(newDouble(value), ScriptAtom::kDoubleTag);
}

ScriptAtom LegacyContext::makeNumber(double value)
{
    if (value >= ScriptAtom::kMinInteger && value <= ScriptAtom::kMaxInteger && value == std::trunc(value))
        return ScriptAtom::makeIntegerWord(static_cast<std::int32_t>(value));
    return ScriptAtom::fromPointer(newDouble(value), ScriptAtom::kDoubleTag);
}

ScriptAtom LegacyContext::makeString(std::u16string units)
{
    return ScriptAtom::fromPointer(newString(std::move(units), m_contentVersion < 6), ScriptAtom::kStringTag);
}

ScriptAtom LegacyContext::emptyStringAtom() const
{
    return ScriptAtom::fromPointer(m_emptyString, ScriptAtom::kStringTag);
}

ScriptAtom LegacyContext::makeStringFromChars(std::string_view bytes)
{
    std::u16string units = StringRep16::decode(bytes, m_contentVersion);
    return units.empty() ? emptyStringAtom() : makeString(std::move(units));
}

void LegacyContext::setStringFromChars(ScriptAtom& out, const char* chars)
{
    if (!chars && m_contentVersion <= 5)
        return;
    out = makeStringFromChars(chars ? std::string_view(chars) : std::string_view());
}

ScriptAtom LegacyContext::concat(ScriptAtom left, ScriptAtom right)
{
    const StringRep16* a = asText(left);
    const StringRep16* b = asText(right);
    if (!b || b->empty())
        return left;
    if (!a || a->empty())
        return right;
    const std::uint64_t length = std::uint64_t{a->length()} + b->length();
    if (length > INT32_MAX)
        return emptyStringAtom();
    const StringRep16* node = new (m_collector, gc::GC::kContainsPointers | gc::GC::kExactlyTraced) StringRep16(*a, *b);
    return ScriptAtom::fromPointer(node, ScriptAtom::kStringTag);
}

ScriptAtom LegacyContext::substring(ScriptAtom value, std::int64_t start, std::int64_t end)
{
    const StringRep16* text = asText(value);
    if (!text)
        return emptyStringAtom();
    const std::int64_t length = text->length();
    if (end < 0 || end > length)
        end = length;
    if (start < 0)
        start = 0;
    if (start >= end || start >= length)
        return emptyStringAtom();
    const StringRep16* copy = newString(text->units().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)),
                                        text->oldContent());
    return ScriptAtom::fromPointer(copy, ScriptAtom::kStringTag);
}

ScriptAtom LegacyContext::makeObject(ScriptObject* object) const
{
    if (!object || (m_services && !m_services->canAccessObject(object, 0)))
        return ScriptAtom::undefined();
    return object->displayObject() ? referenceAtom(*object) : ScriptAtom::fromPointer(object, ScriptAtom::kObjectTag);
}

ScriptAtom LegacyContext::internName(std::u16string_view name)
{
    std::u16string key(name);
    auto found = m_names.find(key);
    if (found != m_names.end())
        return ScriptAtom::fromPointer(found->second, ScriptAtom::kNameTag);
    const StringRep16& text = *newString(key, false);
    m_names.emplace(std::move(key), &text);
    std::int32_t index;
    if (StringRep16::parseArrayIndex(name, index))
        text.setArrayIndex(index);
    if (text.isFoldedAscii()) {
        text.setFoldedKey(&text);
    } else {
        std::u16string lower = StringRep16::lowerCase(name);
        text.setFoldedKey(lower == name ? &text : asText(internName(lower)));
    }
    return ScriptAtom::fromPointer(&text, ScriptAtom::kNameTag);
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

void LegacyContext::setBindingName(ScriptAtom& word, ScriptAtom name)
{
    if (name.kind() != ScriptAtom::kName) {
        word = word.resolved();
        return;
    }
    auto* record = new (m_collector, gc::GC::kContainsPointers | gc::GC::kExactlyTraced) NamedScriptAtom(m_collector);
    record->bind(name, word);
    word = ScriptAtom::fromPointer(record, ScriptAtom::kNamedValueTag);
}

ScriptObject* LegacyContext::newObject(int kind, std::uint32_t capacity)
{
    auto* object = new (m_collector, gc::GC::kContainsPointers | gc::GC::kExactlyTraced) ScriptObject(*this, capacity);
    object->setKind(kind);
    if (m_services)
        m_services->objectCreated(object);
    return object;
}

ScriptObject* LegacyContext::newArray()
{
    // An array carries its "length" from the start, so every array enumerates the same members.
    ScriptObject* array = newObject(ScriptObject::kArray);
    array->setLength(0, true);
    return array;
}

double* LegacyContext::newDouble(double value)
{
    return new (m_collector->alloc(sizeof(double), 0)) double(value);
}

ScriptWatchRecord* LegacyContext::newWatchRecord()
{
    // Pointer-free: the object whose table holds the record traces its values.
    return new (m_collector->alloc(sizeof(ScriptWatchRecord), 0)) ScriptWatchRecord();
}

ScriptAtom LegacyContext::objectAtom(const ScriptObject* object)
{
    return object ? ScriptAtom::fromPointer(object, ScriptAtom::kObjectTag) : ScriptAtom::null();
}

ScriptAtom LegacyContext::referenceAtom(ScriptObject& object)
{
    return ScriptAtom::fromPointer(object.getHandle(), ScriptAtom::kDisplayObjectTag);
}

ScriptObject* LegacyContext::referencedObject(ScriptAtom value, int flags)
{
    if (value.kind() != ScriptAtom::kDisplayObject)
        return nullptr;
    return static_cast<ScriptObjectHandle*>(value.pointerValue())->resolve(flags);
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
