#include "vm/objects/ArraySort.h"

#include "vm/abc/Multiname.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"

#include <cmath>
#include <iterator>
#include <utility>

namespace vm {

namespace {

constexpr int32_t kCoercionFailed = 1034;

bool isNumberAtom(Atom atom)
{
    return atomKind(atom) == kIntegerTag || atomKind(atom) == kDoubleTag;
}

bool isObjectAtom(Atom atom)
{
    return atomKind(atom) == kObjectTag && !atomIsNull(atom);
}

int32_t signOf(double d)
{
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

// ToNumber with the number atoms read in place, as the sort calls it for every comparison.
double numberOf(VMCore* core, Atom atom)
{
    if (atomKind(atom) == kDoubleTag && atom >= 8)
        return *static_cast<const double*>(atomPointer(atom));
    if (atomIsInteger(atom))
        return double(atomIntegerValue(atom));
    return core->atomToNumber(atom);
}

// ToString with String atoms read in place, as the sort calls it for every comparison.
String* textOf(VMCore* core, Atom atom)
{
    if (atomKind(atom) == kStringTag && !atomIsNull(atom))
        return static_cast<String*>(atomPointer(atom));
    return core->atomToString(atom);
}

// The first twelve units of a text, sixteen bits each and zero past its end, and its length. Keys
// whose units differ order their texts as a full comparison would: a zero past the end sorts a
// shorter text before any text it begins. Equal units order texts that both fit by their lengths
// (the longer one only adds zeros); longer texts are then compared in full.
struct TextPrefix {
    static constexpr int32_t kUnits = 12;
    uint64_t words[kUnits / 4];
    int32_t length;
};

TextPrefix prefixOf(const String* text)
{
    TextPrefix key {};
    key.length = text->length();
    int32_t n = key.length < TextPrefix::kUnits ? key.length : TextPrefix::kUnits;
    const void* chars = text->chars();
    for (int32_t i = 0; i < n; ++i) {
        uint64_t unit = text->is8Bit() ? static_cast<const uint8_t*>(chars)[i] : static_cast<const char16_t*>(chars)[i];
        key.words[i / 4] |= unit << (48 - 16 * (i % 4));
    }
    return key;
}

bool isStringAtom(Atom atom)
{
    return atomKind(atom) == kStringTag && !atomIsNull(atom);
}

bool compatibilityBit(VMCore* core, int bit)
{
    CompatibilityFlags* flags = core->currentCompatibility();
    return flags && flags->bit(bit);
}

} // namespace

ArraySort::ArraySort(VMCore* core, Toplevel* toplevel, VMObject* receiver, int32_t options, VMObject* compareFunction)
    : core_(core)
    , toplevel_(toplevel)
    , receiver_(receiver)
    , options_(options)
    , compareFunction_(compareFunction)
    , values_(core->collector())
    , elements_(core->collector())
{
    comparator_ = compareFunction ? Comparator::User : chooseComparator(options);
    run();
}

ArraySort::ArraySort(VMCore* core, Toplevel* toplevel, VMObject* receiver, int32_t options, const Field* fields,
                     int32_t fieldCount)
    : core_(core)
    , toplevel_(toplevel)
    , receiver_(receiver)
    , options_(options)
    , sortOn_(true)
    , oneField_(fieldCount == 1)
    , fields_(fields)
    , fieldCount_(fieldCount)
    , values_(core->collector())
    , elements_(core->collector())
{
    comparator_ = oneField_ ? chooseComparator(fields[0].options) : Comparator::Fields;
    if (fieldCount > 0) {
        names_ = static_cast<Multiname*>(
            core->collector()->scratchPush(sizeof(Multiname) * size_t(fieldCount), scratch_));
        usesScratch_ = true;
        for (int32_t i = 0; i < fieldCount; ++i) {
            new (&names_[i]) Multiname();
            toplevel_->publicName(fields[i].name, names_[i]);
        }
    }
    run();
}

ArraySort::~ArraySort()
{
    values_.clear();
    elements_.clear();
    fields_ = nullptr;
    if (usesScratch_)
        core_->collector()->scratchPopTo(scratch_);
}

ArraySort::Comparator ArraySort::chooseComparator(int32_t options) const
{
    if (options & kNumeric)
        return Comparator::Numeric;
    if (options & kCaseInsensitive)
        return Comparator::CaseInsensitive;
    return Comparator::String;
}

void ArraySort::run()
{
    descending_ = (oneField_ ? fields_[0].options : options_) & kDescending;
    if (sortOn_ && !oneField_)
        descending_ = false;
    newerNumeric_ = compatibilityBit(core_, CompatibilityFlags::kNumericSortSwitch);
    newerUserResult_ = compatibilityBit(core_, CompatibilityFlags::kComparatorResultSwitch);

    uint32_t n = receiver_->getLengthProperty();
    if (n == 0 || n >= kMaxLength)
        return;
    array_ = receiver_->asArray();
    count_ = n;
    if (n <= kInlineIndexes) {
        index_ = inlineIndex_;
    } else {
        gc::GC::ScratchMark mark;
        index_ = static_cast<uint32_t*>(core_->collector()->scratchPush(sizeof(uint32_t) * n, mark));
        if (!usesScratch_)
            scratch_ = mark;
        usesScratch_ = true;
    }
    values_.setLength(n);
    if (oneField_)
        elements_.setLength(n);
    fill();
    uint32_t end = n;
    uint32_t present = n;
    for (uint32_t i = n; i-- > 0;) {
        Atom v = values_.get(i);
        bool undefinedValue = v == kUndefinedAtom || (oneField_ && !isObjectAtom(elements_.get(i)));
        if (!undefinedValue)
            continue;
        swap(i, end - 1);
        --end;
        if (!receiver_->hasUintProperty(i)) {
            --present;
            swap(end, present);
        }
    }

    if (end > 1)
        sortPositions(end - 1);

    if (options_ & kUniqueSort) {
        for (uint32_t p = 0; p + 1 < n; ++p) {
            if (compare(p, p + 1) == 0) {
                result_ = Result::UniqueFailure;
                return;
            }
        }
    }
    if (options_ & kReturnIndexedArray) {
        result_ = Result::IndexArray;
        return;
    }
    const AtomList& source = oneField_ ? elements_ : values_;
    for (uint32_t p = 0; p < present; ++p) {
        if (array_)
            array_->setUintElement(p, source.get(index_[p]));
        else
            receiver_->setUintProperty(p, source.get(index_[p]));
    }
    for (uint32_t p = present; p < n; ++p)
        receiver_->delUintProperty(p);
}

void ArraySort::fill()
{
    const bool numericCheck = !oneField_ && comparator_ == Comparator::Numeric;
    for (uint32_t i = count_; i-- > 0;) {
        index_[i] = i;
        Atom v = array_ ? array_->getUintElement(i) : receiver_->getUintProperty(i);
        if (oneField_) {
            elements_.set(i, v);
            v = isObjectAtom(v) ? fieldValue(v, 0) : kUndefinedAtom;
        }
        if (numericCheck && !isNumberAtom(v) && std::isnan(core_->atomToNumber(v)))
            core_->throwTypeError(kCoercionFailed, core_->formatAtom(v), core_->constant(CoreString::Number));
        values_.set(i, v);
    }
}

template <typename CompareValues>
auto ArraySort::byValues(CompareValues compareValues)
{
    return [this, compareValues](uint32_t p, uint32_t q) {
        Atom a = values_.get(index_[p]);
        Atom b = values_.get(index_[q]);
        return descending_ ? compareValues(b, a) : compareValues(a, b);
    };
}

template <typename Compare, typename Exchange>
void ArraySort::quickSort(uint32_t lo, uint32_t hi, Compare compare, Exchange exchange)
{
    struct Range {
        uint32_t lo;
        uint32_t hi;
    };
    Range stack[33];
    int32_t depth = 0;
    // Every range taken here holds at least two entries.
    for (;;) {
        uint32_t size = hi - lo + 1;
        if (size <= 3) {
            if (size == 2) {
                if (compare(lo, lo + 1) > 0)
                    exchange(lo, lo + 1);
            } else {
                if (compare(lo, lo + 1) > 0)
                    exchange(lo, lo + 1);
                if (compare(lo + 1, lo + 2) > 0) {
                    exchange(lo + 1, lo + 2);
                    if (compare(lo, lo + 1) > 0)
                        exchange(lo, lo + 1);
                }
            }
        } else {
            exchange(lo + size / 2, lo);
            uint32_t i = lo;
            uint32_t j = hi + 1;
            for (;;) {
                ++i;
                while (i <= hi && compare(i, lo) <= 0)
                    ++i;
                --j;
                while (j > lo && compare(j, lo) >= 0)
                    --j;
                if (j < i)
                    break;
                exchange(i, j);
            }
            exchange(lo, j);
            // Left part [lo, j - 1], right part [i, hi]; the larger waits.
            uint32_t leftSize = j - lo;
            uint32_t rightSize = hi - i + 1;
            if (leftSize < rightSize) {
                if (rightSize > 1)
                    stack[depth++] = {i, hi};
                if (leftSize > 1) {
                    hi = j - 1;
                    continue;
                }
            } else {
                if (leftSize > 1)
                    stack[depth++] = {lo, j - 1};
                if (rightSize > 1) {
                    lo = i;
                    continue;
                }
            }
        }
        if (depth == 0)
            return;
        --depth;
        lo = stack[depth].lo;
        hi = stack[depth].hi;
    }
}

template <typename Compare>
void ArraySort::quickSort(uint32_t lo, uint32_t hi, Compare compare)
{
    quickSort(lo, hi, compare, [this](uint32_t p, uint32_t q) { swap(p, q); });
}

void ArraySort::sortPositions(uint32_t hi)
{
    switch (comparator_) {
    case Comparator::String:
        if (sortTextKeys(hi))
            return;
        quickSort(0, hi, byValues([this](Atom a, Atom b) { return compareStrings(core_, a, b, false); }));
        return;
    case Comparator::CaseInsensitive:
        quickSort(0, hi, byValues([this](Atom a, Atom b) { return compareStrings(core_, a, b, true); }));
        return;
    case Comparator::Numeric:
        quickSort(0, hi, byValues([this](Atom a, Atom b) { return compareNumbers(core_, a, b, newerNumeric_); }));
        return;
    case Comparator::User:
        if (sortNumberKeys(hi))
            return;
        quickSort(0, hi, byValues([this](Atom a, Atom b) { return compareUser(a, b); }));
        return;
    case Comparator::Fields:
        quickSort(0, hi, byValues([this](Atom a, Atom b) { return compareFields(a, b); }));
        return;
    }
}

// A table of one key per element, on the collector's scratch stack until the sort ends.
template <typename Key>
Key* ArraySort::pushKeys()
{
    gc::GC::ScratchMark mark;
    Key* keys = static_cast<Key*>(core_->collector()->scratchPush(sizeof(Key) * count_, mark));
    if (!usesScratch_)
        scratch_ = mark;
    usesScratch_ = true;
    return keys;
}

// A compare function whose body takes two Numbers, over values that are all numbers: the values are
// read once into a table of doubles, kept in position order, and the body is called with them directly.
bool ArraySort::sortNumberKeys(uint32_t hi)
{
    prepareDirectCall();
    if (directCall_ != DirectCall::Available)
        return false;
    for (uint32_t p = 0; p <= hi; ++p) {
        if (!isNumberAtom(values_.get(index_[p])))
            return false;
    }
    double* keys = pushKeys<double>();
    for (uint32_t p = 0; p <= hi; ++p)
        keys[p] = numberOf(core_, values_.get(index_[p]));
    // The call's operands are copied into the comparator, so that the body's call does not make
    // them be read again from this object for every comparison.
    quickSort(
        0, hi,
        [this, keys, body = directBody_, receiver = directReceiver_, env = directEnv_,
         descending = descending_, newer = newerUserResult_](uint32_t p, uint32_t q) {
            return userResultSign(descending ? body(receiver, keys[q], keys[p], env)
                                             : body(receiver, keys[p], keys[q], env),
                                  newer);
        },
        [this, keys](uint32_t p, uint32_t q) {
            swap(p, q);
            std::swap(keys[p], keys[q]);
        });
    return true;
}

// Texts compared by their prefixes first, read once into a table kept in position order: most comparisons then touch neither
// the strings nor their characters. Values that are not all strings keep the plain path, whose
// conversions run per comparison.
bool ArraySort::sortTextKeys(uint32_t hi)
{
    for (uint32_t p = 0; p <= hi; ++p) {
        if (!isStringAtom(values_.get(index_[p])))
            return false;
    }
    TextPrefix* keys = pushKeys<TextPrefix>();
    for (uint32_t p = 0; p <= hi; ++p)
        keys[p] = prefixOf(static_cast<String*>(atomPointer(values_.get(index_[p]))));
    quickSort(
        0, hi,
        [this, keys, descending = descending_](uint32_t p, uint32_t q) {
            if (descending)
                std::swap(p, q);
            const TextPrefix& x = keys[p];
            const TextPrefix& y = keys[q];
            for (size_t w = 0; w < std::size(x.words); ++w) {
                if (x.words[w] != y.words[w])
                    return x.words[w] < y.words[w] ? -1 : 1;
            }
            if (x.length <= TextPrefix::kUnits && y.length <= TextPrefix::kUnits)
                return x.length < y.length ? -1 : x.length > y.length ? 1 : 0;
            return compareStrings(core_, values_.get(index_[p]), values_.get(index_[q]), false);
        },
        [this, keys](uint32_t p, uint32_t q) {
            swap(p, q);
            std::swap(keys[p], keys[q]);
        });
    return true;
}

int32_t ArraySort::compare(uint32_t p, uint32_t q)
{
    Atom a = values_.get(index_[p]);
    Atom b = values_.get(index_[q]);
    return descending_ ? compareValues(b, a) : compareValues(a, b);
}

int32_t ArraySort::compareValues(Atom a, Atom b)
{
    switch (comparator_) {
    case Comparator::String:
        return compareStrings(core_, a, b, false);
    case Comparator::CaseInsensitive:
        return compareStrings(core_, a, b, true);
    case Comparator::Numeric:
        return compareNumbers(core_, a, b, newerNumeric_);
    case Comparator::User:
        return compareUser(a, b);
    case Comparator::Fields:
        return compareFields(a, b);
    }
    return 0;
}

int32_t ArraySort::compareStrings(VMCore* core, Atom a, Atom b, bool caseInsensitive)
{
    String* x = textOf(core, a);
    String* y = textOf(core, b);
    if (caseInsensitive) {
        x = x->toLowerCase();
        y = y->toLowerCase();
    }
    // compare answers the argument's units minus the receiver's.
    return y->compare(x, 0, 0);
}

int32_t ArraySort::compareNumberValues(double x, double y)
{
    double d = x - y;
    if (std::isnan(d)) {
        if (!std::isnan(y))
            return 1;
        return std::isnan(x) ? 0 : -1;
    }
    return signOf(d);
}

int32_t ArraySort::compareNumbers(VMCore* core, Atom a, Atom b, bool newerForm)
{
    if (atomIsInteger(a) && atomIsInteger(b)) {
        if (newerForm) {
            int64_t x = atomIntegerValue(a);
            int64_t y = atomIntegerValue(b);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        // The older form: the tagged words' difference read as 32 signed bits.
        return int32_t(uint32_t(uint64_t(a) - uint64_t(b)));
    }
    return compareNumberValues(numberOf(core, a), numberOf(core, b));
}

int32_t ArraySort::compareUser(Atom a, Atom b)
{
    prepareDirectCall();
    // Both result forms depend only on the result's number value, so the body's double is used as
    // it comes, unboxed.
    double d;
    if (directCall_ == DirectCall::Available && isNumberAtom(a) && isNumberAtom(b)) {
        d = directBody_(directReceiver_, numberOf(core_, a), numberOf(core_, b), directEnv_);
    } else if (runtimeFunction_) {
        // What the function's call does, keeping the result unboxed.
        Atom argv[3] = {runtimeFunction_->receiverFor(receiver_->toAtom()), a, b};
        d = Invoker::invokeForNumber(runtimeFunction_->callEnv(), 2, argv);
    } else {
        Atom argv[3] = {receiver_->toAtom(), a, b};
        d = core_->atomToNumber(compareFunction_->call(2, argv));
    }
    return userResultSign(d, newerUserResult_);
}

// ToInteger truncates toward zero and makes NaN 0, so its sign is that of d at 1 or more, or at -1
// or less; both comparisons fail for NaN.
int32_t ArraySort::userResultSign(double d, bool newerForm)
{
    if (newerForm)
        return std::isnan(d) ? 0 : signOf(d);
    return d >= 1 ? 1 : d <= -1 ? -1 : 0;
}

// Only function values answer functionCallEnv. The runtime's own ones call their environment with
// the receiver their receiverFor gives, which is the same for every call of one sort.
void ArraySort::prepareDirectCall()
{
    if (directCall_ != DirectCall::Unknown)
        return;
    directCall_ = DirectCall::Unavailable;
    if (!compareFunction_->functionCallEnv())
        return;
    auto* function = static_cast<FunctionObject*>(compareFunction_);
    if (!function->callsItsEnvironment())
        return;
    runtimeFunction_ = function;
    MethodEnv* env = function->callEnv();
    directBody_ = Invoker::numberPairBody(env, function->receiverFor(receiver_->toAtom()), directReceiver_);
    if (!directBody_)
        return;
    directEnv_ = env;
    directCall_ = DirectCall::Available;
}

Atom ArraySort::fieldValue(Atom object, int32_t field)
{
    VMObject* o = static_cast<VMObject*>(atomPointer(object));
    return toplevel_->getProperty(object, &names_[field], o->vtable());
}

bool ArraySort::hasField(Atom object, int32_t field)
{
    VMObject* o = static_cast<VMObject*>(atomPointer(object));
    return o->hasAtomProperty(fields_[field].name->toAtom());
}

int32_t ArraySort::compareFields(Atom a, Atom b)
{
    if (isObjectAtom(b) && isObjectAtom(a)) {
        VMObject* oa = static_cast<VMObject*>(atomPointer(a));
        VMObject* ob = static_cast<VMObject*>(atomPointer(b));
        for (int32_t f = 0; f < fieldCount_; ++f) {
            Atom x = fieldValue(a, f);
            Atom y = fieldValue(b, f);
            int32_t fieldOptions = fields_[f].options;
            int32_t c;
            if ((x == kUndefinedAtom) != (y == kUndefinedAtom)) {
                c = y == kUndefinedAtom ? -1 : 1;
            } else if (x == kUndefinedAtom) {
                int32_t ga = toplevel_->lookupBinding(oa->traits(), &names_[f]) != 0 || hasField(a, f) ? 1 : 0;
                int32_t hb = toplevel_->lookupBinding(ob->traits(), &names_[f]) != 0 ? 0 : 1 - int32_t(hasField(b, f));
                c = ga == 0 && hb == 0 ? 1 : (ga == 1 && hb == 1 ? -1 : 0);
            } else if (fieldOptions & kNumeric) {
                c = compareNumberValues(core_->atomToNumber(x), core_->atomToNumber(y));
            } else {
                c = compareStrings(core_, x, y, fieldOptions & kCaseInsensitive);
            }
            if (c != 0)
                return (fieldOptions & kDescending) ? -c : c;
        }
        return 0;
    }
    int32_t c;
    if (isObjectAtom(b))
        c = 1;
    else
        c = isObjectAtom(a) ? -1 : 0;
    return (options_ & kDescending) ? -c : c;
}

} // namespace vm
