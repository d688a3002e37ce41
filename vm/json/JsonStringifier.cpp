#include "vm/core/AtomObject.h"
#include "vm/json/JsonStringifier.h"

#include "vm/abc/AtomHashtable.h"
#include "vm/abc/Multiname.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/NumberFormatter.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/TypeDescriber.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vm {

namespace {

constexpr int32_t kCyclicStructure = 1129;

// The type description of sealed members: traits, variables, accessors and their metadata, without
// the members of Object.
constexpr int32_t kDescribeFlags = TypeDescriber::kHideObjectMembers | TypeDescriber::kIncludeTraits |
                                   TypeDescriber::kIncludeMetadata | TypeDescriber::kIncludeAccessors |
                                   TypeDescriber::kIncludeVariables | TypeDescriber::kIncludeBases;
static_assert(kDescribeFlags == 0x55A, "the flags of the sealed-member description");

bool isFound(intptr_t binding)
{
    return TraitsBindings::kindOf(binding) != TraitsBindings::kNone;
}

} // namespace

JsonStringifier::JsonStringifier(Toplevel* toplevel, Namespace* qs3, ArrayObject* propertyList, VMObject* replacer,
                                 String* gap)
    : toplevel_(toplevel), core_(toplevel->core()), qs3_(qs3), propertyList_(propertyList), replacer_(replacer),
      toJsonName_(core_->internConstantString("toJSON"))
{
    CoreTypes* types = core_->types;
    functionTraits_ = types->builtin(kBuiltinFunction);
    arrayTraits_ = types->builtin(kBuiltinArray);
    vectorTraits_[0] = types->builtin(kBuiltinVectorObject);
    vectorTraits_[1] = types->builtin(kBuiltinVectorInt);
    vectorTraits_[2] = types->builtin(kBuiltinVectorUint);
    vectorTraits_[3] = types->builtin(kBuiltinVectorDouble);
    if (gap && !gap->isEmpty()) {
        Utf8Buffer bytes(gap);
        gap_.assign(bytes.c_str(), size_t(bytes.length()));
    }
}

String* JsonStringifier::stringify(Atom value)
{
    // One protected region around the whole call: whatever unwinds through it, a property read
    // included, leaves no output behind.
    Result result;
    {
        TryFrame frame(core_);
        frame.catchAction = TryFrame::kCatchHere;
        try {
            result = writeRoot(value);
            frame.leave();
        } catch (const ScriptUnwind&) {
            frame.beginCatch();
            saved_ = core_->currentException;
            result = kException;
        }
    }
    switch (result) {
    case kWritten:
        return output_.takeString(core_);
    case kSkipped:
        output_.release();
        return nullptr;
    case kCycle:
        output_.release();
        toplevel_->throwTypeError(kCyclicStructure);
    case kException:
        break;
    }
    output_.release();
    core_->throwException(saved_);
}

JsonStringifier::Result JsonStringifier::writeRoot(Atom value)
{
    VMObject* holder = toplevel_->objectClass()->newInstance();
    holder->setAtomProperty(core_->emptyString()->toAtom(), value);
    return writeValue(value, core_->emptyString()->toAtom(), holder->toAtom(), kNoPrefix, false);
}

JsonStringifier::Result JsonStringifier::checkStack()
{
    if (uintptr_t(__builtin_frame_address(0)) >= core_->checkedStackLimit)
        return kWritten;
    TryFrame frame(core_);
    frame.catchAction = TryFrame::kCatchHere;
    try {
        core_->handleStackCheckFailure(toplevel_);
        frame.leave();
        return kWritten;
    } catch (const ScriptUnwind&) {
        frame.beginCatch();
        saved_ = core_->currentException;
    }
    return kException;
}

JsonStringifier::Result JsonStringifier::callSaving(Atom function, int32_t argc, Atom* argv, Atom& result)
{
    TryFrame frame(core_);
    frame.catchAction = TryFrame::kCatchHere;
    try {
        result = toplevel_->callValue(function, argc, argv);
        frame.leave();
        return kWritten;
    } catch (const ScriptUnwind&) {
        frame.beginCatch();
        saved_ = core_->currentException;
        return kException;
    }
}

Atom JsonStringifier::findToJson(Atom value)
{
    Traits* traits = toplevel_->traitsOfAtom(value);
    auto cached = toJsonBindings_.find(traits);
    if (cached == toJsonBindings_.end()) {
        ToJsonBindings bindings {};
        Multiname name;
        if (qs3_ && traits) {
            name.name = toJsonName_;
            name.ns = qs3_;
            name.flags = Multiname::kQualified;
            bindings.qs3 = toplevel_->lookupBinding(traits, &name);
        }
        toplevel_->publicName(toJsonName_, name);
        bindings.publicName = traits ? toplevel_->lookupBinding(traits, &name) : 0;
        cached = toJsonBindings_.emplace(traits, bindings).first;
    }
    ToJsonBindings bindings = cached->second;
    Multiname name;
    Atom found = kUndefinedAtom;
    if (isFound(bindings.qs3)) {
        name.name = toJsonName_;
        name.ns = qs3_;
        name.flags = Multiname::kQualified;
        found = toplevel_->getProperty(value, &name, toplevel_->vtableOfAtom(value));
    } else if (isFound(bindings.publicName)) {
        toplevel_->publicName(toJsonName_, name);
        found = toplevel_->getProperty(value, &name, toplevel_->vtableOfAtom(value));
    } else {
        // Dynamic properties and the prototype chain, without the reference error of sealed objects.
        VMObject* object = objectOrNull(value);
        VMObject* start = object ? (object->isDynamic() ? object : object->delegate()) : toplevel_->prototypeOfAtom(value);
        for (VMObject* o = start; o; o = o->delegate()) {
            if (o->lookupDynamicValue(toJsonName_->toAtom(), found))
                break;
        }
    }
    VMObject* function = objectOrNull(found);
    return function && isSubtype(function, functionTraits_) ? found : kUndefinedAtom;
}

bool JsonStringifier::isSubtype(VMObject* object, Traits* type) const
{
    Traits* traits = object->traits();
    return traits && type && traits->isSubtypeOf(type);
}

Atom JsonStringifier::keyString(Atom key)
{
    if (atomIsInteger(key))
        return core_->uintToString(uint32_t(atomIntegerValue(key)))->toAtom();
    return key;
}

JsonStringifier::Result JsonStringifier::writeValue(Atom value, Atom key, Atom holder, Prefix prefix, bool member)
{
    if (Result stack = checkStack(); stack != kWritten)
        return stack;
    if (!atomIsNullOrUndefined(value)) {
        Atom toJson = findToJson(value);
        if (toJson != kUndefinedAtom) {
            Atom argv[2] = {value, keyString(key)};
            if (callSaving(toJson, 1, argv, value) != kWritten)
                return kException;
        }
    }
    if (replacer_) {
        Atom argv[3] = {holder, keyString(key), value};
        if (callSaving(replacer_->toAtom(), 2, argv, value) != kWritten)
            return kException;
    }
    switch (atomKind(value)) {
    case kUndefinedTag:
    case kNamespaceTag:
        return kSkipped;
    case kBooleanTag:
        writePrefix(prefix);
        if (member)
            writeKey(key);
        writeLiteral(value == kTrueAtom ? "true" : "false");
        return kWritten;
    case kIntegerTag:
    case kDoubleTag:
        writePrefix(prefix);
        if (member)
            writeKey(key);
        writeNumber(value);
        return kWritten;
    case kStringTag:
        writePrefix(prefix);
        if (member)
            writeKey(key);
        if (atomIsNull(value))
            writeLiteral("null");
        else
            writeQuoted(static_cast<String*>(atomPointer(value)));
        return kWritten;
    default:
        break;
    }
    VMObject* object = objectOrNull(value);
    if (!object) {
        writePrefix(prefix);
        if (member)
            writeKey(key);
        writeLiteral("null");
        return kWritten;
    }
    if (isSubtype(object, functionTraits_))
        return kSkipped;
    writePrefix(prefix);
    if (member)
        writeKey(key);
    if (isSubtype(object, arrayTraits_))
        return writeArray(object, static_cast<ArrayObject*>(object)->getLength());
    for (Traits* vector : vectorTraits_) {
        if (isSubtype(object, vector))
            return writeArray(object, object->getLengthProperty());
    }
    return writeObject(object);
}

void JsonStringifier::writePrefix(Prefix prefix)
{
    if (prefix == kNoPrefix)
        return;
    if (gap_.empty()) {
        if (prefix == kNextMember)
            output_.append(',');
        return;
    }
    if (prefix == kNextMember)
        output_.append(',');
    output_.append('\n');
    output_.append(indent_.data(), indent_.size());
}

void JsonStringifier::writeKey(Atom key)
{
    writeQuoted(static_cast<String*>(atomPointer(keyString(key))));
    output_.append(':');
    if (!gap_.empty())
        output_.append(' ');
}

void JsonStringifier::writeLiteral(const char* text)
{
    output_.append(text, std::char_traits<char>::length(text));
}

void JsonStringifier::writeNumber(Atom value)
{
    char text[kFormatDoubleBufferSize];
    if (atomIsInteger(value)) {
        auto end = std::to_chars(text, text + sizeof(text), atomIntegerValue(value)).ptr;
        output_.append(text, size_t(end - text));
        return;
    }
    double number = core_->atomToNumber(value);
    if (!std::isfinite(number)) {
        writeLiteral("null");
        return;
    }
    int length = formatDouble(text, DoubleFormat::ToString, 15, number, false);
    output_.append(text, size_t(length));
}

void JsonStringifier::writeQuoted(String* text)
{
    static const char kHex[] = "0123456789abcdef";
    output_.append('"');
    int32_t length = text->length();
    auto escape = [this](uint32_t c) {
        char buffer[6] = {'\\', 0, 0, 0, 0, 0};
        switch (c) {
        case '\b':
            buffer[1] = 'b';
            break;
        case '\t':
            buffer[1] = 't';
            break;
        case '\n':
            buffer[1] = 'n';
            break;
        case '\f':
            buffer[1] = 'f';
            break;
        case '\r':
            buffer[1] = 'r';
            break;
        case '"':
        case '\\':
            buffer[1] = char(c);
            break;
        default:
            buffer[1] = 'u';
            buffer[2] = '0';
            buffer[3] = '0';
            buffer[4] = kHex[c >> 4];
            buffer[5] = kHex[c & 15];
            output_.append(buffer, 6);
            return;
        }
        output_.append(buffer, 2);
    };
    auto needsEscape = [](uint32_t c) { return c < 0x20 || c == '"' || c == '\\'; };
    if (text->is8Bit()) {
        const uint8_t* chars = text->chars8();
        int32_t run = 0;
        for (int32_t i = 0; i < length; ++i) {
            uint32_t c = chars[i];
            if (c < 0x80 && !needsEscape(c))
                continue;
            output_.append(chars + run, size_t(i - run));
            run = i + 1;
            if (c < 0x80) {
                escape(c);
            } else {
                output_.append(char(0xC0 | (c >> 6)));
                output_.append(char(0x80 | (c & 0x3F)));
            }
        }
        output_.append(chars + run, size_t(length - run));
        output_.append('"');
        return;
    }
    // Unpaired surrogates become U+FFFD, as in every UTF-8 form of a String.
    const char16_t* units = text->chars16();
    for (int32_t i = 0; i < length; ++i) {
        uint32_t c = units[i];
        if (c < 0x80) {
            if (needsEscape(c))
                escape(c);
            else
                output_.append(char(c));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(units[i + 1]) - 0xDC00);
                ++i;
            } else {
                c = 0xFFFD;
            }
        }
        char bytes[4];
        size_t count;
        if (c < 0x800) {
            bytes[0] = char(0xC0 | (c >> 6));
            bytes[1] = char(0x80 | (c & 0x3F));
            count = 2;
        } else if (c < 0x10000) {
            bytes[0] = char(0xE0 | (c >> 12));
            bytes[1] = char(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = char(0x80 | (c & 0x3F));
            count = 3;
        } else {
            bytes[0] = char(0xF0 | (c >> 18));
            bytes[1] = char(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = char(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = char(0x80 | (c & 0x3F));
            count = 4;
        }
        output_.append(bytes, count);
    }
    output_.append('"');
}

bool JsonStringifier::enterContainer(VMObject* container)
{
    size_t scanned = std::min(inProgress_.size(), kScannedDepth);
    if (std::find(inProgress_.begin(), inProgress_.begin() + ptrdiff_t(scanned), container) !=
        inProgress_.begin() + ptrdiff_t(scanned))
        return false;
    if (inProgress_.size() >= kScannedDepth && !deepInProgress_.insert(container).second)
        return false;
    inProgress_.push_back(container);
    return true;
}

void JsonStringifier::leaveContainer()
{
    if (inProgress_.size() > kScannedDepth)
        deepInProgress_.erase(inProgress_.back());
    inProgress_.pop_back();
}

JsonStringifier::Result JsonStringifier::writeArray(VMObject* array, uint32_t length)
{
    if (!enterContainer(array))
        return kCycle;
    output_.append('[');
    size_t outerIndent = indent_.size();
    indent_ += gap_;
    for (uint32_t i = 0; i < length; ++i) {
        Prefix prefix = i == 0 ? kFirstMember : kNextMember;
        Result result = writeValue(array->getUintProperty(i), integerAtom(i), array->toAtom(), prefix, false);
        if (result >= kCycle)
            return result;
        if (result == kSkipped) {
            writePrefix(prefix);
            writeLiteral("null");
        }
    }
    indent_.resize(outerIndent);
    if (length > 0 && !gap_.empty()) {
        output_.append('\n');
        output_.append(indent_.data(), indent_.size());
    }
    output_.append(']');
    leaveContainer();
    return kWritten;
}

JsonStringifier::Result JsonStringifier::writeMember(VMObject* object, Atom key, Atom value, bool& any)
{
    Result result = writeValue(value, key, object->toAtom(), any ? kNextMember : kFirstMember, true);
    if (result == kWritten)
        any = true;
    return result;
}

JsonStringifier::Result JsonStringifier::writeDeclaredMembers(VMObject* object, bool& any)
{
    Traits* traits = object->traits();
    if (!traits || traits == toplevel_->objectClass()->instanceTraits())
        return kWritten;
    TypeDescriber describer(toplevel_);
    VMObject* description = objectOrNull(describer.describeType(object->toAtom(), kDescribeFlags));
    if (!description)
        return kWritten;
    auto field = [this](VMObject* record, const char* name) {
        return record->getAtomProperty(core_->internConstantString(name)->toAtom());
    };
    VMObject* traitsRecord = objectOrNull(field(description, "traits"));
    if (!traitsRecord)
        return kWritten;
    for (const char* listName : {"variables", "accessors"}) {
        VMObject* list = objectOrNull(field(traitsRecord, listName));
        if (!list)
            continue;
        uint32_t count = list->getLengthProperty();
        for (uint32_t i = 0; i < count; ++i) {
            VMObject* entry = objectOrNull(list->getUintProperty(i));
            if (!entry)
                continue;
            Atom access = field(entry, "access");
            if (atomKind(access) != kStringTag || atomIsNull(access) ||
                static_cast<String*>(atomPointer(access))->charAt(0) != 'r')
                continue;
            bool transient = false;
            if (VMObject* metadata = objectOrNull(field(entry, "metadata"))) {
                uint32_t items = metadata->getLengthProperty();
                for (uint32_t m = 0; m < items && !transient; ++m) {
                    VMObject* item = objectOrNull(metadata->getUintProperty(m));
                    Atom itemName = item ? field(item, "name") : kUndefinedAtom;
                    transient = atomKind(itemName) == kStringTag && !atomIsNull(itemName) &&
                                static_cast<String*>(atomPointer(itemName))->equalsLatin1("Transient");
                }
            }
            if (transient)
                continue;
            Atom name = field(entry, "name");
            if (atomKind(name) != kStringTag || atomIsNull(name))
                continue;
            auto* text = static_cast<String*>(atomPointer(name));
            Result result = writeMember(object, name, toplevel_->getPublicProperty(object->toAtom(), text), any);
            if (result >= kCycle)
                return result;
        }
    }
    return kWritten;
}

JsonStringifier::Result JsonStringifier::writeObject(VMObject* object)
{
    if (!enterContainer(object))
        return kCycle;
    output_.append('{');
    indent_ += gap_;
    bool any = false;
    if (propertyList_) {
        uint32_t count = propertyList_->getLength();
        for (uint32_t i = 0; i < count; ++i) {
            Atom name = propertyList_->getUintProperty(i);
            Atom value;
            Atom key = name;
            if (atomKind(name) == kStringTag && !atomIsNull(name)) {
                value = toplevel_->getPublicProperty(object->toAtom(), static_cast<String*>(atomPointer(name)));
            } else if (atomIsInteger(name) && atomIntegerValue(name) >= 0 && atomIntegerValue(name) <= 0xFFFFFFFF) {
                value = object->getUintProperty(uint32_t(atomIntegerValue(name)));
            } else {
                continue;
            }
            Result result = writeMember(object, key, value, any);
            if (result >= kCycle)
                return result;
        }
    } else {
        if (Result result = writeDeclaredMembers(object, any); result >= kCycle)
            return result;
        // A plain object's entries are read where they lie, without a lookup per member; an empty
        // one is not given a table by being read.
        AtomHashtable* table = nullptr;
        if (object->traits() == toplevel_->objectClass()->instanceTraits()) {
            table = object->tableIfAny();
            if (!table || table->capacity() == 0)
                return closeObject(any);
        }
        auto next = [object, table](int32_t index) {
            return table ? table->nextIndex(index) : object->nextNameIndex(index);
        };
        for (int32_t index = next(0); index > 0; index = next(index)) {
            Atom name;
            Atom value = kUndefinedAtom;
            bool enumerable = true;
            if (!table)
                name = object->nextName(index);
            else if (!table->entryAt(index, name, value, enumerable) || name == kUndefinedAtom)
                continue;
            if (atomKind(name) == kStringTag && !atomIsNull(name)) {
                if (!(table ? enumerable : object->getAtomPropertyIsEnumerable(name)))
                    continue;
                if (!table)
                    value = object->getAtomProperty(name);
            } else if (atomIsInteger(name) && atomIntegerValue(name) >= 0 && atomIntegerValue(name) <= 0xFFFFFFFF) {
                value = object->getUintProperty(uint32_t(atomIntegerValue(name)));
            } else {
                continue;
            }
            Result result = writeMember(object, name, value, any);
            if (result >= kCycle)
                return result;
        }
    }
    return closeObject(any);
}

JsonStringifier::Result JsonStringifier::closeObject(bool any)
{
    indent_.resize(indent_.size() - gap_.size());
    if (any && !gap_.empty()) {
        output_.append('\n');
        output_.append(indent_.data(), indent_.size());
    }
    output_.append('}');
    leaveContainer();
    return kWritten;
}

} // namespace vm
