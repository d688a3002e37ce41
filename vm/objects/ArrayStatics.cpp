#include "vm/objects/ArrayStatics.h"

#include "vm/core/AtomObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ArraySort.h"
#include "vm/objects/MathUtils.h"

#include <cmath>
#include <vector>

namespace vm {

namespace {

constexpr int32_t kTypeCoercionFailed = 1034;
constexpr int32_t kMethodClosureWithThis = 1510;

uint32_t clampRelative(double position, uint32_t length)
{
    if (std::isnan(position))
        return 0;
    position = ecmaToInteger(position);
    if (position < 0) {
        double p = double(length) + position;
        return p < 0 ? 0 : uint32_t(p);
    }
    return position > length ? length : uint32_t(position);
}

uint32_t clampRelative(int32_t position, uint32_t length)
{
    return clampRelative(double(position), length);
}

void appendElements(ArrayObject* result, ArrayObject* source)
{
    if (result->tryConcat(source))
        return;
    uint32_t n = source->getLengthProperty();
    for (uint32_t i = 0; i < n; ++i) {
        Atom value = source->getUintProperty(i);
        result->push(&value, 1);
    }
}

// The callback of the iteration statics, or null when there is nothing to run.
VMObject* iterationCallback(ArrayClass* c, Atom callback, Atom thisObject, bool checkClosure)
{
    VMObject* f = objectOrNull(callback);
    if (!f)
        return nullptr;
    if (checkClosure && f->asMethodClosure() && !atomIsNull(thisObject))
        c->core()->throwTypeError(kMethodClosureWithThis);
    return f;
}

Atom callWith(VMObject* f, Atom thisObject, Atom element, uint32_t index, Atom o, VMCore* core)
{
    Atom argv[4] = {thisObject, element, core->uintToAtom(index), o};
    return f->call(3, argv);
}

} // namespace

Atom ArrayStatics::concat(ArrayClass* c, Atom o, ArrayObject* args)
{
    VMObject* receiver = objectOrNull(o);
    uint64_t capacity = receiver ? receiver->getLengthProperty() : 0;
    uint32_t argc = args ? args->getLength() : 0;
    for (uint32_t i = 0; i < argc; ++i) {
        ArrayObject* a = ArrayObject::fromAtom(args->getUintProperty(i));
        capacity += a ? a->getLengthProperty() : 1;
    }
    ArrayObject* result = c->newArray(capacity < (1u << 27) ? uint32_t(capacity) : 0);
    if (ArrayObject* self = ArrayObject::fromAtom(o))
        appendElements(result, self);
    for (uint32_t i = 0; i < argc; ++i) {
        Atom value = args->getUintProperty(i);
        if (ArrayObject* a = ArrayObject::fromAtom(value))
            appendElements(result, a);
        else
            result->push(&value, 1);
    }
    return result->toAtom();
}

Atom ArrayStatics::pop(ArrayClass*, Atom o)
{
    VMObject* receiver = objectOrNull(o);
    if (!receiver)
        return kUndefinedAtom;
    if (ArrayObject* a = ArrayObject::fromAtom(o))
        return a->pop();
    uint32_t n = receiver->getLengthProperty();
    if (n == 0) {
        receiver->setLengthProperty(0);
        return kUndefinedAtom;
    }
    Atom value = receiver->getUintProperty(n - 1);
    receiver->delUintProperty(n - 1);
    receiver->setLengthProperty(n - 1);
    return value;
}

Atom ArrayStatics::shift(ArrayClass*, Atom o)
{
    VMObject* receiver = objectOrNull(o);
    if (!receiver)
        return kUndefinedAtom;
    Atom result = kUndefinedAtom;
    if (ArrayObject* a = ArrayObject::fromAtom(o); a && a->tryShift(result))
        return result;
    uint32_t n = receiver->getLengthProperty();
    if (n == 0) {
        receiver->setLengthProperty(0);
        return kUndefinedAtom;
    }
    result = receiver->getUintProperty(0);
    for (uint32_t i = 0; i + 1 < n; ++i)
        receiver->setUintProperty(i, receiver->getUintProperty(i + 1));
    receiver->delUintProperty(n - 1);
    receiver->setLengthProperty(n - 1);
    return result;
}

uint32_t ArrayStatics::unshift(ArrayClass*, Atom o, ArrayObject* args)
{
    VMObject* receiver = objectOrNull(o);
    if (!receiver)
        return 0;
    uint32_t count = args ? args->getLength() : 0;
    if (ArrayObject* a = ArrayObject::fromAtom(o)) {
        if (count && !a->tryUnshiftArray(args)) {
            for (uint32_t k = count; k-- > 0;) {
                Atom value = args->getUintProperty(k);
                a->unshift(&value, 1);
            }
        }
        return a->getLengthProperty();
    }
    uint32_t n = receiver->getLengthProperty();
    for (uint32_t k = n; k-- > 0;)
        receiver->setUintProperty(k + count, receiver->getUintProperty(k));
    for (uint32_t k = 0; k < count; ++k)
        receiver->setUintProperty(k, args->getUintProperty(k));
    receiver->setLengthProperty(n + count);
    return receiver->getLengthProperty();
}

Atom ArrayStatics::reverse(ArrayClass*, Atom o)
{
    VMObject* receiver = objectOrNull(o);
    if (!receiver)
        return o;
    if (ArrayObject* a = ArrayObject::fromAtom(o); a && a->tryReverse())
        return o;
    uint32_t n = receiver->getLengthProperty();
    for (uint32_t j = 0; j < n / 2; ++j) {
        Atom front = receiver->getUintProperty(j);
        Atom back = receiver->getUintProperty(n - 1 - j);
        receiver->setUintProperty(j, back);
        receiver->setUintProperty(n - 1 - j, front);
    }
    return o;
}

Atom ArrayStatics::slice(ArrayClass* c, Atom o, double start, double end)
{
    VMObject* receiver = objectOrNull(o);
    if (!receiver)
        return kNullObjectAtom;
    uint32_t n = receiver->getLengthProperty();
    uint32_t from = clampRelative(start, n);
    uint32_t to = clampRelative(end, n);
    uint32_t count = to > from ? to - from : 0;
    ArrayObject* result = c->newArray(count);
    for (uint32_t k = 0; k < count; ++k) {
        Atom value = receiver->getUintProperty(from + k);
        result->push(&value, 1);
    }
    return result->toAtom();
}

Atom ArrayStatics::splice(ArrayClass* c, Atom o, ArrayObject* args)
{
    VMObject* receiver = objectOrNull(o);
    uint32_t argc = args ? args->getLength() : 0;
    if (!receiver || argc == 0)
        return kNullObjectAtom;
    VMCore* core = c->core();
    uint32_t n = receiver->getLengthProperty();
    uint32_t start = clampRelative(core->atomToNumber(args->getUintProperty(0)), n);
    double d = argc >= 2 ? ecmaToInteger(core->atomToNumber(args->getUintProperty(1))) : double(n - start);
    if (d < 0)
        d = 0;
    uint32_t deleteCount = d > double(n - start) ? n - start : uint32_t(d);
    uint32_t insertCount = argc >= 3 ? argc - 2 : 0;
    if (ArrayObject* a = ArrayObject::fromAtom(o)) {
        if (ArrayObject* result = a->trySplice(start, insertCount, deleteCount, args, 2))
            return result->toAtom();
    }
    ArrayObject* result = c->newArray(deleteCount);
    for (uint32_t k = 0; k < deleteCount; ++k) {
        Atom value = receiver->getUintProperty(start + k);
        result->push(&value, 1);
    }
    if (insertCount < deleteCount) {
        uint32_t shrink = deleteCount - insertCount;
        for (uint32_t k = start + deleteCount; k < n; ++k)
            receiver->setUintProperty(k - shrink, receiver->getUintProperty(k));
        for (uint32_t k = n - shrink; k < n; ++k)
            receiver->delUintProperty(k);
    } else if (insertCount > deleteCount) {
        uint32_t grow = insertCount - deleteCount;
        for (uint32_t k = n; k-- > start + deleteCount;)
            receiver->setUintProperty(k + grow, receiver->getUintProperty(k));
    }
    for (uint32_t k = 0; k < insertCount; ++k)
        receiver->setUintProperty(start + k, args->getUintProperty(2 + k));
    receiver->setLengthProperty(n + insertCount - deleteCount);
    return result->toAtom();
}

int32_t ArrayStatics::indexOf(ArrayClass* c, Atom o, Atom value, int32_t from)
{
    VMObject* receiver = objectOrNull(o);
    if (!receiver)
        return -1;
    uint32_t n = receiver->getLengthProperty();
    for (uint32_t i = clampRelative(from, n); i < n; ++i) {
        if (c->core()->strictEquals(receiver->getUintProperty(i), value) == kTrueAtom)
            return int32_t(i);
    }
    return -1;
}

int32_t ArrayStatics::lastIndexOf(ArrayClass* c, Atom o, Atom value, int32_t from)
{
    VMObject* receiver = objectOrNull(o);
    if (!receiver)
        return -1;
    uint32_t n = receiver->getLengthProperty();
    int64_t start = clampRelative(from, n);
    if (start == n)
        --start;
    for (int64_t i = start; i >= 0; --i) {
        if (c->core()->strictEquals(receiver->getUintProperty(uint32_t(i)), value) == kTrueAtom)
            return int32_t(i);
    }
    return -1;
}

bool ArrayStatics::every(ArrayClass* c, Atom o, Atom callback, Atom thisObject)
{
    VMObject* receiver = objectOrNull(o);
    VMObject* f = receiver ? iterationCallback(c, callback, thisObject, true) : nullptr;
    if (!f)
        return true;
    uint32_t n = receiver->getLengthProperty();
    for (uint32_t i = 0; i < n; ++i) {
        if (callWith(f, thisObject, receiver->getUintProperty(i), i, o, c->core()) != kTrueAtom)
            return false;
    }
    return true;
}

bool ArrayStatics::some(ArrayClass* c, Atom o, Atom callback, Atom thisObject)
{
    VMObject* receiver = objectOrNull(o);
    VMObject* f = receiver ? iterationCallback(c, callback, thisObject, true) : nullptr;
    if (!f)
        return false;
    uint32_t n = receiver->getLengthProperty();
    for (uint32_t i = 0; i < n; ++i) {
        if (callWith(f, thisObject, receiver->getUintProperty(i), i, o, c->core()) == kTrueAtom)
            return true;
    }
    return false;
}

Atom ArrayStatics::filter(ArrayClass* c, Atom o, Atom callback, Atom thisObject)
{
    ArrayObject* result = c->newArray();
    VMObject* receiver = objectOrNull(o);
    VMObject* f = receiver ? iterationCallback(c, callback, thisObject, true) : nullptr;
    if (!f)
        return result->toAtom();
    uint32_t n = receiver->getLengthProperty();
    for (uint32_t i = 0; i < n; ++i) {
        Atom element = receiver->getUintProperty(i);
        if (callWith(f, thisObject, element, i, o, c->core()) == kTrueAtom)
            result->push(&element, 1);
    }
    return result->toAtom();
}

void ArrayStatics::forEach(ArrayClass* c, Atom o, Atom callback, Atom thisObject)
{
    VMObject* receiver = objectOrNull(o);
    VMObject* f = receiver ? iterationCallback(c, callback, thisObject, true) : nullptr;
    if (!f)
        return;
    uint32_t n = receiver->getLengthProperty();
    for (uint32_t i = 0; i < n; ++i)
        callWith(f, thisObject, receiver->getUintProperty(i), i, o, c->core());
}

Atom ArrayStatics::map(ArrayClass* c, Atom o, Atom callback, Atom thisObject)
{
    ArrayObject* result = c->newArray();
    VMObject* receiver = objectOrNull(o);
    VMObject* f = receiver ? iterationCallback(c, callback, thisObject, false) : nullptr;
    if (!f)
        return result->toAtom();
    uint32_t n = receiver->getLengthProperty();
    for (uint32_t i = 0; i < n; ++i) {
        Atom mapped = callWith(f, thisObject, receiver->getUintProperty(i), i, o, c->core());
        result->push(&mapped, 1);
    }
    return result->toAtom();
}

namespace {
Atom sortResult(ArrayClass* c, Atom o, ArraySort& sorter)
{
    switch (sorter.result()) {
    case ArraySort::Result::UniqueFailure:
        return c->core()->uintToAtom(0);
    case ArraySort::Result::IndexArray: {
        ArrayObject* result = c->newArray(sorter.count());
        for (uint32_t p = 0; p < sorter.count(); ++p) {
            Atom index = c->core()->uintToAtom(sorter.indexAt(p));
            result->push(&index, 1);
        }
        return result->toAtom();
    }
    case ArraySort::Result::Receiver:
        break;
    }
    return o;
}
} // namespace

Atom ArrayStatics::sort(ArrayClass* c, Atom o, ArrayObject* args)
{
    VMObject* receiver = objectOrNull(o);
    if (!receiver)
        return kUndefinedAtom;
    VMCore* core = c->core();
    uint32_t argc = args ? args->getLength() : 0;
    VMObject* compare = nullptr;
    int32_t options = 0;
    if (argc > 0) {
        Atom first = args->getUintProperty(0);
        VMObject* f = objectOrNull(first);
        if (f) {
            if (!f->isFunction())
                core->throwTypeError(kTypeCoercionFailed, core->formatAtom(first), core->constant(CoreString::Function));
            compare = f;
            if (argc >= 2) {
                Atom second = args->getUintProperty(1);
                if (atomKind(second) != kIntegerTag && atomKind(second) != kDoubleTag)
                    core->throwTypeError(kTypeCoercionFailed, core->formatAtom(second), core->constant(CoreString::Number));
                options = core->atomToInt32(second);
            }
        } else if (atomKind(first) == kIntegerTag || atomKind(first) == kDoubleTag) {
            options = core->atomToInt32(first);
        } else {
            core->throwTypeError(kTypeCoercionFailed, core->formatAtom(first), core->constant(CoreString::Function));
        }
    }
    ArraySort sorter(core, receiver->toplevel(), receiver, options, compare);
    return sortResult(c, o, sorter);
}

Atom ArrayStatics::sortOn(ArrayClass* c, Atom o, Atom names, Atom options)
{
    VMObject* receiver = objectOrNull(o);
    if (!receiver)
        return kUndefinedAtom;
    VMCore* core = c->core();
    std::vector<ArraySort::Field> fields;
    // Keeps the interned names reachable while comparators run.
    AtomList keptNames(core->collector());
    int32_t callOptions = 0;
    if (atomKind(names) == kStringTag && !atomIsNull(names)) {
        callOptions = core->atomToInt32(options);
        fields.push_back({core->internString(core->atomToString(names)), callOptions});
    } else if (ArrayObject* list = ArrayObject::fromAtom(names)) {
        uint32_t count = list->getLength();
        for (uint32_t k = 0; k < count; ++k)
            fields.push_back({core->internString(core->atomToString(list->getUintProperty(k))), 0});
        if (ArrayObject* optionList = ArrayObject::fromAtom(options)) {
            if (optionList->getLength() == count && count > 0) {
                for (uint32_t k = 0; k < count; ++k)
                    fields[k].options = core->atomToInt32(optionList->getUintProperty(k));
                callOptions = fields[0].options;
            }
        } else {
            callOptions = core->atomToInt32(options);
            for (ArraySort::Field& field : fields)
                field.options = callOptions;
        }
    }
    for (const ArraySort::Field& field : fields)
        keptNames.add(field.name->toAtom());
    ArraySort sorter(core, receiver->toplevel(), receiver, callOptions, fields.data(), int32_t(fields.size()));
    return sortResult(c, o, sorter);
}

} // namespace vm
