#include "vm/concurrent/ChannelItem.h"

#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/concurrent/ConditionClass.h"
#include "vm/concurrent/ConditionObject.h"
#include "vm/concurrent/FixedHeapRef.h"
#include "vm/concurrent/IsolateLink.h"
#include "vm/concurrent/MutexClass.h"
#include "vm/concurrent/MutexObject.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

#include <cstring>

namespace vm {

namespace {

class BooleanItem : public ChannelItem {
public:
    explicit BooleanItem(bool value) : value_(value) {}
    Atom toValue(Toplevel*) override { return value_ ? kTrueAtom : kFalseAtom; }

private:
    bool value_;
};

class IntegerItem : public ChannelItem {
public:
    explicit IntegerItem(int64_t value) : value_(value) {}
    Atom toValue(Toplevel*) override { return integerAtom(value_); }

private:
    int64_t value_;
};

class NumberItem : public ChannelItem {
public:
    explicit NumberItem(double value) : value_(value) {}
    Atom toValue(Toplevel* toplevel) override { return toplevel->core()->allocDouble(value_); }

private:
    double value_;
};

// A receiving toplevel that already knows the storage answers its object.
class ByteArrayItem : public ChannelItem {
public:
    ByteArrayItem(ByteArray::Buffer* storage, bool shareable) : storage_(storage), shareable_(shareable) {}
    Atom toValue(Toplevel* toplevel) override
    {
        IsolateLink* link = toplevel->core()->isolateLink;
        if (link)
            if (VMObject* known = link->sharedObjectFor(storage_->serial()))
                return known->toAtom();
        auto* byteArrayClass = static_cast<ByteArrayClass*>(toplevel->getClass(ByteArrayClass::kClassId));
        ByteArrayObject* object = byteArrayClass->newByteArray();
        object->bytes().takeStorageFrom(storage_.get(), shareable_);
        if (link)
            link->enterSharedObject(storage_->serial(), object);
        return object->toAtom();
    }

private:
    FixedHeapRef<ByteArray::Buffer> storage_;
    bool shareable_;
};

class MutexItem : public ChannelItem {
public:
    explicit MutexItem(SharedMutex* state) : state_(state) {}
    Atom toValue(Toplevel* toplevel) override { return MutexClass::objectFor(toplevel, state_.get())->toAtom(); }

private:
    FixedHeapRef<SharedMutex> state_;
};

class ConditionItem : public ChannelItem {
public:
    explicit ConditionItem(SharedCondition* state) : state_(state) {}
    Atom toValue(Toplevel* toplevel) override
    {
        return ConditionClass::objectFor(toplevel, state_.get())->toAtom();
    }

private:
    FixedHeapRef<SharedCondition> state_;
};

// Every read decodes a fresh copy.
class SerializedItem : public ChannelItem {
public:
    explicit SerializedItem(ByteArray::Buffer* encoding) : encoding_(encoding) {}
    Atom toValue(Toplevel* toplevel) override
    {
        ByteArray bytes(toplevel, encoding_.get(), false);
        return bytes.readObject();
    }

private:
    FixedHeapRef<ByteArray::Buffer> encoding_;
};

template <class Object>
Object* instanceOf(Toplevel* toplevel, Atom value, int32_t classId)
{
    if (atomKind(value) != kObjectTag || atomIsNull(value))
        return nullptr;
    ClassClosure* c = toplevel->classIfCreated(classId);
    auto* object = static_cast<VMObject*>(atomPointer(value));
    if (!c || !object->traits() || !object->traits()->isSubtypeOf(c->instanceVTable()->traits()))
        return nullptr;
    return static_cast<Object*>(object);
}

ByteArray::Buffer* copyOf(const ByteArray& array)
{
    auto* storage = new ByteArray::Buffer;
    FixedHeapRef<ByteArray::Buffer> hold(storage);
    if (array.capacity()) {
        storage->data = static_cast<uint8_t*>(std::calloc(array.capacity(), 1));
        if (!storage->data)
            array.throwMemoryError();
        std::memcpy(storage->data, array.data(), array.length());
        storage->capacity = array.capacity();
        storage->length = array.length();
    }
    storage->incRef();
    return storage;
}

// The caller's reference is handed to the item.
template <class Item>
ChannelItem* adopt(ByteArray::Buffer* storage, Item* item)
{
    storage->decRef();
    return item;
}

} // namespace

ChannelItem* ChannelItem::fromValue(Toplevel* toplevel, Atom value)
{
    if (value == kUndefinedAtom)
        return nullptr;
    if (atomIsInteger(value))
        return new IntegerItem(atomIntegerValue(value));
    if (atomKind(value) == kDoubleTag && !atomIsNull(value))
        return new NumberItem(*static_cast<double*>(atomPointer(value)));
    if (atomKind(value) == kBooleanTag)
        return new BooleanItem(value == kTrueAtom);
    if (ByteArrayObject* object = ByteArrayObject::fromAtom(value)) {
        ByteArray& array = object->bytes();
        if (IsolateLink* link = toplevel->core()->isolateLink)
            link->enterSharedObject(array.storage()->serial(), object);
        if (array.isShareable()) {
            array.prepareForSharing();
            return new ByteArrayItem(array.storage(), true);
        }
        ByteArray::Buffer* copy = copyOf(array);
        return adopt(copy, new ByteArrayItem(copy, false));
    }
    if (auto* mutex = instanceOf<MutexObject>(toplevel, value, MutexClass::kClassId))
        return new MutexItem(mutex->state());
    if (auto* condition = instanceOf<ConditionObject>(toplevel, value, ConditionClass::kClassId))
        return new ConditionItem(condition->state());
    ByteArray encoding(toplevel);
    encoding.writeObject(value);
    ByteArray::Buffer* copy = copyOf(encoding);
    return adopt(copy, new SerializedItem(copy));
}

Atom ChannelItem::valueOf(ChannelItem* item, Toplevel* toplevel)
{
    return item ? item->toValue(toplevel) : kUndefinedAtom;
}

} // namespace vm
