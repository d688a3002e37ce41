#include "vm/core/StringNatives.h"

#include "vm/core/CompatibilityFlags.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/MathUtils.h"
#include "vm/objects/RegExpClass.h"
#include "vm/objects/RegExpObject.h"
#include "vm/types/Toplevel.h"

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace vm {

namespace {

// A slice-style position: NaN 0, negative counted from the end (at least 0),
// beyond the length the length.
double slicePosition(double position, int32_t length)
{
    if (std::isnan(position))
        return 0;
    position = ecmaToInteger(position);
    if (position < 0) {
        position += length;
        return position < 0 ? 0 : position;
    }
    return position > length ? length : position;
}

double clampPosition(double position, int32_t length)
{
    if (std::isnan(position) || position < 0)
        return 0;
    position = ecmaToInteger(position);
    return position > length ? length : position;
}

struct ArraySink : RegExpMatcher::Sink {
    explicit ArraySink(ArrayObject* array) : array(array) {}
    void append(Atom value) override { array->push(&value, 1); }
    ArrayObject* array;
};

// Calls a script function with this undefined.
struct CallbackReplacer : RegExpMatcher::Replacer {
    CallbackReplacer(VMCore* core, VMObject* function) : core(core), function(function) {}
    String* replacementFor(const Atom* args, int32_t argc) override
    {
        Atom argv[4] = {kUndefinedAtom, args[0], args[1], args[2]};
        return core->atomToString(function->call(argc, argv));
    }
    VMCore* core;
    VMObject* function;
};

RegExpObject* regExpOf(Toplevel* toplevel, Atom pattern)
{
    if (RegExpObject* regExp = RegExpObject::fromAtom(pattern))
        return regExp;
    VMCore* core = toplevel->core();
    RegExpClass* regExpClass = static_cast<RegExpClass*>(toplevel->getClass(StringNatives::kRegExpClassId));
    return regExpClass->newRegExp(core->atomToString(pattern), core->emptyString());
}

ArrayObject* newArray(Toplevel* toplevel)
{
    return static_cast<ArrayClass*>(toplevel->getClass(kClassArray))->newArray();
}

// A null String argument is the text "null", as the script conversion gives it.
String* textOf(String* s, String* owner)
{
    return s ? s : owner->core()->constant(CoreString::Null);
}

String* between(String* s, double start, double end)
{
    return s->substring(int32_t(start), int32_t(end < start ? start : end));
}

} // namespace

String* StringNatives::fromCharCode(VMCore* core, const Atom* args, int32_t argc)
{
    if (argc <= 0)
        return core->emptyString();
    // A conversion may run script, so each code is read once, in order, before the string is made.
    auto unitOf = [core](Atom code) { return char16_t(core->atomToInt32(code) & 0xFFFF); };
    char16_t first = unitOf(args[0]);
    if (argc == 1 && first < 128) {
        if (String* shared = core->oneCharString(first))
            return shared;
    }
    char16_t local[64];
    std::vector<char16_t> more;
    char16_t* units = local;
    if (argc > int32_t(std::size(local))) {
        more.resize(size_t(argc));
        units = more.data();
    }
    units[0] = first;
    for (int32_t i = 1; i < argc; ++i)
        units[i] = unitOf(args[i]);
    return core->newStringUTF16(units, argc);
}

int32_t StringNatives::lengthOf(String* s)
{
    return s->length();
}

int32_t StringNatives::indexOf(String* s, String* needle, double start)
{
    needle = textOf(needle, s);
    int32_t length = s->length();
    int32_t from;
    if (std::isnan(start) || start <= -1)
        from = 0;
    else if (start >= length)
        from = length;
    else
        from = int32_t(ecmaToInteger(start));
    return s->indexOf(needle, from);
}

int32_t StringNatives::indexOfInt(String* s, String* needle, int32_t start)
{
    return s->indexOf(textOf(needle, s), start);
}

int32_t StringNatives::lastIndexOf(String* s, String* needle, double start)
{
    needle = textOf(needle, s);
    int32_t length = s->length();
    if (start <= -1)
        return -1;
    int32_t from = std::isnan(start) || start >= length ? length : int32_t(ecmaToInteger(start));
    return s->lastIndexOf(needle, from);
}

int32_t StringNatives::lastIndexOfInt(String* s, String* needle, int32_t start)
{
    return s->lastIndexOf(textOf(needle, s), start);
}

String* StringNatives::charAt(String* s, double position)
{
    if (std::isnan(position))
        position = 0;
    if (position <= -1 || position >= s->length())
        return s->core()->emptyString();
    int32_t i = int32_t(ecmaToInteger(position));
    return s->substring(i, i + 1);
}

double StringNatives::charCodeAt(String* s, double position)
{
    if (std::isnan(position))
        position = 0;
    if (position <= -1 || position >= s->length())
        return vmNaN();
    return s->charAt(int32_t(ecmaToInteger(position)));
}

int32_t StringNatives::localeCompare(String* s, Atom other)
{
    VMCore* core = s->core();
    if (atomIsNullOrUndefined(other)) {
        CompatibilityFlags* flags = core->currentCompatibility();
        if (!flags || !flags->bit(CompatibilityFlags::kNewerLocaleCompare))
            return s->isEmpty() ? 1 : 0;
    }
    return core->atomToString(other)->compare(s, 0, 0);
}

String* StringNatives::slice(String* s, double start, double end)
{
    int32_t length = s->length();
    return between(s, slicePosition(start, length), slicePosition(end, length));
}

String* StringNatives::sliceInt(String* s, int32_t start, int32_t end)
{
    return slice(s, start, end);
}

String* StringNatives::substring(String* s, double start, double end)
{
    int32_t length = s->length();
    double a = clampPosition(start, length);
    double b = clampPosition(end, length);
    return a < b ? s->substring(int32_t(a), int32_t(b)) : s->substring(int32_t(b), int32_t(a));
}

String* StringNatives::substringInt(String* s, int32_t start, int32_t end)
{
    return substring(s, start, end);
}

String* StringNatives::substr(String* s, double start, double count)
{
    int32_t length = s->length();
    double from = slicePosition(start, length);
    double end = std::isnan(count) ? from : from + ecmaToInteger(count);
    return between(s, from, slicePosition(end, length));
}

String* StringNatives::substrInt(String* s, int32_t start, int32_t count)
{
    return substr(s, start, count);
}

String* StringNatives::toUpperCase(String* s)
{
    return s->toUpperCase();
}

String* StringNatives::toLowerCase(String* s)
{
    return s->toLowerCase();
}

String* StringNatives::replaceText(VMCore* core, String* s, String* pattern, String* replacement,
                                   RegExpMatcher::Replacer* callback)
{
    int32_t at = s->indexOf(pattern, 0);
    if (at < 0)
        return s;
    if (callback) {
        Atom args[3] = {pattern->toAtom(), core->uintToAtom(uint32_t(at)), s->toAtom()};
        replacement = callback->replacementFor(args, 3);
    }
    String* head = core->concatStrings(s->substring(0, at), replacement);
    return core->concatStrings(head, s->substring(at + pattern->length(), s->length()));
}

void StringNatives::splitText(String* s, String* separator, uint32_t limit, RegExpMatcher::Sink& out)
{
    if (limit == 0)
        return;
    const int32_t length = s->length();
    if (length == 0) {
        out.append(s->toAtom());
        return;
    }
    if (separator->isEmpty()) {
        for (int32_t i = 0; i < length && uint32_t(i) < limit; ++i)
            out.append(s->substring(i, i + 1)->toAtom());
        return;
    }
    uint32_t count = 0;
    int32_t c = 0;
    while (count < limit) {
        int32_t f = s->indexOf(separator, c);
        if (f < 0)
            f = length;
        out.append(s->substring(c, f)->toAtom());
        ++count;
        c = f + separator->length();
        if (c > length)
            break;
    }
}

Atom StringNatives::match(Toplevel* toplevel, String* s, Atom pattern)
{
    return regExpOf(toplevel, pattern)->match(s);
}

int32_t StringNatives::search(Toplevel* toplevel, String* s, Atom pattern)
{
    return regExpOf(toplevel, pattern)->search(s);
}

String* StringNatives::replace(Toplevel* toplevel, String* s, Atom pattern, Atom replacement)
{
    VMCore* core = toplevel->core();
    VMObject* function = nullptr;
    if (atomKind(replacement) == kObjectTag && !atomIsNull(replacement)) {
        VMObject* object = static_cast<VMObject*>(atomPointer(replacement));
        if (object->isFunction())
            function = object;
    }
    if (RegExpObject* regExp = RegExpObject::fromAtom(pattern)) {
        if (function)
            return regExp->replaceWithFunction(s, replacement);
        return regExp->replace(s, core->atomToString(replacement));
    }
    String* text = core->atomToString(pattern);
    if (function) {
        CallbackReplacer replacer(core, function);
        return replaceText(core, s, text, nullptr, &replacer);
    }
    return replaceText(core, s, text, core->atomToString(replacement), nullptr);
}

Atom StringNatives::split(Toplevel* toplevel, String* s, Atom separator, uint32_t limit)
{
    if (limit != 0 && !s->isEmpty()) {
        if (RegExpObject* regExp = RegExpObject::fromAtom(separator))
            return regExp->split(s, limit);
    }
    ArrayObject* result = newArray(toplevel);
    ArraySink sink(result);
    splitText(s, toplevel->core()->atomToString(separator), limit, sink);
    return result->toAtom();
}

} // namespace vm
