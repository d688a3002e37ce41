// The Array natives of first-generation content (class 252): element methods and the sorts.
#include "player/core/LegacyRuntime.h"

#include "legacy/LegacyArraySort.h"
#include "legacy/LegacyValueConversion.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace player {

using legacy::LegacyContext;
using legacy::LegacyNativeCall;
using legacy::ScriptAtom;
using legacy::ScriptObject;
using legacy::StringRep16;

namespace {

LegacyRuntime& arrayRuntime(LegacyNativeCall& call)
{
    return *static_cast<LegacyRuntime*>(call.player);
}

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
class PlainComparator final : public legacy::LegacySortComparator {
public:
    PlainComparator(LegacyRuntime& runtime, std::uint32_t flags) : m_runtime(runtime), m_flags(flags) {}

    double compare(ScriptAtom a, ScriptAtom b) override
    {
        double result;
        if ((m_flags & legacy::NUMERIC) && isNumberValue(a) && isNumberValue(b)) {
            const double x = m_runtime.toNumber(a, true);
            const double y = m_runtime.toNumber(b, true);
            result = x > y ? 1 : x < y ? -1 : 0;
        } else {
            std::u16string left = textOfValue(m_runtime, a);
            std::u16string right = textOfValue(m_runtime, b);
            if (m_flags & legacy::CASEINSENSITIVE) {
                left = StringRep16::upperCase(left);
                right = StringRep16::upperCase(right);
            }
            result = 0;
            for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
                if (left[i] != right[i]) {
                    result = static_cast<double>(left[i]) - static_cast<double>(right[i]);
                    break;
                }
            }
        }
        return (m_flags & legacy::DESCENDING) ? -result : result;
    }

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

std::vector<ScriptAtom> elementsOf(LegacyRuntime& runtime, ScriptObject* array)
{
    const std::int32_t length = array->getLength();
    std::vector<ScriptAtom> values(static_cast<std::size_t>(std::max(length, 0)), ScriptAtom::undefined());
    for (std::int32_t i = 0; i < length; ++i) {
        if (legacy::ScriptSlot* slot = array->findSlot(runtime.name(std::to_string(i).c_str())))
            values[static_cast<std::size_t>(i)] = slot->value;
    }
    return values;
}

void setElement(LegacyRuntime& runtime, ScriptObject* array, std::int32_t index, ScriptAtom value)
{
    const ScriptAtom name = runtime.name(std::to_string(index).c_str());
    array->deleteMember(name);
    array->setMember(name, value);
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
            flags = static_cast<std::uint32_t>(legacy::legacyNumberToInteger(runtime.toNumber(first, true)));
        else
            return;
    }
    if (call.argumentCount > 1 && isNumberValue(call.arguments[1]))
        flags = static_cast<std::uint32_t>(legacy::legacyNumberToInteger(runtime.toNumber(call.arguments[1], true)));
    const bool reverseAtEnd = flags & legacy::DESCENDING;
    flags &= ~std::uint32_t{legacy::DESCENDING};

    const std::vector<ScriptAtom> values = elementsOf(runtime, array);
    std::vector<std::uint32_t> order(values.size());
    std::iota(order.begin(), order.end(), 0u);
    PlainComparator plain(runtime, flags);
    FunctionComparator byFunction(runtime, compareFunction, call.thisObject);
    legacy::LegacySortComparator& comparator = compareFunction ? static_cast<legacy::LegacySortComparator&>(byFunction) : plain;
    if (!order.empty())
        legacy::legacyPartitionSort(order.data(), values.data(), 0, static_cast<std::int64_t>(order.size()) - 1, comparator);
    if (reverseAtEnd)
        std::reverse(order.begin(), order.end());
    if (flags & legacy::UNIQUESORT) {
        for (std::size_t i = 1; i < order.size(); ++i) {
            if (plain.compare(values[order[i - 1]], values[order[i]]) == 0) {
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
            setElement(runtime, array, static_cast<std::int32_t>(i), values[order[i]]);
    }
    call.result = LegacyRuntime::objectValue(array);
}

std::string joinElements(LegacyRuntime& runtime, ScriptObject* array, const std::string& separator)
{
    std::string out;
    const std::vector<ScriptAtom> values = elementsOf(runtime, array);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += separator;
        out += runtime.toText(values[i]);
    }
    return out;
}

}  // namespace

void LegacyRuntime::arrayNative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = arrayRuntime(call);
    ScriptObject* array = call.thisObject;
    if (!array)
        return;
    switch (call.word) {
    case 1:
        for (int i = 0; i < call.argumentCount; ++i)
            array->push(call.arguments[i]);
        call.result = runtime.number(array->getLength());
        break;
    case 2: {
        const std::int32_t length = array->getLength();
        if (length <= 0)
            break;
        const ScriptAtom last = runtime.name(std::to_string(length - 1).c_str());
        if (legacy::ScriptSlot* slot = array->findSlot(last))
            call.result = slot->value;
        array->deleteMember(last);
        if (array->kind() == ScriptObject::kArray)
            array->setLength(length - 1, false);
        break;
    }
    case 7:
    case 9: {
        const std::string separator = call.word == 7 && call.argumentCount > 0 ? runtime.toText(call.arguments[0]) : ",";
        call.result = runtime.string(joinElements(runtime, array, separator).c_str());
        break;
    }
    case 10:
        sortArray(runtime, call, array);
        break;
    case 11: {
        const std::vector<ScriptAtom> values = elementsOf(runtime, array);
        const auto length = static_cast<std::int32_t>(values.size());
        for (std::int32_t i = 0; i < length / 2; ++i) {
            setElement(runtime, array, i, values[static_cast<std::size_t>(length - 1 - i)]);
            setElement(runtime, array, length - 1 - i, values[static_cast<std::size_t>(i)]);
        }
        call.result = LegacyRuntime::objectValue(array);
        break;
    }
    default:
        break;
    }
}

}  // namespace player
