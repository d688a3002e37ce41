#include "legacy/ScriptAtom.h"


#include "gc/PageMap.h"
#include "gc/RCObject.h"
#include "legacy/StringRep16.h"

namespace legacy {

ScriptAtom ScriptAtom::fromPointer(const void* pointer, Tag tag)
{
    return ScriptAtom(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer)) | static_cast<std::uint64_t>(tag));
}

namespace {

ScriptAtom namedWord(std::uint64_t word, int index)
{
    const auto* record = reinterpret_cast<const std::uint64_t*>(static_cast<std::uintptr_t>(word & ~std::uint64_t{7}));
    return ScriptAtom(record[index]);
}

}  // namespace

ScriptAtom ScriptAtom::bindingName() const
{
    if (tag() != kNamedValueTag || m_word <= 7)
        return undefined();
    return namedWord(m_word, kNamedNameWord);
}

bool ScriptAtom::isNonEmptyName() const
{
    return kind() == kName && !static_cast<const StringRep16*>(pointerValue())->empty();
}

void* ScriptAtom::pointerValue() const
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(resolved().m_word & ~std::uint64_t{7}));
}

namespace {

// Objects and named values start with their counted header.
gc::RCObject* countedTarget(ScriptAtom value)
{
    const int tag = value.tag();
    if ((tag != ScriptAtom::kObjectTag && tag != ScriptAtom::kNamedValueTag) || value.word() <= 7)
        return nullptr;
    return reinterpret_cast<gc::RCObject*>(static_cast<std::uintptr_t>(value.word() & ~std::uint64_t{7}));
}

// The counts of a holder going from one word to another: the new one is counted before the old
// one lets go, so a value reached only through the old one never drops to zero in between.
void recount(ScriptAtom old, ScriptAtom value)
{
    if (gc::RCObject* gained = countedTarget(value))
        gained->incrementRef();
    if (gc::RCObject* lost = countedTarget(old))
        lost->dropRef();
}

}  // namespace

void storeAtomWithBarrier(gc::GC* collector, const void* container, ScriptAtom* holder, ScriptAtom value)
{
    if (*holder == value)
        return;
    recount(*holder, value);
    gc::GC::writeBarrier(collector, container, holder, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(value.word())));
}

void storeAtomOutsideHeap(ScriptAtom* holder, ScriptAtom value)
{
    if (*holder == value)
        return;
    recount(*holder, value);
    *holder = value;
}

void dropAtomReference(ScriptAtom value)
{
    if (gc::RCObject* lost = countedTarget(value))
        lost->dropRef();
}

void tracePossiblePointer(gc::GC* collector, const void* pointer)
{
    if (pointer && collector->pageMap().lookup(reinterpret_cast<std::uintptr_t>(pointer)) != gc::PageMap::kNone)
        collector->traceGCPointer(pointer);
}

void traceAtom(gc::GC* collector, ScriptAtom value)
{
    switch (value.tag()) {
    case ScriptAtom::kDoubleTag:
    case ScriptAtom::kDisplayObjectTag:
    case ScriptAtom::kStringTag:
    case ScriptAtom::kNameTag:
    case ScriptAtom::kObjectTag:
    case ScriptAtom::kNamedValueTag:
        if (value.word() > 7)
            tracePossiblePointer(collector, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(value.word() & ~std::uint64_t{7})));
        break;
    default:
        break;
    }
}

}  // namespace legacy
