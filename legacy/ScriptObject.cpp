#include "legacy/ScriptObject.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "gc/GC.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyPlayerServices.h"
#include "legacy/ScriptObjectHandle.h"
#include "legacy/StringRep16.h"
#include "player/SystemMemory.h"

namespace legacy {

namespace {

const StringRep16* foldedKeyOf(ScriptAtom name)
{
    const StringRep16* text = LegacyContext::asText(name);
    return text->foldedKey() ? text->foldedKey() : text;
}

// The integer a name begins with, read leniently (white space, a sign, digits), for the length
// rule of old content.
bool leadingInteger(const std::u16string& text, std::int64_t& out)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    std::size_t first = i;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > INT32_MAX)
            return false;
    }
    if (i == first)
        return false;
    out = negative ? -value : value;
    return true;
}

struct HandlerName {
    const char16_t* name;
    int bit;
};

constexpr HandlerName kHandlerNames[] = {
    {u"onLoad", 0},      {u"onEnterFrame", 1}, {u"onUnload", 2},         {u"onMouseMove", 3}, {u"onMouseDown", 4},
    {u"onMouseUp", 5},   {u"onKeyDown", 6},    {u"onKeyUp", 7},          {u"onData", 8},      {u"onInitialize", 9},
    {u"onPress", 10},    {u"onRelease", 11},   {u"onReleaseOutside", 12}, {u"onRollOver", 13}, {u"onRollOut", 14},
    {u"onDragOver", 15}, {u"onDragOut", 16},   {u"onConstruct", 18},
};

constexpr std::uint32_t kVersionAttributes = ScriptSlot::kVersion6Only | ScriptSlot::kVersion7Only | ScriptSlot::kVersion8Only |
                                             ScriptSlot::kVersion9Only | ScriptSlot::kVersion10Only;

}  // namespace

ScriptObject::ScriptObject(LegacyContext& context, std::uint32_t capacity)
    : m_context(context), m_capacity(capacity < kMinimumCapacity ? kMinimumCapacity : capacity)
{
    m_slots.reserve(m_capacity);
    if (m_capacity >= kIndexThreshold)
        createIndex(m_capacity);
}

const AuxiliaryData& ScriptObject::sharedDefaultAux()
{
    static const AuxiliaryData defaults;
    return defaults;
}

AuxiliaryData& ScriptObject::makeAuxiliaryPrivate()
{
    if (!m_aux)
        m_aux = std::make_unique<AuxiliaryData>();
    return *m_aux;
}

ScriptObjectHandle* ScriptObject::getHandle()
{
    if (ScriptObjectHandle* handle = aux().handle)
        return handle;
    std::string path;
    if (LegacyPlayerServices* services = m_context.services()) {
        if (char* text = services->targetPath(LegacyContext::objectAtom(this))) {
            path = text;
            player::systemFree(text);
        }
    }
    auto* handle = new (&m_context.collector(), gc::GC::kContainsPointers | gc::GC::kExactlyTraced)
        ScriptObjectHandle(m_context, *this, std::move(path));
    gc::GC::writeBarrier(collector(), this, &makeAuxiliaryPrivate().handle, handle);
    return handle;
}

std::int64_t ScriptObject::indexOfName(ScriptAtom name)
{
    const StringRep16* text = LegacyContext::asText(name);
    std::int32_t index;
    if (!text || !StringRep16::parseArrayIndex(text->units(), index))
        return -1;
    return index;
}

int ScriptObject::eventHandlerBit(const StringRep16& name)
{
    if (!name.startsWithAscii("on"))
        return -1;
    for (const HandlerName& handler : kHandlerNames) {
        if (name.units() == handler.name)
            return handler.bit;
    }
    return -1;
}

bool ScriptObject::canAccess(int access)
{
    LegacyPlayerServices* services = m_context.services();
    return !services || services->canAccessObject(this, access);
}

bool ScriptObject::namesMatch(const ScriptSlot& slot, ScriptAtom name, bool caseSensitive) const
{
    if (!slot.inUse())
        return false;
    return slot.name == name || (!caseSensitive && foldedKeyOf(slot.name) == foldedKeyOf(name));
}

std::uint32_t ScriptObject::probe(ScriptAtom name, bool caseSensitive) const
{
    const std::uint32_t mask = static_cast<std::uint32_t>(m_index.size()) - 1;
    std::uint32_t cell = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(foldedKeyOf(name)) >> 3) & mask;
    std::uint32_t step = 7;
    for (std::uint32_t probes = 0;; ++probes) {
        const std::uint32_t entry = m_index[cell];
        if (entry == kEmptyCell || (entry != kDeletedCell && namesMatch(m_slots[entry], name, caseSensitive)))
            return cell;
        // The growing step need not visit every cell of a power-of-two table: after a full round
        // the probe goes on cell by cell, which always reaches a free one.
        cell = (cell + (probes > mask ? 1 : step)) & mask;
        ++step;
    }
}

void ScriptObject::createIndex(std::uint32_t size)
{
    std::uint32_t capacity = 2;
    while (capacity < size)
        capacity *= 2;
    m_index.assign(capacity, kEmptyCell);
    m_indexUsed = 0;
    m_indexDeleted = 0;
    for (std::uint32_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].inUse())
            indexInsert(i);
    }
}

void ScriptObject::reindex()
{
    std::fill(m_index.begin(), m_index.end(), kEmptyCell);
    m_indexUsed = 0;
    m_indexDeleted = 0;
    for (std::uint32_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].inUse())
            indexInsert(i);
    }
}

void ScriptObject::indexInsert(std::uint32_t slotNumber)
{
    if ((std::uint64_t{m_indexUsed} + 1) * 5 >= std::uint64_t{m_index.size()} * 4) {
        const std::size_t capacity = m_indexDeleted < 5 ? m_index.size() * 2 : m_index.size();
        m_index.assign(capacity, kEmptyCell);
        reindex();
    }
    const std::uint32_t cell = probe(m_slots[slotNumber].name, true);
    if (m_index[cell] == kEmptyCell)
        ++m_indexUsed;
    m_index[cell] = slotNumber;
}

void ScriptObject::indexRemove(ScriptAtom name)
{
    const std::uint32_t cell = probe(name, true);
    if (m_index[cell] == kEmptyCell)
        return;
    m_index[cell] = kDeletedCell;
    ++m_indexDeleted;
}

std::uint32_t ScriptObject::takeSlot()
{
    if (m_slots.size() >= m_capacity) {
        std::uint32_t live = 0;
        for (const ScriptSlot& slot : m_slots)
            live += slot.inUse();
        if (std::uint64_t{live} * 4 >= std::uint64_t{m_capacity} * 3)
            m_capacity *= 2;
        const std::size_t before = m_slots.size();
        std::erase_if(m_slots, [](const ScriptSlot& slot) { return !slot.inUse(); });
        m_slots.reserve(m_capacity);
        ++m_bufferSerial;
        m_lastSlot = 0;
        if (m_slots.size() != before && hasIndex())
            reindex();
    }
    m_slots.emplace_back();
    m_slots.back().name = ScriptAtom(0);
    return static_cast<std::uint32_t>(m_slots.size() - 1);
}

ScriptSlot* ScriptObject::findOwnSlot(ScriptAtom name, bool caseSensitive)
{
    if (name.kind() == ScriptAtom::kString)
        name = m_context.internName(LegacyContext::asText(name)->units());
    else if (name.kind() != ScriptAtom::kName)
        return nullptr;
    name = name.resolved();
    if (m_lastSlot < m_slots.size() && m_slots[m_lastSlot].name == name)
        return &m_slots[m_lastSlot];
    if (hasIndex()) {
        const std::uint32_t entry = m_index[probe(name, caseSensitive)];
        return entry == kEmptyCell ? nullptr : &m_slots[entry];
    }
    for (ScriptSlot& slot : m_slots) {
        if (namesMatch(slot, name, caseSensitive))
            return &slot;
    }
    return nullptr;
}

ScriptSlot* ScriptObject::findSlot(ScriptAtom name)
{
    if (!canAccess(1))
        return nullptr;
    return findOwnSlot(name, m_context.caseSensitiveNames());
}

ScriptSlot* ScriptObject::findSlotExact(ScriptAtom name)
{
    ScriptSlot* slot = findOwnSlot(name, true);
    if (slot)
        m_lastSlot = static_cast<std::uint32_t>(slot - m_slots.data());
    return slot;
}

ScriptAtom ScriptObject::getMember(ScriptAtom name)
{
    ScriptObject* object = this;
    for (int depth = 0; object; ++depth, object = object->m_proto) {
        if (depth > kMaxPrototypeDepth) {
            m_context.noteRecursionLimit();
            break;
        }
        if (ScriptSlot* slot = object->findSlot(name))
            return slot->value;
    }
    return ScriptAtom::undefined();
}

ScriptAtom ScriptObject::getMember(const char* name)
{
    return getMember(m_context.internUtf8Name(name));
}

ScriptObject* ScriptObject::getProto()
{
    ScriptSlot* slot = findSlot(m_context.commonName(LegacyContext::kProtoName));
    ScriptObject* proto = slot ? LegacyContext::asObject(slot->value) : nullptr;
    if (!proto || !(slot->attributes & kVersionAttributes))
        return proto;
    const int version = m_context.contentVersion();
    const std::uint16_t bits = slot->attributes;
    const bool hidden = version <= 5 || (version == 6 && (bits & ScriptSlot::kVersion7Only)) ||
                        (version == 7 && (bits & ScriptSlot::kVersion8Only)) || (version == 8 && (bits & ScriptSlot::kVersion9Only)) ||
                        (version == 9 && (bits & ScriptSlot::kVersion10Only));
    return hidden ? nullptr : proto;
}

ScriptObject::~ScriptObject()
{
    if (aux().nativeDataReleaser)
        aux().nativeDataReleaser(aux().nativeData);
    for (const ScriptSlot& slot : m_slots)
        dropAtomReference(slot.value);
    if (aux().watchTable) {
        aux().watchTable->forEach([](void* entry) {
            const auto* record = static_cast<const ScriptWatchRecord*>(entry);
            dropAtomReference(record->callback);
            dropAtomReference(record->userData);
            dropAtomReference(record->getter);
            dropAtomReference(record->setter);
        });
    }
    if (m_proto)
        m_proto->dropRef();
    if (m_superLink)
        m_superLink->dropRef();
}

bool ScriptObject::gcTrace(gc::GC* collector, std::size_t)
{
    for (const ScriptSlot& slot : m_slots) {
        traceAtom(collector, slot.name);
        traceAtom(collector, slot.value);
    }
    collector->traceGCPointer(m_proto);
    collector->traceGCPointer(m_superLink);
    if (!m_aux)
        return false;
    collector->traceGCPointer(m_aux->handle);
    traceAtom(collector, m_aux->value);
    traceAtom(collector, m_aux->bindingName);
    // A Date's time is a cell of the collector held as native data.
    tracePossiblePointer(collector, m_aux->nativeData);
    if (m_aux->nativeDataTracer)
        m_aux->nativeDataTracer(collector, m_aux->nativeData);
    if (m_aux->watchTable) {
        m_aux->watchTable->forEach([collector](void* entry) {
            const auto* record = static_cast<const ScriptWatchRecord*>(entry);
            collector->traceGCPointer(record);
            traceAtom(collector, record->callback);
            traceAtom(collector, record->userData);
            traceAtom(collector, record->getter);
            traceAtom(collector, record->setter);
        });
    }
    return false;
}

void ScriptObject::store(ScriptAtom& holder, ScriptAtom value)
{
    storeAtomWithBarrier(collector(), this, &holder, value);
}

void ScriptObject::storeValue(ScriptSlot& slot, ScriptAtom value)
{
    store(slot.value, value);
}

void ScriptObject::assignSlotValue(ScriptSlot& slot, ScriptAtom value)
{
    m_context.setBindingName(value, slot.value.bindingName());
    store(slot.value, value);
}

void ScriptObject::setSlotBindingName(ScriptSlot& slot, ScriptAtom name)
{
    ScriptAtom value = slot.value;
    m_context.setBindingName(value, name);
    store(slot.value, value);
}

void ScriptObject::setBindingName(ScriptAtom name)
{
    const ScriptAtom bound = name.kind() == ScriptAtom::kName ? name.resolved() : ScriptAtom::undefined();
    if (bound != aux().bindingName)
        store(makeAuxiliaryPrivate().bindingName, bound);
}

void ScriptObject::storeObject(ScriptObject*& holder, ScriptObject* value)
{
    if (holder == value)
        return;
    if (value)
        value->incrementRef();
    if (holder)
        holder->dropRef();
    gc::GC::writeBarrier(collector(), this, &holder, value);
}

void ScriptObject::setProto(ScriptObject* proto)
{
    storeObject(m_proto, proto);
    // Accessors the new chain brings are shown to a debugger.
    if (proto)
        reportAccessors();
}

void ScriptObject::reportAccessors()
{
    if (LegacyPlayerServices* services = m_context.services())
        services->reportAccessors(this);
}

void ScriptObject::setSuperLink(ScriptObject* referred, int levels)
{
    storeObject(m_superLink, referred);
    m_superLevels = levels;
}

void ScriptObject::clearRecord(ScriptWatchRecord& record)
{
    store(record.callback, ScriptAtom::undefined());
    store(record.userData, ScriptAtom::undefined());
    store(record.getter, ScriptAtom::undefined());
    store(record.setter, ScriptAtom::undefined());
    record = ScriptWatchRecord();
}

void ScriptObject::dropWatchTable()
{
    if (!aux().watchTable)
        return;
    m_aux->watchTable->forEach([this](void* entry) { clearRecord(*static_cast<ScriptWatchRecord*>(entry)); });
    m_aux->watchTable.reset();
}

void ScriptObject::reset()
{
    for (ScriptSlot& slot : m_slots)
        store(slot.value, ScriptAtom::undefined());
    m_slots.clear();
    ++m_bufferSerial;
    m_lastSlot = 0;
    if (hasIndex())
        reindex();
    setProto(nullptr);
    m_handlerBits = 0;
    m_flags = 0;
    if (aux().nativeDataReleaser)
        aux().nativeDataReleaser(aux().nativeData);
    if (m_aux) {
        m_aux->nativeData = nullptr;
        m_aux->nativeDataReleaser = nullptr;
        m_aux->nativeDataTracer = nullptr;
    }
    dropWatchTable();
}

void ScriptObject::setNativeDataTraced(void* data)
{
    gc::GC::writeBarrier(collector(), this, &makeAuxiliaryPrivate().nativeData, data);
}

void ScriptObject::setNativeData(void* data, void (*releaser)(void*), void (*tracer)(gc::GC*, const void*))
{
    if (data == aux().nativeData && releaser == aux().nativeDataReleaser && tracer == aux().nativeDataTracer)
        return;
    if (data != aux().nativeData && aux().nativeDataReleaser)
        aux().nativeDataReleaser(aux().nativeData);
    AuxiliaryData& own = makeAuxiliaryPrivate();
    own.nativeData = data;
    own.nativeDataReleaser = releaser;
    own.nativeDataTracer = tracer;
}

bool ScriptObject::isCallable(ScriptAtom value)
{
    ScriptObject* object = LegacyContext::asObject(value);
    return object && object->isFunction();
}

ScriptWatchRecord* ScriptObject::findWatchRecord(ScriptAtom name) const
{
    if (!aux().watchTable || name.kind() != ScriptAtom::kName)
        return nullptr;
    return static_cast<ScriptWatchRecord*>(aux().watchTable->lookup(name.resolved(), m_context.caseSensitiveNames()));
}

ScriptWatchRecord* ScriptObject::watchRecordFor(ScriptAtom name)
{
    if (!aux().watchTable)
        makeAuxiliaryPrivate().watchTable = std::make_unique<HeapScriptNameHashTable>(16);
    ScriptWatchRecord* record = findWatchRecord(name);
    if (!record) {
        record = m_context.newWatchRecord();
        m_aux->watchTable->insert(name, record, m_context.caseSensitiveNames());
    }
    return record;
}

bool ScriptObject::watch(ScriptAtom name, ScriptAtom callback, ScriptAtom userData)
{
    if (name.kind() != ScriptAtom::kName || LegacyContext::asText(name)->empty() || !isCallable(callback))
        return false;
    name = name.resolved();
    ScriptWatchRecord* record = watchRecordFor(name);
    store(record->callback, callback);
    store(record->userData, userData);
    if (ScriptSlot* slot = findOwnSlot(name, m_context.caseSensitiveNames()))
        slot->attributes |= ScriptSlot::kHasAccessor;
    return true;
}

bool ScriptObject::unwatch(ScriptAtom name)
{
    if (!aux().watchTable || name.kind() != ScriptAtom::kName || LegacyContext::asText(name)->empty())
        return false;
    ScriptWatchRecord* record = findWatchRecord(name);
    if (!record || record->getter != ScriptAtom::undefined())
        return false;
    if (ScriptSlot* slot = findOwnSlot(name, m_context.caseSensitiveNames()))
        slot->attributes &= static_cast<std::uint16_t>(~ScriptSlot::kHasAccessor);
    clearRecord(*record);
    m_aux->watchTable->remove(name.resolved(), m_context.caseSensitiveNames());
    return true;
}

bool ScriptObject::addProperty(ScriptAtom name, ScriptAtom getter, ScriptAtom setter, std::uint32_t flags)
{
    if (name.kind() != ScriptAtom::kName || LegacyContext::asText(name)->empty() || !isCallable(getter))
        return false;
    if (setter != ScriptAtom::null() && !isCallable(setter))
        return false;
    name = name.resolved();
    ScriptSlot* slot = findOwnSlot(name, m_context.caseSensitiveNames());
    if (!slot)
        slot = setMember(name, ScriptAtom::undefined(), kSkipInheritedAccessors);
    if (!slot)
        return false;
    slot->attributes |= static_cast<std::uint16_t>(flags | ScriptSlot::kHasAccessor);
    ScriptWatchRecord* record = watchRecordFor(name);
    store(record->getter, getter);
    store(record->setter, setter);
    m_flags |= kHasAccessors;
    return true;
}

void ScriptObject::removeAccessor(ScriptAtom name)
{
    ScriptWatchRecord* record = findWatchRecord(name);
    if (!record)
        return;
    dropAccessorFunctions(*record);
    if (record->callback != ScriptAtom::undefined())
        return;
    if (ScriptSlot* slot = findOwnSlot(name, m_context.caseSensitiveNames()))
        slot->attributes &= static_cast<std::uint16_t>(~ScriptSlot::kHasAccessor);
    m_aux->watchTable->remove(name.resolved(), m_context.caseSensitiveNames());
}

void ScriptObject::dropAccessorFunctions(ScriptWatchRecord& record)
{
    store(record.getter, ScriptAtom::undefined());
    store(record.setter, ScriptAtom::undefined());
}

bool ScriptObject::enterRecord(ScriptWatchRecord& record)
{
    if (record.busy || record.depth > kMaxWatchDepth)
        return false;
    if (m_context.contentVersion() <= 6)
        record.busy = 1;
    else
        ++record.depth;
    return true;
}

void ScriptObject::leaveRecord(ScriptWatchRecord& record)
{
    if (m_context.contentVersion() <= 6)
        record.busy = 0;
    else if (record.depth > 0)
        --record.depth;
}

bool ScriptObject::callWatcher(ScriptWatchRecord& record, ScriptAtom name, bool created, ScriptAtom oldValue, ScriptAtom& value)
{
    LegacyPlayerServices* services = m_context.services();
    ScriptObject* callback = LegacyContext::asObject(record.callback);
    if (!services || !callback || record.busy || record.depth > kMaxWatchDepth)
        return false;
    if (created && oldValue == ScriptAtom::undefined()) {
        int depth = 0;
        for (ScriptObject* proto = m_proto; proto; proto = proto->m_proto) {
            if (++depth > kMaxPrototypeDepth) {
                m_context.noteRecursionLimit();
                break;
            }
            if (ScriptSlot* inherited = proto->findOwnSlot(name, m_context.caseSensitiveNames())) {
                oldValue = inherited->value;
                break;
            }
        }
    }
    const ScriptAtom arguments[] = {name, oldValue, value, record.userData};
    enterRecord(record);
    ScriptAtom result = ScriptAtom::undefined();
    if (!services->callFunction(callback, this, arguments, 4, result))
        services->handleScriptFault(result);
    leaveRecord(record);
    value = result;
    return true;
}

ScriptSlot* ScriptObject::findAgain(ScriptAtom name, bool caseSensitive)
{
    return caseSensitive ? findSlotExact(name) : findOwnSlot(name, false);
}

void ScriptObject::applyNameEffects(const StringRep16& text, ScriptAtom value, bool set)
{
    if (text.startsWithAscii("_")) {
        if (text.units() == u"__proto__") {
            setProto(set ? LegacyContext::asObject(value) : nullptr);
        } else if (text.units() == u"__resolve") {
            if (set && LegacyContext::asObject(value))
                m_flags |= kResolveHoldsObject;
            else if (!set && LegacyContext::asObject(value))
                m_flags &= static_cast<std::uint8_t>(~kResolveHoldsObject);
        }
        return;
    }
    const int bit = eventHandlerBit(text);
    if (bit < 0)
        return;
    if (set)
        m_handlerBits |= 1u << bit;
    else
        m_handlerBits &= ~(1u << bit);
}

ScriptSlot* ScriptObject::setMember(ScriptAtom name, ScriptAtom value, std::uint32_t flags)
{
    if (!name.isNonEmptyName() || !canAccess(1))
        return nullptr;
    name = name.resolved();
    const StringRep16& text = *LegacyContext::asText(name);
    const int version = m_context.contentVersion();
    if (m_kind == kArray) {
        std::int32_t index;
        std::int64_t leading;
        if (text.arrayIndex(index)) {
            if (index >= getLength())
                setLength(index + 1, true);
        } else if (name == m_context.commonName(LegacyContext::kLengthName)) {
            const double number = m_context.toNumber(value);
            const double clamped = std::isnan(number) ? 0 : std::fmax(std::fmin(number, INT32_MAX), INT32_MIN);
            setLength(static_cast<std::int32_t>(clamped), false);
        } else if (version <= 6 && leadingInteger(text.units(), leading) && leading >= getLength() && leading < INT32_MAX) {
            setLength(static_cast<std::int32_t>(leading + 1), true);
        }
    }
    const bool caseSensitive = m_context.caseSensitiveNames();
    ScriptSlot* slot = findAgain(name, caseSensitive);
    if (slot && (slot->attributes & ScriptSlot::kReadOnly) && !(flags & kOverrideReadOnly))
        return nullptr;

    // An inherited accessor takes the assignment instead of a new own member.
    ScriptObject* accessorOwner = nullptr;
    ScriptWatchRecord* inheritedRecord = nullptr;
    if (!slot && !(flags & kSkipInheritedAccessors)) {
        int depth = 0;
        for (ScriptObject* proto = m_proto; proto; proto = proto->m_proto) {
            if (++depth > kMaxPrototypeDepth) {
                m_context.noteRecursionLimit();
                break;
            }
            if (!(proto->m_flags & kHasAccessors))
                continue;
            ScriptSlot* inherited = proto->findOwnSlot(name, caseSensitive);
            ScriptWatchRecord* record = inherited ? proto->findWatchRecord(name) : nullptr;
            if (record && record->getter != ScriptAtom::undefined() &&
                (!(inherited->attributes & ScriptSlot::kVersion8Only) || version >= 8)) {
                accessorOwner = proto;
                inheritedRecord = record;
                break;
            }
        }
    }

    bool created = false;
    if (!slot && !accessorOwner) {
        const std::uint32_t slotNumber = takeSlot();
        slot = &m_slots[slotNumber];
        slot->name = name;
        slot->attributes = static_cast<std::uint16_t>(flags & ~std::uint32_t{kOverrideReadOnly});
        if (hasIndex())
            indexInsert(slotNumber);
        else if (m_slots.size() > kIndexThreshold)
            createIndex(2 * kIndexThreshold);
        if (findWatchRecord(name))
            slot->attributes |= ScriptSlot::kHasAccessor;
        created = true;
    }

    const std::uint16_t accessorAttributes = accessorOwner ? accessorOwner->findOwnSlot(name, caseSensitive)->attributes : slot->attributes;
    if (accessorAttributes & ScriptSlot::kHasAccessor) {
        ScriptWatchRecord* record = inheritedRecord ? inheritedRecord : findWatchRecord(name);
        if (!record)
            return nullptr;
        const bool versionHidden = ((accessorAttributes & ScriptSlot::kVersion8Only) && version <= 7) ||
                                   ((accessorAttributes & ScriptSlot::kVersion9Only) && version <= 8) ||
                                   ((accessorAttributes & ScriptSlot::kVersion10Only) && version <= 9);
        if (versionHidden && !accessorOwner) {
            dropAccessorFunctions(*record);
            slot->attributes &= static_cast<std::uint16_t>(~ScriptSlot::kHasAccessor);
        } else {
            bool called = false;
            if (ScriptWatchRecord* watcher = accessorOwner ? findWatchRecord(name) : record)
                called = callWatcher(*watcher, name, created, slot ? slot->value : ScriptAtom::undefined(), value);
            if (ScriptObject* setter = LegacyContext::asObject(record->setter); setter && setter->isFunction() && enterRecord(*record)) {
                ScriptAtom ignored = ScriptAtom::undefined();
                if (LegacyPlayerServices* services = m_context.services(); services && !services->callFunction(setter, this, &value, 1, ignored))
                    services->handleScriptFault(ignored);
                leaveRecord(*record);
                called = true;
            }
            // The callbacks may have grown, compacted or emptied the slot buffer.
            if (called && !accessorOwner && !(slot = findAgain(name, caseSensitive)))
                return nullptr;
        }
    }
    if (accessorOwner)
        return accessorOwner->findOwnSlot(name, caseSensitive);

    if (version <= 5)
        slot->attributes &= static_cast<std::uint16_t>(~((ScriptSlot::kVersion6Only | ScriptSlot::kVersion7Only) & ~flags));
    if (version <= 7)
        slot->attributes &= static_cast<std::uint16_t>(~(ScriptSlot::kVersion8Only & ~flags));
    if (version <= 8)
        slot->attributes &= static_cast<std::uint16_t>(~(ScriptSlot::kVersion9Only & ~flags));
    if (version <= 9)
        slot->attributes &= static_cast<std::uint16_t>(~(ScriptSlot::kVersion10Only & ~flags));
    assignSlotValue(*slot, value);
    m_context.noteVariablesChanged();
    applyNameEffects(text, value, true);
    if (m_activation)
        slot->attributes |= ScriptSlot::kActivationMember;
    if (LegacyPlayerServices* services = m_context.services())
        services->memberAssigned(this, *slot, created);
    return slot;
}

ScriptSlot* ScriptObject::setMemberByName(const char* name, ScriptAtom value, std::uint32_t flags)
{
    return setMember(m_context.internUtf8Name(name), value, flags);
}

bool ScriptObject::deleteMember(ScriptAtom name)
{
    ScriptSlot* slot = findSlot(name);
    if (!slot || (slot->attributes & ScriptSlot::kDontDelete))
        return false;
    const ScriptAtom value = slot->value;
    const ScriptAtom slotName = slot->name;
    if (hasIndex())
        indexRemove(slotName);
    store(slot->value, ScriptAtom::undefined());
    *slot = ScriptSlot();
    slot->name = ScriptAtom(0);
    m_context.noteVariablesChanged();
    applyNameEffects(*LegacyContext::asText(slotName), value, false);
    removeAccessor(slotName);
    if (LegacyPlayerServices* services = m_context.services())
        services->memberDeleted(this, slotName);
    return true;
}

std::int32_t ScriptObject::getLength()
{
    ScriptSlot* slot = findOwnSlot(m_context.commonName(LegacyContext::kLengthName), true);
    if (!slot)
        return 0;
    const double number = m_context.toNumber(slot->value);
    if (std::isnan(number) || std::isinf(number))
        return 0;
    return static_cast<std::int32_t>(std::fmax(std::fmin(std::trunc(number), INT32_MAX), INT32_MIN));
}

void ScriptObject::setLength(std::int32_t length, bool create)
{
    const ScriptAtom lengthName = m_context.commonName(LegacyContext::kLengthName);
    ScriptSlot* slot = findOwnSlot(lengthName, true);
    if (!slot) {
        if (!create)
            return;
        slot = setMember(lengthName, m_context.makeInt(length), ScriptSlot::kDontEnum | ScriptSlot::kDontDelete);
        if (!slot)
            return;
    }
    const std::int32_t current = slot->value.kind() == ScriptAtom::kInteger ? slot->value.resolved().integerValue()
                                 : slot->value.kind() == ScriptAtom::kNumber ? static_cast<std::int32_t>(getLength())
                                                                              : 0;
    if (length == current) {
        store(slot->value, m_context.makeInt(length));
        return;
    }
    if (m_kind == kArray && current > length) {
        const std::int64_t first = length < 0 ? 0 : length;
        if (current - first <= static_cast<std::int64_t>(m_slots.size())) {
            for (std::int64_t i = first; i < current; ++i) {
                const std::string digits = std::to_string(i);
                const ScriptAtom element = m_context.findName(std::u16string(digits.begin(), digits.end()));
                if (element != ScriptAtom::undefined())
                    deleteMember(element);
            }
        } else {
            // A huge length over few members: visit the members instead of every index.
            for (std::size_t i = 0; i < m_slots.size(); ++i) {
                std::int32_t index;
                if (m_slots[i].inUse() && LegacyContext::asText(m_slots[i].name)->arrayIndex(index) && index >= first && index < current)
                    deleteMember(m_slots[i].name);
            }
        }
    }
    if (ScriptSlot* stored = findOwnSlot(lengthName, true))
        store(stored->value, m_context.makeInt(length));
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
    const std::int32_t length = getLength();
    setMemberByName(std::to_string(length).c_str(), value);
    if (m_kind != kArray)
        setLength(length + 1, true);
}

ScriptAtom ScriptObject::elementName(std::int64_t index)
{
    const std::string digits = std::to_string(index);
    return m_context.internName(std::u16string(digits.begin(), digits.end()));
}

void ScriptObject::setIndexedMember(std::int32_t index, ScriptAtom value)
{
    const ScriptAtom name = elementName(index);
    deleteMember(name);
    setMember(name, value);
}

bool ScriptObject::popMember(ScriptAtom& out)
{
    const std::int32_t length = getLength();
    if (length <= 0)
        return false;
    const ScriptAtom last = elementName(length - 1);
    if (ScriptSlot* slot = findSlot(last))
        out = slot->value;
    deleteMember(last);
    if (m_kind == kArray)
        setLength(length - 1, false);
    return true;
}

void ScriptObject::moveMember(std::int64_t from, std::int64_t to)
{
    ScriptSlot* source = findSlotExact(elementName(from));
    const ScriptAtom value = source ? source->value : ScriptAtom::undefined();
    const ScriptAtom target = elementName(to);
    deleteMember(target);
    setMember(target, value);
}

void ScriptObject::shiftMembers(std::int32_t count)
{
    const std::int64_t length = getLength();
    if (length <= 0 || count == 0 || !canAccess(0))
        return;
    if (count < 0) {
        const std::int64_t by = -std::int64_t{count};
        if (by < length) {
            for (std::int64_t i = 0; i < length - by; ++i)
                moveMember(i + by, i);
        }
        if (m_kind == kArray)
            setLength(static_cast<std::int32_t>(std::max<std::int64_t>(length - by, 0)), false);
        return;
    }
    if (length + count > INT32_MAX)
        return;
    for (std::int64_t k = length - 1; k >= 0; --k)
        moveMember(k, k + count);
    for (std::int32_t i = 0; i < count; ++i)
        setMember(elementName(i), ScriptAtom::undefined());
    if (m_kind == kArray)
        setLength(static_cast<std::int32_t>(length + count), false);
}

}  // namespace legacy
