#include "vm/objects/RegExpObject.h"

#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/PcreRegex.h"
#include "vm/objects/RegExpMatcher.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"

#include "gc/GCWeakRef.h"

#include <cstring>
#include <vector>

namespace vm {

namespace {

constexpr int32_t kNotAFunction = 1006;

struct ArraySink : RegExpMatcher::Sink {
    explicit ArraySink(ArrayObject* array) : array(array) {}
    void append(Atom value) override { array->push(&value, 1); }
    ArrayObject* array;
};

// Calls a script function with this undefined for each match.
struct FunctionReplacer : RegExpMatcher::Replacer {
    FunctionReplacer(VMCore* core, VMObject* function) : core(core), function(function) {}
    String* replacementFor(const Atom* args, int32_t argc) override
    {
        std::vector<Atom> argv(size_t(argc) + 1);
        argv[0] = kUndefinedAtom;
        for (int32_t i = 0; i < argc; ++i)
            argv[size_t(i) + 1] = args[i];
        return core->atomToString(function->call(argc, argv.data()));
    }
    VMCore* core;
    VMObject* function;
};

} // namespace

RegExpObject::RegExpObject(VTable* vtable, VMObject* delegate, String* pattern, String* flags)
    : VMObject(vtable, delegate)
{
    gc::GC::writeBarrierRCNoContainer(&source_, pattern);
    options_ = PcreRegex::kUtf8;
    compile(pattern, flags);
}

RegExpObject::RegExpObject(VTable* vtable, VMObject* delegate, const RegExpObject& other)
    : VMObject(vtable, delegate)
    , options_(other.options_)
    , global_(other.global_)
    , namedGroups_(other.namedGroups_)
{
    gc::GC::writeBarrierRCNoContainer(&source_, other.source_);
    gc::GC::writeBarrierRCNoContainer(&compiled_, other.compiled_);
}

RegExpObject::~RegExpObject()
{
    gc::RCObject::clearSlot(&source_);
    gc::RCObject::clearSlot(&compiled_);
}

RegExpObject* RegExpObject::fromAtom(Atom atom)
{
    if (atomKind(atom) != kObjectTag || atomIsNull(atom))
        return nullptr;
    VMObject* object = static_cast<VMObject*>(atomPointer(atom));
    Traits* regExpTraits = object->core()->types->builtin(kBuiltinRegExp);
    for (Traits* t = object->traits(); t && regExpTraits; t = t->base()) {
        if (t == regExpTraits)
            return static_cast<RegExpObject*>(object);
    }
    return nullptr;
}

void RegExpObject::compile(String* pattern, String* flags)
{
    VMCore* vm = core();
    bool hit = false;
    VMCore::RegExpCacheEntry* entry = vm->lookupRegExp(pattern, flags, hit);
    // The entry holds the compiled pattern weakly: it may have been freed by its count
    // since, without a sweep clearing the cache.
    auto* weak = hit ? static_cast<gc::GCWeakRef*>(entry->compiled) : nullptr;
    if (PcreRegex* cached = weak ? static_cast<PcreRegex*>(weak->target()) : nullptr) {
        options_ = cached->options;
        global_ = cached->global;
        namedGroups_ = cached->namedGroups;
        gc::GC::writeBarrierRC(collector(), this, &compiled_, cached);
        return;
    }

    const int32_t length = pattern ? pattern->length() : 0;
    int32_t slashes = 0;
    int32_t flagsStart = -1;
    for (int32_t i = 0; i < length; ++i) {
        uint32_t c = pattern->charAt(i);
        if (c == 0)
            break;
        if (c == '(' && i + 3 < length && pattern->charAt(i + 1) == '?' && pattern->charAt(i + 2) == 'P' &&
            pattern->charAt(i + 3) == '<')
            namedGroups_ = true;
    }
    if (!flags) {
        for (int32_t i = 0; i < length && flagsStart < 0; ++i) {
            if (pattern->charAt(i) == '/' && (i == 0 || pattern->charAt(i - 1) != '\\') && ++slashes == 2)
                flagsStart = i + 1;
        }
    }
    auto applyFlag = [this](uint32_t c) {
        switch (c) {
        case 'g':
            global_ = true;
            break;
        case 'i':
            options_ |= PcreRegex::kCaseless;
            break;
        case 'm':
            options_ |= PcreRegex::kMultiline;
            break;
        case 's':
            options_ |= PcreRegex::kDotAll;
            break;
        case 'x':
            options_ |= PcreRegex::kExtended;
            break;
        default:
            break;
        }
    };
    if (flags) {
        for (int32_t i = 0; i < flags->length(); ++i)
            applyFlag(flags->charAt(i));
    } else if (flagsStart >= 0) {
        for (int32_t i = flagsStart; i < length; ++i)
            applyFlag(pattern->charAt(i));
    }

    setNativeStackToplevel(toplevel());
    Utf8Buffer text(pattern);
    PcreRegex* regex = PcreRegex::compile(collector(), text.c_str() ? text.c_str() : "", options_);
    setNativeStackToplevel(nullptr);
    regex->global = global_;
    regex->namedGroups = namedGroups_;
    gc::GC::writeBarrierRC(collector(), this, &compiled_, regex);
    if (entry) {
        regex->keepKey(pattern, flags);
        entry->compiled = collector()->weakRefFor(regex);
    }
}

Atom RegExpObject::call(int32_t argc, Atom* argv)
{
    VMCore* vm = core();
    return exec(argc >= 1 ? vm->atomToString(argv[1]) : vm->emptyString());
}

ArrayObject* RegExpObject::newArray()
{
    return static_cast<ArrayClass*>(toplevel()->getClass(kClassArray))->newArray();
}

Atom RegExpObject::resultArray(RegExpMatcher& matcher, String* subject)
{
    VMCore* vm = core();
    int32_t count = matcher.resultCount();
    ArrayObject* result = static_cast<ArrayClass*>(toplevel()->getClass(kClassArray))->newArray(uint32_t(count));
    result->setAtomProperty(vm->constant(CoreString::Index)->toAtom(),
                            vm->intToAtom(matcher.charIndexOf(matcher.matchStart())));
    result->setAtomProperty(vm->constant(CoreString::Input)->toAtom(), subject->toAtom());
    result->setLength(uint32_t(count));
    for (int32_t j = 0; j < count; ++j)
        result->setUintProperty(uint32_t(j), matcher.captureAtom(j));
    if (namedGroups_) {
        int32_t names = compiled_->namedGroupCount();
        for (int32_t k = 0; k < names; ++k) {
            const char* name = nullptr;
            int32_t group = compiled_->namedGroup(k, name);
            if (group > PcreRegex::kMaxNamedGroup)
                return kNullObjectAtom;
            String* value = matcher.capture(group);
            String* key = vm->internStringUTF8(reinterpret_cast<const uint8_t*>(name), int32_t(strlen(name)));
            result->setAtomProperty(key->toAtom(), (value ? value : vm->emptyString())->toAtom());
        }
    }
    return result->toAtom();
}

Atom RegExpObject::execWithLastIndex(String* subject)
{
    RegExpMatcher matcher(core(), compiled_, subject, toplevel());
    int32_t start = global_ ? matcher.byteOffsetOf(lastIndex_) : 0;
    Atom result = kNullObjectAtom;
    if (matcher.matchAt(start))
        result = resultArray(matcher, subject);
    if (global_)
        lastIndex_ = result != kNullObjectAtom ? matcher.charIndexOf(matcher.matchEnd()) : 0;
    return result;
}

Atom RegExpObject::exec(String* subject)
{
    return execWithLastIndex(subject ? subject : core()->constant(CoreString::Null));
}

Atom RegExpObject::match(String* subject)
{
    if (!global_)
        return execWithLastIndex(subject);
    ArrayObject* result = newArray();
    ArraySink sink(result);
    RegExpMatcher matcher(core(), compiled_, subject, toplevel());
    matcher.matchAll(lastIndex_, sink);
    return result->toAtom();
}

String* RegExpObject::replace(String* subject, String* replacement)
{
    RegExpMatcher matcher(core(), compiled_, subject, toplevel());
    return matcher.replace(replacement, global_);
}

String* RegExpObject::replaceWithFunction(String* subject, Atom function)
{
    VMCore* vm = core();
    if (atomKind(function) != kObjectTag || atomIsNull(function))
        vm->throwTypeError(kNotAFunction, vm->newStringLatin1("value"));
    FunctionReplacer replacer(vm, static_cast<VMObject*>(atomPointer(function)));
    RegExpMatcher matcher(vm, compiled_, subject, toplevel());
    return matcher.replace(replacer, global_);
}

int32_t RegExpObject::search(String* subject)
{
    RegExpMatcher matcher(core(), compiled_, subject, toplevel());
    return matcher.search();
}

Atom RegExpObject::split(String* subject, uint32_t limit)
{
    ArrayObject* result = newArray();
    ArraySink sink(result);
    RegExpMatcher matcher(core(), compiled_, subject, toplevel());
    matcher.split(limit, source_ == nullptr || source_->isEmpty(), sink);
    return result->toAtom();
}

} // namespace vm
