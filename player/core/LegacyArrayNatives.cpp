// The Array natives of first-generation content (class 252): element methods and the sorts.
#include "player/core/LegacyNativeSupport.h"

#include "legacy/HeldValue.h"
#include "legacy/LegacyArraySort.h"
#include "legacy/LegacyValueConversion.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace player {

namespace {

bool isNumberValue(ScriptAtom value)
{
    const int kind = value.kind();
    return kind == ScriptAtom::kInteger || kind == ScriptAtom::kNumber;
}

std::u16string textOfValue(LegacyRuntime& runtime, ScriptAtom value)
{
    if (const StringRep16* text = LegacyContext::asText(value))
        return text->units();
    return StringRep16::fromUtf8(runtime.toText(value));
}

// Two values by the flags: numbers as numbers under NUMERIC, else their texts unit by unit.
double comparePlain(LegacyRuntime& runtime, ScriptAtom a, ScriptAtom b, std::uint32_t flags)
{
    double result = 0;
    if ((flags & legacy::NUMERIC) && isNumberValue(a) && isNumberValue(b)) {
        const double x = runtime.toNumber(a, true);
        const double y = runtime.toNumber(b, true);
        result = x > y ? 1 : x < y ? -1 : 0;
    } else {
        std::u16string left = textOfValue(runtime, a);
        std::u16string right = textOfValue(runtime, b);
        if (flags & legacy::CASEINSENSITIVE) {
            left = StringRep16::upperCase(left);
            right = StringRep16::upperCase(right);
        }
        for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
            if (left[i] != right[i]) {
                result = static_cast<double>(left[i]) - static_cast<double>(right[i]);
                break;
            }
        }
    }
    return (flags & legacy::DESCENDING) ? -result : result;
}

class PlainComparator final : public legacy::LegacySortComparator {
public:
    PlainComparator(LegacyRuntime& runtime, std::uint32_t flags) : m_runtime(runtime), m_flags(flags) {}

    double compare(ScriptAtom a, ScriptAtom b) override { return comparePlain(m_runtime, a, b, m_flags); }

private:
    LegacyRuntime& m_runtime;
    std::uint32_t m_flags;
};

// A script compare function: its answer as a number decides.
class FunctionComparator final : public legacy::LegacySortComparator {
public:
    FunctionComparator(LegacyRuntime& runtime, ScriptObject* function, ScriptObject* self)
        : m_runtime(runtime), m_function(function), m_self(self)
    {
    }

    double compare(ScriptAtom a, ScriptAtom b) override
    {
        const ScriptAtom arguments[] = {a, b};
        ScriptAtom result = ScriptAtom::undefined();
        m_runtime.callFunction(m_function, m_self, arguments, 2, result);
        return m_runtime.toNumber(result, true);
    }

private:
    LegacyRuntime& m_runtime;
    ScriptObject* m_function;
    ScriptObject* m_self;
};

struct SortField {
    ScriptAtom name;
    std::uint32_t flags;
};

// sortOn: objects by their fields in list order, the first field that differs deciding; a side
// without the field stands as undefined. Values that are not both objects compare directly.
class FieldComparator final : public legacy::LegacySortComparator {
public:
    FieldComparator(LegacyRuntime& runtime, std::vector<SortField> fields, std::uint32_t flags)
        : m_runtime(runtime), m_fields(std::move(fields)), m_flags(flags)
    {
    }

    double compare(ScriptAtom a, ScriptAtom b) override
    {
        ScriptObject* left = LegacyContext::asObject(a);
        ScriptObject* right = LegacyContext::asObject(b);
        if (!left || !right)
            return comparePlain(m_runtime, a, b, m_fields.empty() ? m_flags : m_fields.front().flags);
        for (const SortField& field : m_fields) {
            const legacy::ScriptSlot* x = left->findSlot(field.name);
            const legacy::ScriptSlot* y = right->findSlot(field.name);
            if (!x && !y)
                continue;
            const double result = comparePlain(m_runtime, x ? x->value : ScriptAtom::undefined(),
                                               y ? y->value : ScriptAtom::undefined(), field.flags);
            if (result != 0)
                return result;
        }
        return 0;
    }

private:
    LegacyRuntime& m_runtime;
    std::vector<SortField> m_fields;
    std::uint32_t m_flags;
};

// The elements in index order, held while the native calls out or changes the array.
void elementsOf(ScriptObject* array, legacy::HeldValues& values)
{
    const std::int32_t length = array->getLength();
    values.clear();
    values.reserve(static_cast<std::size_t>(std::max(length, 0)));
    for (std::int32_t i = 0; i < length; ++i) {
        legacy::ScriptSlot* slot = array->findSlot(array->elementName(i));
        values.push_back(slot ? slot->value : ScriptAtom::undefined());
    }
}

bool isArrayValue(ScriptAtom value)
{
    ScriptObject* object = LegacyContext::asObject(value);
    return object && object->kind() == ScriptObject::kArray;
}

std::int64_t integerOf(LegacyRuntime& runtime, ScriptAtom value)
{
    return legacy::legacyNumberToInteger(runtime.toNumber(value, true));
}

bool given(const LegacyNativeCall& call, int index)
{
    return index < call.argumentCount && call.arguments[index] != ScriptAtom::undefined();
}

// Slice and splice positions: negative ones count from the end, then both are cut to the length.
std::int64_t clampPosition(std::int64_t position, std::int64_t length)
{
    if (position < 0)
        position = std::max<std::int64_t>(length + position, 0);
    return std::min(position, length);
}

void sortElements(LegacyRuntime& runtime, LegacyNativeCall& call, ScriptObject* array, legacy::LegacySortComparator& comparator,
                  legacy::LegacySortComparator& uniqueness, std::uint32_t flags, bool reverseAtEnd)
{
    legacy::HeldValues values(runtime.context());
    elementsOf(array, values);
    std::vector<std::uint32_t> order(values.size());
    std::iota(order.begin(), order.end(), 0u);
    if (!order.empty())
        legacy::legacyPartitionSort(order.data(), values.data(), 0, static_cast<std::int64_t>(order.size()) - 1, comparator);
    if (reverseAtEnd)
        std::reverse(order.begin(), order.end());
    if (flags & legacy::UNIQUESORT) {
        for (std::size_t i = 1; i < order.size(); ++i) {
            if (uniqueness.compare(values[order[i - 1]], values[order[i]]) == 0) {
                call.result = runtime.number(0);
                return;
            }
        }
    }
    if (flags & legacy::RETURNINDEXEDARRAY) {
        ScriptObject* indices = runtime.newArray(0);
        for (std::uint32_t index : order)
            indices->push(runtime.number(index));
        call.result = LegacyRuntime::objectValue(indices);
        return;
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] != i)
            array->setIndexedMember(static_cast<std::int32_t>(i), values[order[i]]);
    }
    call.result = LegacyRuntime::objectValue(array);
}

void sortArray(LegacyRuntime& runtime, LegacyNativeCall& call, ScriptObject* array)
{
    ScriptObject* compareFunction = nullptr;
    std::uint32_t flags = 0;
    if (call.argumentCount > 0) {
        const ScriptAtom first = call.arguments[0];
        if (ScriptObject* function = LegacyContext::asObject(first))
            compareFunction = function;
        else if (isNumberValue(first))
            flags = static_cast<std::uint32_t>(integerOf(runtime, first));
        else
            return;
    }
    if (call.argumentCount > 1 && isNumberValue(call.arguments[1]))
        flags = static_cast<std::uint32_t>(integerOf(runtime, call.arguments[1]));
    const bool reverseAtEnd = flags & legacy::DESCENDING;
    flags &= ~std::uint32_t{legacy::DESCENDING};

    PlainComparator plain(runtime, flags);
    FunctionComparator byFunction(runtime, compareFunction, call.thisObject);
    legacy::LegacySortComparator& comparator = compareFunction ? static_cast<legacy::LegacySortComparator&>(byFunction) : plain;
    sortElements(runtime, call, array, comparator, plain, flags, reverseAtEnd);
}

void sortArrayOn(LegacyRuntime& runtime, LegacyNativeCall& call, ScriptObject* array)
{
    if (call.argumentCount == 0)
        return;
    constexpr std::uint32_t kDescending = legacy::DESCENDING;
    const ScriptAtom first = call.arguments[0];
    const ScriptAtom second = call.argumentCount > 1 ? call.arguments[1] : ScriptAtom::undefined();
    std::vector<SortField> fields;
    std::uint32_t flags = 0;
    bool reverseAtEnd = false;
    auto nameOf = [&](ScriptAtom value) { return runtime.name(runtime.toText(value).c_str()); };
    if (isArrayValue(first)) {
        legacy::HeldValues names(runtime.context());
        elementsOf(LegacyContext::asObject(first), names);
        for (ScriptAtom element : names)
            fields.push_back({nameOf(element), 0});
        if (ScriptObject* flagList = LegacyContext::asObject(second)) {
            legacy::HeldValues flagValues(runtime.context());
            if (flagList->kind() == ScriptObject::kArray)
                elementsOf(flagList, flagValues);
            if (!fields.empty() && flagValues.size() == fields.size()) {
                for (std::size_t k = 0; k < fields.size(); ++k)
                    fields[k].flags = static_cast<std::uint32_t>(integerOf(runtime, flagValues[k]));
                flags = fields.front().flags & ~kDescending;
            }
        } else if (call.argumentCount > 1) {
            const auto given = static_cast<std::uint32_t>(integerOf(runtime, second));
            flags = given & ~kDescending;
            reverseAtEnd = given & kDescending;
            for (SortField& field : fields)
                field.flags = flags;
        }
    } else if (!LegacyContext::asObject(first)) {
        fields.push_back({nameOf(first), 0});
        if (isNumberValue(second)) {
            const auto given = static_cast<std::uint32_t>(integerOf(runtime, second));
            flags = given & ~kDescending;
            reverseAtEnd = given & kDescending;
            fields.front().flags = flags;
        }
    }
    // The uniqueness test compares as the sort does, only never through a script function.
    FieldComparator byFields(runtime, std::move(fields), flags);
    sortElements(runtime, call, array, byFields, byFields, flags, reverseAtEnd);
}

std::string joinElements(LegacyRuntime& runtime, ScriptObject* array, const std::string& separator)
{
    std::string out;
    legacy::HeldValues values(runtime.context());
    elementsOf(array, values);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += separator;
        out += runtime.toText(values[i]);
    }
    return out;
}

// With the constructing flag a plain `this` becomes the array; otherwise a new one is the result.
void constructArray(LegacyRuntime& runtime, LegacyNativeCall& call)
{
    ScriptObject* array = call.thisObject;
    if (!call.construct || !array || !array->isPlainObject()) {
        array = runtime.newArray(0);
        call.result = LegacyRuntime::objectValue(array);
    }
    array->setKind(ScriptObject::kArray);
    if (call.argumentCount == 1 && isNumberValue(call.arguments[0])) {
        array->setLength(legacy::legacyNumberToInteger(runtime.toNumber(call.arguments[0], true)), true);
        return;
    }
    if (call.argumentCount == 0)
        array->setLength(0, true);
    for (int i = 0; i < call.argumentCount; ++i)
        array->push(call.arguments[i]);
}

void concatArrays(LegacyRuntime& runtime, LegacyNativeCall& call, ScriptObject* array)
{
    ScriptObject* result = runtime.newArray(0);
    legacy::HeldValues values(runtime.context());
    elementsOf(array, values);
    for (ScriptAtom element : values)
        result->push(element);
    for (int i = 0; i < call.argumentCount; ++i) {
        if (isArrayValue(call.arguments[i])) {
            elementsOf(LegacyContext::asObject(call.arguments[i]), values);
            for (ScriptAtom element : values)
                result->push(element);
        } else {
            result->push(call.arguments[i]);
        }
    }
    call.result = LegacyRuntime::objectValue(result);
}

void sliceArray(LegacyRuntime& runtime, LegacyNativeCall& call, ScriptObject* array)
{
    const std::int64_t length = array->getLength();
    const std::int64_t start = clampPosition(given(call, 0) ? integerOf(runtime, call.arguments[0]) : 0, length);
    const std::int64_t end = std::max(start, clampPosition(given(call, 1) ? integerOf(runtime, call.arguments[1]) : length, length));
    ScriptObject* result = runtime.newArray(static_cast<std::int32_t>(end - start));
    for (std::int64_t i = start; i < end; ++i) {
        if (legacy::ScriptSlot* slot = array->findSlot(array->elementName(i)))
            result->setIndexedMember(static_cast<std::int32_t>(i - start), slot->value);
    }
    call.result = LegacyRuntime::objectValue(result);
}

void spliceArray(LegacyRuntime& runtime, LegacyNativeCall& call, ScriptObject* array)
{
    if (!given(call, 0))
        return;
    if (call.argumentCount > 1 && call.arguments[1] == ScriptAtom::undefined())
        return;
    legacy::HeldValues values(runtime.context());
    elementsOf(array, values);
    const auto length = static_cast<std::int64_t>(values.size());
    const std::int64_t start = clampPosition(integerOf(runtime, call.arguments[0]), length);
    std::int64_t count = length - start;
    if (call.argumentCount > 1) {
        const std::int64_t asked = integerOf(runtime, call.arguments[1]);
        if (asked < 0)
            return;
        count = std::min(asked, count);
    }
    ScriptObject* removed = runtime.newArray(0);
    for (std::int64_t i = start; i < start + count; ++i)
        removed->push(values[static_cast<std::size_t>(i)]);
    array->setLength(0, false);
    for (std::int64_t i = 0; i < start; ++i)
        array->push(values[static_cast<std::size_t>(i)]);
    for (int i = 2; i < call.argumentCount; ++i)
        array->push(call.arguments[i]);
    for (std::int64_t i = start + count; i < length; ++i)
        array->push(values[static_cast<std::size_t>(i)]);
    call.result = LegacyRuntime::objectValue(removed);
}

}  // namespace

void LegacyRuntime::arrayNative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    if (call.word == 0) {
        constructArray(runtime, call);
        return;
    }
    ScriptObject* array = call.thisObject;
    if (!array)
        return;
    switch (call.word) {
    case 1:
        for (int i = 0; i < call.argumentCount; ++i)
            array->push(call.arguments[i]);
        call.result = runtime.number(array->getLength());
        break;
    case 2:
        array->popMember(call.result);
        break;
    case 3:
        concatArrays(runtime, call, array);
        break;
    case 4:
        if (legacy::ScriptSlot* slot = array->findSlot(array->elementName(0)))
            call.result = slot->value;
        array->shiftMembers(-1);
        break;
    case 5:
        array->shiftMembers(call.argumentCount);
        for (int i = 0; i < call.argumentCount; ++i)
            array->setIndexedMember(i, call.arguments[i]);
        call.result = runtime.number(array->getLength());
        break;
    case 6:
        sliceArray(runtime, call, array);
        break;
    case 7:
    case 9: {
        const std::string separator = call.word == 7 && call.argumentCount > 0 ? runtime.toText(call.arguments[0]) : ",";
        call.result = runtime.string(joinElements(runtime, array, separator).c_str());
        break;
    }
    case 8:
        spliceArray(runtime, call, array);
        break;
    case 10:
        sortArray(runtime, call, array);
        break;
    case 11: {
        legacy::HeldValues values(runtime.context());
        elementsOf(array, values);
        const auto length = static_cast<std::int32_t>(values.size());
        for (std::int32_t i = 0; i < length / 2; ++i) {
            array->setIndexedMember(i, values[static_cast<std::size_t>(length - 1 - i)]);
            array->setIndexedMember(length - 1 - i, values[static_cast<std::size_t>(i)]);
        }
        call.result = LegacyRuntime::objectValue(array);
        break;
    }
    case 12:
        sortArrayOn(runtime, call, array);
        break;
    default:
        break;
    }
}

}  // namespace player
