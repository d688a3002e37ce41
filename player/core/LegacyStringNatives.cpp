// The String natives of first-generation content (class 251) and the ASCII case conversion (102).
#include "player/core/LegacyNativeSupport.h"

#include "legacy/LegacyValueConversion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace player {

namespace {

std::u16string unitsOf(LegacyRuntime& runtime, ScriptAtom value)
{
    if (const StringRep16* text = LegacyContext::asText(value))
        return text->units();
    if (ScriptObject* object = LegacyContext::asObject(value); object && object->kind() == ScriptObject::kStringWrapper)
        return unitsOf(runtime, object->aux().value);
    return StringRep16::fromUtf8(runtime.toText(value));
}

bool argumentGiven(const LegacyNativeCall& call, int index)
{
    return index < call.argumentCount && call.arguments[index] != ScriptAtom::undefined();
}

std::int64_t integerAt(LegacyRuntime& runtime, const LegacyNativeCall& call, int index)
{
    return index < call.argumentCount ? legacy::legacyNumberToInteger(runtime.toNumber(call.arguments[index], true)) : 0;
}

// The slice rule: negative positions count from the end, then both are cut to the text.
std::int64_t slicePosition(std::int64_t position, std::int64_t length)
{
    if (position < 0)
        position = std::max<std::int64_t>(length + position, 0);
    return std::min(position, length);
}

void split(LegacyRuntime& runtime, LegacyNativeCall& call, const std::u16string& text)
{
    legacy::LegacyContext& context = runtime.context();
    ScriptObject* array = runtime.newArray(0);
    call.result = LegacyRuntime::objectValue(array);
    const bool newRule = runtime.effectiveContentVersion() >= 6;
    const bool hasSeparator = argumentGiven(call, 0);
    const std::u16string separator = hasSeparator ? unitsOf(runtime, call.arguments[0]) : u",";
    // Code of an old movie that splits at the empty text keeps the text whole; the player's own
    // calls split it into units as the old rule does.
    if (!newRule && !runtime.outsideActions() && hasSeparator && separator.empty()) {
        array->push(context.makeString(text));
        return;
    }
    if (newRule && !text.empty() && !hasSeparator) {
        array->push(context.makeString(text));
        return;
    }
    if (newRule && text.empty()) {
        if (!(call.argumentCount > 0 && separator.empty()))
            array->push(context.emptyStringAtom());
        return;
    }
    const bool limited = argumentGiven(call, 1);
    const std::int64_t limit = limited ? integerAt(runtime, call, 1) : 0;
    auto add = [&](std::u16string element) {
        if (limited && array->getLength() >= limit)
            return false;
        array->push(element.empty() ? context.emptyStringAtom() : context.makeString(std::move(element)));
        return true;
    };
    if (separator.empty()) {
        for (char16_t unit : text) {
            if (!add(std::u16string(1, unit)))
                return;
        }
        if (!newRule)
            add(std::u16string());
        return;
    }
    std::size_t segment = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool atEnd = i == text.size();
        const bool match = !atEnd && (newRule ? text.compare(i, separator.size(), separator) == 0
                                              : separator.size() == 1 && text[i] == separator[0]);
        if (!atEnd && !match)
            continue;
        if (!add(text.substr(segment, i - segment)))
            return;
        const std::size_t skip = newRule ? separator.size() : 1;
        segment = i + skip;
        i = segment - 1;
    }
}

// A construction turns a plain `this` (or a String object) into a String object; a call converts.
void constructString(LegacyRuntime& runtime, LegacyNativeCall& call)
{
    legacy::LegacyContext& context = runtime.context();
    const ScriptAtom value = call.argumentCount ? context.makeString(unitsOf(runtime, call.arguments[0])) : context.emptyStringAtom();
    ScriptObject* self = call.thisObject;
    if (!call.construct || !self) {
        call.result = value;
        return;
    }
    // Shared-object data and watched objects would announce the change, which construction must not.
    if (self->kind() == ScriptObject::kSharedObjectData || self->aux().watchTable)
        return;
    if (!self->isPlainObject() && self->kind() != ScriptObject::kStringWrapper)
        return;
    self->setKind(ScriptObject::kStringWrapper);
    self->makeAuxiliaryPrivate().value = value;
    self->setMemberByName("length", runtime.number(static_cast<double>(LegacyContext::asText(value)->length())),
                          legacy::ScriptSlot::kDontEnum | legacy::ScriptSlot::kDontDelete);
}

}  // namespace

void LegacyRuntime::stringNative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    legacy::LegacyContext& context = runtime.context();
    if (call.word == 14) {
        std::u16string units;
        std::string bytes;
        for (int i = 0; i < call.argumentCount; ++i) {
            const auto code = static_cast<char16_t>(legacy::legacyNumberToInteger(runtime.toNumber(call.arguments[i], true)) & 0xFFFF);
            units += code;
            if (code >= 256)
                bytes += static_cast<char>(code >> 8);
            bytes += static_cast<char>(code & 0xFF);
        }
        call.result = runtime.effectiveContentVersion() >= 6 ? context.makeString(std::move(units)) : context.makeStringFromChars(bytes);
        return;
    }
    if (call.word == 0) {
        constructString(runtime, call);
        return;
    }
    const std::u16string text = unitsOf(runtime, LegacyRuntime::objectValue(call.thisObject));
    const auto length = static_cast<std::int64_t>(text.size());
    const ScriptAtom whole = context.makeString(text);
    switch (call.word) {
    case 1:
        call.result = whole;
        break;
    case 2:
        if (!call.thisObject || call.thisObject->kind() == ScriptObject::kStringWrapper)
            call.result = whole;
        break;
    case 3:
        call.result = context.makeString(StringRep16::upperCase(text));
        break;
    case 4:
        call.result = context.makeString(StringRep16::lowerCase(text));
        break;
    case 5: {
        const std::int64_t index = integerAt(runtime, call, 0);
        call.result = context.substring(whole, index < 0 ? length : index, index < 0 ? length : index + 1);
        break;
    }
    case 6: {
        const std::int64_t index = integerAt(runtime, call, 0);
        if (text.empty() && index >= 0)
            call.result = runtime.number(runtime.effectiveContentVersion() >= 6 ? std::numeric_limits<double>::quiet_NaN() : 0);
        else
            call.result = runtime.number(LegacyContext::asText(whole)->charCodeAt(index));
        break;
    }
    case 7: {
        std::u16string joined = text;
        for (int i = 0; i < call.argumentCount; ++i)
            joined += unitsOf(runtime, call.arguments[i]);
        call.result = context.makeString(std::move(joined));
        break;
    }
    case 8:
    case 9: {
        if (call.argumentCount < 1)
            break;
        const std::u16string search = unitsOf(runtime, call.arguments[0]);
        const auto size = static_cast<std::int64_t>(search.size());
        std::int64_t found = -1;
        if (call.word == 8) {
            const std::int64_t start = std::max<std::int64_t>(argumentGiven(call, 1) ? integerAt(runtime, call, 1) : 0, 0);
            for (std::int64_t p = start; p <= length - size && found < 0; ++p)
                found = text.compare(static_cast<std::size_t>(p), search.size(), search) == 0 ? p : -1;
        } else {
            std::int64_t p = argumentGiven(call, 1) ? std::min(length - size, integerAt(runtime, call, 1)) : length - size;
            for (; p >= 0 && found < 0; --p)
                found = text.compare(static_cast<std::size_t>(p), search.size(), search) == 0 ? p : -1;
        }
        call.result = runtime.number(static_cast<double>(found));
        break;
    }
    case 10:
    case 11:
    case 13: {
        if (call.argumentCount < 1)
            break;
        std::int64_t start = integerAt(runtime, call, 0);
        std::int64_t end = length;
        if (call.word == 10) {
            start = slicePosition(start, length);
            end = argumentGiven(call, 1) ? slicePosition(integerAt(runtime, call, 1), length) : length;
        } else if (call.word == 11) {
            end = argumentGiven(call, 1) ? std::clamp<std::int64_t>(integerAt(runtime, call, 1), 0, length) : length;
            start = std::max<std::int64_t>(start, 0);
            if (start >= length)
                start = end = 0;
            if (end < start)
                std::swap(start, end);
        } else {
            if (start < 0)
                start = std::max<std::int64_t>(length + start, 0);
            end = argumentGiven(call, 1) ? start + integerAt(runtime, call, 1) : length;
            start = slicePosition(start, length);
            end = slicePosition(end, length);
        }
        call.result = end <= start ? context.emptyStringAtom() : context.substring(whole, start, end);
        break;
    }
    case 12:
        split(runtime, call, text);
        break;
    default:
        break;
    }
}

void LegacyRuntime::caseConversionNative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    std::u16string text = unitsOf(runtime, LegacyRuntime::objectValue(call.thisObject));
    // ASCII letters only: every other character, multi-byte ones included, stays as it is.
    const bool upper = call.word == 0;
    for (char16_t& unit : text) {
        if (upper && unit >= u'a' && unit <= u'z')
            unit = static_cast<char16_t>(unit - 32);
        else if (!upper && unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit + 32);
    }
    call.result = runtime.context().makeString(std::move(text));
}

}  // namespace player
