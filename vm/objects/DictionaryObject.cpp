#include "vm/objects/DictionaryObject.h"

#include "vm/abc/AtomHashtableObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"

namespace vm {

namespace {
constexpr int32_t kInitialCapacity = 2;
constexpr uint32_t kDictionaryIntKeyLimit = 1u << 28;
} // namespace

DictionaryObject::DictionaryObject(VTable* vtable, VMObject* delegate) : VMObject(vtable, delegate) {}

void DictionaryObject::setHolder(AtomHashtableObject* holder)
{
    gc::GC::writeBarrier(collector(), this, &holder_, holder);
}

void DictionaryObject::init(bool weakKeys)
{
    setHolder(AtomHashtableObject::create(collector(),
                                          weakKeys ? AtomHashtableObject::kWeakKeys : AtomHashtableObject::kStrong,
                                          kInitialCapacity));
}

AtomHashtableObject* DictionaryObject::getTable()
{
    if (!holder_)
        init(false);
    return holder_;
}

Atom DictionaryObject::uintKey(uint32_t index)
{
    if (index < kDictionaryIntKeyLimit)
        return integerAtom(index);
    return normalizeKey(core()->internUint(index)->toAtom());
}

bool DictionaryObject::lookupDynamicValue(Atom key, Atom& value)
{
    if (!holder_)
        return false;
    AtomHashtable& table = holder_->table();
    if (!table.containsKey(key))
        return false;
    value = table.get(key);
    return true;
}

Atom DictionaryObject::getAtomProperty(Atom key)
{
    if (isObjectKey(key))
        return getTable()->get(key);
    return VMObject::getAtomProperty(key);
}

void DictionaryObject::setAtomProperty(Atom key, Atom value)
{
    if (isObjectKey(key)) {
        getTable()->add(key, value, toplevel());
        return;
    }
    getTable()->table().add(normalizeKey(key), value, toplevel());
}

bool DictionaryObject::deleteAtomProperty(Atom key)
{
    if (isObjectKey(key)) {
        getTable()->remove(key);
        return true;
    }
    getTable()->table().remove(normalizeKey(key));
    return true;
}

bool DictionaryObject::hasAtomProperty(Atom key)
{
    if (isObjectKey(key))
        return getTable()->contains(key);
    return getTable()->table().containsKey(normalizeKey(key));
}

Atom DictionaryObject::getUintProperty(uint32_t index)
{
    Atom value;
    if (lookupDynamicValue(uintKey(index), value))
        return value;
    return VMObject::getAtomProperty(core()->internUint(index)->toAtom());
}

void DictionaryObject::setUintProperty(uint32_t index, Atom value)
{
    getTable()->table().add(uintKey(index), value, toplevel());
}

bool DictionaryObject::delUintProperty(uint32_t index)
{
    getTable()->table().remove(uintKey(index));
    return true;
}

bool DictionaryObject::hasUintProperty(uint32_t index)
{
    return getTable()->table().containsKey(uintKey(index));
}

int32_t DictionaryObject::nextNameIndex(int32_t index)
{
    return holder_ ? holder_->nextIndex(index) : 0;
}

Atom DictionaryObject::nextName(int32_t index)
{
    if (!holder_ || index < 1)
        return kNullStringAtom;
    Atom key = holder_->keyAt(index);
    return key == 0 ? kNullStringAtom : key;
}

Atom DictionaryObject::nextValue(int32_t index)
{
    if (!holder_ || index < 1)
        return kNullStringAtom;
    if (holder_->keyAt(index) == 0)
        return kNullStringAtom;
    return holder_->valueAt(index);
}

} // namespace vm
