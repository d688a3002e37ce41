#include "vm/core/AtomObject.h"
#include "vm/json/JsonStringifier.h"
#include "vm/json/JsonText.h"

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
#include "vm/types/VTable.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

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

// A byte that a quoted string does not copy as it stands: a control character, the double quote,
// the backslash, and (in 8-bit text, Latin-1) a byte of 0x80 or more, which takes two UTF-8 bytes.
constexpr auto kSpecialBytes = [] {
    std::array<bool, 256> special {};
    for (int c = 0; c < 256; ++c)
        special[size_t(c)] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
    return special;
}();

bool isSpecialByte(uint8_t c)
{
    return kSpecialBytes[c];
}

// The special bytes of a word of 8-bit text, flagged as jsonStringStopBytes flags them.
uint64_t specialBytes(uint64_t word)
{
    return jsonStringStopBytes(word) | (word & 0x8080808080808080ull);
}

// The letter after the backslash of each byte below 0x80 that is escaped, 'u' where the escape is
// its code in hexadecimal.
constexpr auto kEscapeLetters = [] {
    std::array<char, 128> letters {};
    for (int c = 0; c < 0x20; ++c)
        letters[size_t(c)] = 'u';
    letters['\b'] = 'b';
    letters['\t'] = 't';
    letters['\n'] = 'n';
    letters['\f'] = 'f';
    letters['\r'] = 'r';
    letters['"'] = '"';
    letters['\\'] = '\\';
    return letters;
}();

// A control character, the double quote or the backslash as its JSON escape.
uint8_t* writeEscape(uint8_t* to, uint8_t c)
{
    static const char kHex[] = "0123456789abcdef";
    char letter = kEscapeLetters[c];
    to[0] = '\\';
    to[1] = uint8_t(letter);
    if (letter != 'u')
        return to + 2;
    to[2] = '0';
    to[3] = '0';
    to[4] = uint8_t(kHex[c >> 4]);
    to[5] = uint8_t(kHex[c & 15]);
    return to + 6;
}

uint8_t* writeSpecialByte(uint8_t* to, uint8_t c, bool& nonAscii)
{
    if (c < 0x80)
        return writeEscape(to, c);
    nonAscii = true;
    to[0] = uint8_t(0xC0 | (c >> 6));
    to[1] = uint8_t(0x80 | (c & 0x3F));
    return to + 2;
}

// Up to eight bytes of text as one word, first byte lowest, read without passing either end: two
// loads that overlap where the length is not a power of two.
uint64_t loadShort(const uint8_t* from, int32_t length)
{
    if (length >= 4) {
        uint32_t low;
        uint32_t high;
        std::memcpy(&low, from, 4);
        std::memcpy(&high, from + length - 4, 4);
        return low | uint64_t(high) << (8 * (length - 4));
    }
    if (length >= 2) {
        uint16_t low;
        uint16_t high;
        std::memcpy(&low, from, 2);
        std::memcpy(&high, from + length - 2, 2);
        return low | uint64_t(high) << (8 * (length - 2));
    }
    return length ? *from : 0;
}

// The quoted form of 8-bit text without its quotes, at most six bytes for each byte of it; the two
// bytes after those may be overwritten. Eight bytes at a time are copied whole and then tested:
// while any byte remains, the worst case of what is left and those two leave room for them.
uint8_t* quoteLatin1(uint8_t* to, const uint8_t* from, const uint8_t* end, bool& nonAscii)
{
    while (end - from >= 8) {
        uint64_t word;
        std::memcpy(&word, from, 8);
        std::memcpy(to, &word, 8);
        uint64_t flags = specialBytes(word);
        if (!flags) {
            from += 8;
            to += 8;
            continue;
        }
        int plain = __builtin_ctzll(flags) >> 3;
        from += plain;
        to = writeSpecialByte(to + plain, *from++, nonAscii);
    }
    // The last few bytes in one word: most short texts need no escape at all.
    int32_t remaining = int32_t(end - from);
    if (remaining == 0)
        return to;
    uint64_t word = loadShort(from, remaining);
    std::memcpy(to, &word, 8);
    uint64_t flags = specialBytes(word) & (~uint64_t(0) >> (64 - 8 * remaining));
    if (!flags)
        return to + remaining;
    int plain = __builtin_ctzll(flags) >> 3;
    from += plain;
    to += plain;
    while (from != end) {
        uint8_t c = *from++;
        if (isSpecialByte(c))
            to = writeSpecialByte(to, c, nonAscii);
        else
            *to++ = c;
    }
    return to;
}

// Most values of a document are plain objects and Arrays: their type is read without a call.
Traits* traitsOf(VMObject* object)
{
    VTable* vtable = object->vtable();
    return vtable ? vtable->traits() : nullptr;
}

} // namespace

JsonStringifier::JsonStringifier(Toplevel* toplevel, Namespace* qs3, ArrayObject* propertyList, VMObject* replacer,
                                 String* gap)
    : toplevel_(toplevel), core_(toplevel->core()), qs3_(qs3), propertyList_(propertyList), replacer_(replacer),
      toJsonName_(core_->internConstantString("toJSON"))
{
    CoreTypes* types = core_->types;
    functionTraits_ = types->builtin(kBuiltinFunction);
    plainObjectTraits_ = toplevel->objectClass()->instanceTraits();
    arrayTraits_ = types->builtin(kBuiltinArray);
    vectorTraits_[0] = types->builtin(kBuiltinVectorObject);
    vectorTraits_[1] = types->builtin(kBuiltinVectorInt);
    vectorTraits_[2] = types->builtin(kBuiltinVectorUint);
    vectorTraits_[3] = types->builtin(kBuiltinVectorDouble);
    if (gap && !gap->isEmpty()) {
        Utf8Buffer bytes(gap);
        gap_.assign(bytes.c_str(), size_t(bytes.length()));
        // The indentation is then appended as it stands, like ASCII text.
        if (std::any_of(gap_.begin(), gap_.end(), [](char c) { return uint8_t(c) >= 0x80; }))
            output_.markNonAscii();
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
    // The holder keeps its one member in its own allocation: an object's destructor releases only
    // such a table, so the value's count drops when a reap frees the holder instead of waiting for
    // the collector to finalize a table storage of its own.
    ClassClosure* objectClass = toplevel_->objectClass();
    const Atom member[2] = {core_->emptyString()->toAtom(), value};
    VMObject* holder = VMObject::createWithProperties(objectClass->instanceVTable(), objectClass->prototype(), member, 1);
    return writeValue(value, member[0], holder->toAtom(), kNoPrefix, false);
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
    scriptMayRun();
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

JsonStringifier::ToJsonEntry& JsonStringifier::toJsonEntry(Traits* traits)
{
    for (int i = 0; i < toJsonEntries_; ++i) {
        if (toJsonCache_[i].traits == traits)
            return toJsonCache_[i];
    }
    int slot = toJsonEntries_;
    if (slot < kToJsonEntries) {
        ++toJsonEntries_;
    } else {
        slot = toJsonReplaced_;
        toJsonReplaced_ = (toJsonReplaced_ + 1) % kToJsonEntries;
    }
    ToJsonEntry& entry = toJsonCache_[slot];
    entry = ToJsonEntry {traits, 0, 0, nullptr};
    Multiname name;
    if (qs3_ && traits) {
        name.name = toJsonName_;
        name.ns = qs3_;
        name.flags = Multiname::kQualified;
        entry.qs3 = toplevel_->lookupBinding(traits, &name);
    }
    toplevel_->publicName(toJsonName_, name);
    entry.publicName = traits ? toplevel_->lookupBinding(traits, &name) : 0;
    return entry;
}

// A declared toJSON may be a getter.
Atom JsonStringifier::declaredToJson(Atom value, const ToJsonEntry& entry)
{
    Multiname name;
    if (isFound(entry.qs3)) {
        name.name = toJsonName_;
        name.ns = qs3_;
        name.flags = Multiname::kQualified;
    } else {
        toplevel_->publicName(toJsonName_, name);
    }
    scriptMayRun();
    return toplevel_->getProperty(value, &name, toplevel_->vtableOfAtom(value));
}

bool JsonStringifier::isFunction(Atom value) const
{
    VMObject* function = objectOrNull(value);
    return function && isSubtype(function, functionTraits_);
}

// Most values of a document are primitives, plain objects and Arrays whose kinds and chains are
// known to hold no toJSON: only an object's own table may still have one.
inline Atom JsonStringifier::findToJson(Atom value)
{
    VMObject* object = objectOrNull(value);
    if (!object) {
        if ((primitivesWithoutToJson_ >> atomKind(value)) & 1)
            return kUndefinedAtom;
        return findToJsonSlowly(value, nullptr, toplevel_->traitsOfAtom(value));
    }
    Traits* traits = traitsOf(object);
    VMObject* known = traits == plainObjectTraits_ ? plainChainWithoutToJson_
                      : traits == arrayTraits_     ? arrayChainWithoutToJson_
                                                   : nullptr;
    if (!known || object->delegate() != known)
        return findToJsonSlowly(value, object, traits);
    return ownToJson(object);
}

inline Atom JsonStringifier::ownToJson(VMObject* object)
{
    AtomHashtable* table = object->tableIfAny();
    if (!table || table->count() == 0)
        return kUndefinedAtom;
    Atom key = toJsonName_->toAtom();
    Atom found;
    int32_t position = table->positionOfKey(key);
    if (position < 0 || !table->valueAtPosition(position, key, found))
        return kUndefinedAtom;
    return isFunction(found) ? found : kUndefinedAtom;
}

Atom JsonStringifier::findToJsonSlowly(Atom value, VMObject* object, Traits* traits)
{
    ToJsonEntry& entry = toJsonEntry(traits);
    Atom found = kUndefinedAtom;
    if (isFound(entry.qs3) || isFound(entry.publicName)) {
        found = declaredToJson(value, entry);
        return isFunction(found) ? found : kUndefinedAtom;
    }
    Atom key = toJsonName_->toAtom();
    // toJSON is neither an index nor an Array's length: an Array's own table answers for it, as a
    // plain object's does, both dynamic by their type.
    bool own = object && (entry.traits == arrayTraits_ || entry.traits == plainObjectTraits_
                              ? object->VMObject::lookupDynamicValue(key, found)
                              : object->isDynamic() && object->lookupDynamicValue(key, found));
    if (own)
        return isFunction(found) ? found : kUndefinedAtom;
    // The prototype chain, without the reference error of sealed objects. Its answer holds until
    // script runs, and most values of a document share a few chains.
    VMObject* start = object ? object->delegate() : toplevel_->prototypeOfAtom(value);
    if (!start || start != entry.chainWithoutToJson) {
        for (VMObject* o = start; o; o = o->delegate()) {
            if (o->lookupDynamicValue(key, found))
                break;
        }
        if (isFunction(found))
            return found;
        entry.chainWithoutToJson = start;
    }
    // Kinds that share a type (integers and doubles) learn the answer one by one.
    if (!object)
        primitivesWithoutToJson_ |= 1u << atomKind(value);
    else if (entry.traits == plainObjectTraits_)
        plainChainWithoutToJson_ = start;
    else if (entry.traits == arrayTraits_)
        arrayChainWithoutToJson_ = start;
    return kUndefinedAtom;
}

bool JsonStringifier::isSubtype(VMObject* object, Traits* type) const
{
    Traits* traits = traitsOf(object);
    return traits && type && traits->isSubtypeOf(type);
}

inline Atom JsonStringifier::keyString(Atom key)
{
    if (atomIsInteger(key))
        return core_->uintToString(uint32_t(atomIntegerValue(key)))->toAtom();
    return key;
}

// A document repeats few keys, each mostly one interned String, and often the same interned texts
// as values: their quoted form is made once. The cache names its Strings from the native stack, so
// a cached String stays alive and its address is not reused by another text while the entry holds
// it.
inline void JsonStringifier::writeQuotedCached(String* text)
{
    QuotedText* set = quotedTexts_[(uint32_t(uintptr_t(text) >> 4) * 0x9E3779B1u) >> (32 - kQuotedTextSetBits)];
    for (int way = 0; way < kQuotedTextWays; ++way) {
        if (set[way].text == text) {
            // The whole field in one fixed-size copy where it fits, the length then taken.
            const QuotedText& hit = set[way];
            if (uint8_t* to = output_.room(sizeof hit.quoted)) {
                std::memcpy(to, hit.quoted, sizeof hit.quoted);
                output_.advanceTo(to + hit.length);
            } else {
                output_.appendAscii(hit.quoted, hit.length);
            }
            return;
        }
    }
    writeQuotedAndCache(text, set);
}

void JsonStringifier::writeQuotedAndCache(String* text, QuotedText* set)
{
    int32_t length = text->length();
    if (!text->is8Bit() || length > kLongestCachedText) {
        writeQuotedUncached(text);
        return;
    }
    // The quotes, the worst case of the text and the two bytes quoteLatin1 may write after it.
    uint8_t quoted[6 * kLongestCachedText + 4];
    bool nonAscii = false;
    quoted[0] = '"';
    uint8_t* end = quoteLatin1(quoted + 1, text->chars8(), text->chars8() + length, nonAscii);
    *end++ = '"';
    size_t written = size_t(end - quoted);
    output_.appendAscii(quoted, written);
    if (nonAscii) {
        output_.markNonAscii();
    } else if (written <= sizeof(set[0].quoted)) {
        std::copy_backward(set, set + kQuotedTextWays - 1, set + kQuotedTextWays);
        set[0].text = text;
        set[0].length = uint8_t(written);
        std::memcpy(set[0].quoted, quoted, written);
    }
}

inline void JsonStringifier::writeKey(Atom key)
{
    writeQuotedCached(static_cast<String*>(atomPointer(keyString(key))));
    if (gap_.empty())
        output_.appendAscii(':');
    else
        output_.appendAscii(": ", 2);
}

inline void JsonStringifier::writeQuoted(String* text)
{
    if (text->isInterned())
        writeQuotedCached(text);
    else
        writeQuotedUncached(text);
}

// A Boolean, a number or a String (null included).
inline void JsonStringifier::writePrimitive(Atom value)
{
    switch (atomKind(value)) {
    case kBooleanTag:
        if (value == kTrueAtom)
            writeLiteral("true");
        else
            writeLiteral("false");
        return;
    case kStringTag:
        if (atomIsNull(value))
            writeLiteral("null");
        else
            writeQuoted(static_cast<String*>(atomPointer(value)));
        return;
    default:
        writeNumber(value);
    }
}

// Most members are primitives of kinds known to have no toJSON: with no replacer they are written
// here, without the frame, the stack check and the lookups of writeValue.
inline bool JsonStringifier::writeKnownPrimitive(Atom value, Atom key, Prefix prefix, bool member)
{
    constexpr uint32_t kPrimitiveKinds = 1u << kBooleanTag | 1u << kIntegerTag | 1u << kDoubleTag | 1u << kStringTag;
    if (replacer_ || !((primitivesWithoutToJson_ & kPrimitiveKinds) >> atomKind(value) & 1))
        return false;
    writePrefix(prefix);
    if (member)
        writeKey(key);
    writePrimitive(value);
    return true;
}

// The value's toJSON (when it has one) and then the replacer (when there is one), each given the
// value the one before returned.
JsonStringifier::Result JsonStringifier::callFunctions(Atom toJson, Atom key, Atom holder, Atom& value)
{
    if (toJson != kUndefinedAtom) {
        Atom argv[2] = {value, keyString(key)};
        if (callSaving(toJson, 1, argv, value) != kWritten)
            return kException;
    }
    if (replacer_) {
        Atom argv[3] = {holder, keyString(key), value};
        if (callSaving(replacer_->toAtom(), 2, argv, value) != kWritten)
            return kException;
    }
    return kWritten;
}

JsonStringifier::Result JsonStringifier::writeValue(Atom value, Atom key, Atom holder, Prefix prefix, bool member)
{
    if (Result stack = checkStack(); stack != kWritten)
        return stack;
    Atom toJson = atomIsNullOrUndefined(value) ? kUndefinedAtom : findToJson(value);
    if ((toJson != kUndefinedAtom || replacer_) && callFunctions(toJson, key, holder, value) != kWritten)
        return kException;
    switch (atomKind(value)) {
    case kUndefinedTag:
    case kNamespaceTag:
        return kSkipped;
    case kBooleanTag:
    case kIntegerTag:
    case kDoubleTag:
    case kStringTag:
        writePrefix(prefix);
        if (member)
            writeKey(key);
        writePrimitive(value);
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
    // Plain objects and arrays, most of a document, are known by their own types first.
    Traits* traits = traitsOf(object);
    bool plain = traits == plainObjectTraits_;
    bool array = traits == arrayTraits_;
    if (!plain && !array && isSubtype(object, functionTraits_))
        return kSkipped;
    writePrefix(prefix);
    if (member)
        writeKey(key);
    if (plain)
        return writeObject(object);
    if (array || isSubtype(object, arrayTraits_))
        return writeArray(object, static_cast<ArrayObject*>(object)->getLength());
    for (Traits* vector : vectorTraits_) {
        if (isSubtype(object, vector))
            return writeArray(object, object->getLengthProperty());
    }
    return writeObject(object);
}

void JsonStringifier::writeLineBreak()
{
    output_.appendAscii('\n');
    output_.appendAscii(indent_.data(), indent_.size());
}

// Written straight into the output where the longest text fits, else through a buffer.
void JsonStringifier::writeNumber(Atom value)
{
    if (atomIsInteger(value)) {
        constexpr size_t kLongestInteger = 20;
        char digits[kLongestInteger];
        uint8_t* room = output_.room(kLongestInteger);
        char* text = room ? reinterpret_cast<char*>(room) : digits;
        char* end = std::to_chars(text, text + kLongestInteger, atomIntegerValue(value)).ptr;
        if (room)
            output_.advanceTo(reinterpret_cast<uint8_t*>(end));
        else
            output_.appendAscii(text, size_t(end - text));
        return;
    }
    double number = core_->atomToNumber(value);
    if (!std::isfinite(number)) {
        writeLiteral("null");
        return;
    }
    char buffer[kFormatDoubleBufferSize];
    uint8_t* room = output_.room(kFormatDoubleBufferSize);
    char* text = room ? reinterpret_cast<char*>(room) : buffer;
    char* end = text + formatDouble(text, DoubleFormat::ToString, 15, number, false);
    if (room)
        output_.advanceTo(reinterpret_cast<uint8_t*>(end));
    else
        output_.appendAscii(text, size_t(end - text));
}

void JsonStringifier::writeQuotedUncached(String* text)
{
    int32_t length = text->length();
    if (!text->is8Bit()) {
        writeQuotedWide(text->chars16(), length);
        return;
    }
    const uint8_t* from = text->chars8();
    // Room for the quotes, the worst case of the text and the bytes quoteLatin1 may overwrite
    // after it, and for a whole word of the shortest texts.
    uint8_t* to = output_.room(6 * size_t(length) + 10);
    bool nonAscii = false;
    if (!to) {
        writeQuotedPieces(from, length, nonAscii);
    } else {
        *to = '"';
        // Most texts of a document are short and need no escape: one word, tested and copied.
        if (length <= 8) {
            uint64_t word = loadShort(from, length);
            uint64_t mask = length ? ~uint64_t(0) >> (64 - 8 * length) : 0;
            if (!(specialBytes(word) & mask)) {
                std::memcpy(to + 1, &word, 8);
                to[length + 1] = '"';
                output_.advanceTo(to + length + 2);
                return;
            }
        }
        to = quoteLatin1(to + 1, from, from + length, nonAscii);
        *to++ = '"';
        output_.advanceTo(to);
    }
    if (nonAscii)
        output_.markNonAscii();
}

// Text longer than the room left in the chunk, in pieces whose worst case (every byte a six-byte
// escape, and the two bytes after) is bounded, each written straight into the output where it fits.
void JsonStringifier::writeQuotedPieces(const uint8_t* from, int32_t length, bool& nonAscii)
{
    constexpr size_t kPiece = 256;
    output_.appendAscii('"');
    const uint8_t* end = from + length;
    while (from != end) {
        const uint8_t* pieceEnd = from + std::min(size_t(end - from), kPiece);
        if (uint8_t* to = output_.room(6 * size_t(pieceEnd - from) + 2)) {
            output_.advanceTo(quoteLatin1(to, from, pieceEnd, nonAscii));
        } else {
            uint8_t buffer[6 * kPiece + 2];
            output_.appendAscii(buffer, size_t(quoteLatin1(buffer, from, pieceEnd, nonAscii) - buffer));
        }
        from = pieceEnd;
    }
    output_.appendAscii('"');
}

// Unpaired surrogates become U+FFFD, as in every UTF-8 form of a String.
void JsonStringifier::writeQuotedWide(const char16_t* units, int32_t length)
{
    output_.appendAscii('"');
    for (int32_t i = 0; i < length; ++i) {
        uint32_t c = units[i];
        if (c < 0x80) {
            uint8_t bytes[6];
            uint8_t* to = bytes;
            if (isSpecialByte(uint8_t(c)))
                to = writeEscape(to, uint8_t(c));
            else
                *to++ = uint8_t(c);
            output_.appendAscii(bytes, size_t(to - bytes));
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
        output_.markNonAscii();
        output_.appendAscii(bytes, count);
    }
    output_.appendAscii('"');
}

inline bool JsonStringifier::enterContainer(VMObject* container)
{
    size_t scanned = std::min(depth_, kScannedDepth);
    for (size_t i = 0; i < scanned; ++i) {
        if (scannedInProgress_[i] == container)
            return false;
    }
    if (depth_ < kScannedDepth)
        scannedInProgress_[depth_] = container;
    else if (!deepInProgress_.insert(container).second)
        return false;
    ++depth_;
    return true;
}

inline void JsonStringifier::leaveContainer(VMObject* container)
{
    --depth_;
    if (depth_ >= kScannedDepth)
        deepInProgress_.erase(container);
}

JsonStringifier::Result JsonStringifier::writeArray(VMObject* array, uint32_t length)
{
    if (!enterContainer(array))
        return kCycle;
    output_.appendAscii('[');
    if (!gap_.empty())
        indent_ += gap_;
    // An Array's own elements are read where they lie.
    ArrayObject* exact = traitsOf(array) == arrayTraits_ ? static_cast<ArrayObject*>(array) : nullptr;
    // The objects of a long array are fetched a few elements ahead of their writing.
    constexpr uint32_t kFetchAhead = 4;
    bool dense = exact && exact->isDense();
    uint32_t denseStart = dense ? uint32_t(exact->denseStart()) : 0;
    uint32_t denseEnd = dense ? denseStart + exact->denseCount() : 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (i + kFetchAhead < denseEnd && i + kFetchAhead >= denseStart) {
            Atom ahead = exact->denseAt(i + kFetchAhead - denseStart);
            if (atomHoldsPointer(ahead)) {
                const char* object = static_cast<const char*>(atomPointer(ahead));
                for (uint32_t line = 0; line < 3; ++line)
                    __builtin_prefetch(object + 64 * line);
            }
        }
        Prefix prefix = i == 0 ? kFirstMember : kNextMember;
        Atom element = exact ? exact->getUintElement(i) : array->getUintProperty(i);
        if (writeKnownPrimitive(element, integerAtom(i), prefix, false))
            continue;
        Result result = writeValue(element, integerAtom(i), array->toAtom(), prefix, false);
        if (result >= kCycle)
            return result;
        if (result == kSkipped) {
            writePrefix(prefix);
            writeLiteral("null");
        }
    }
    if (!gap_.empty()) {
        indent_.resize(indent_.size() - gap_.size());
        if (length > 0)
            writeLineBreak();
    }
    output_.appendAscii(']');
    leaveContainer(array);
    return kWritten;
}

JsonStringifier::Result JsonStringifier::writeMember(VMObject* object, Atom key, Atom value, bool& any)
{
    Prefix prefix = any ? kNextMember : kFirstMember;
    if (writeKnownPrimitive(value, key, prefix, true)) {
        any = true;
        return kWritten;
    }
    Result result = writeValue(value, key, object->toAtom(), prefix, true);
    if (result == kWritten)
        any = true;
    return result;
}

JsonStringifier::Result JsonStringifier::writeDeclaredMembers(VMObject* object, bool& any)
{
    Traits* traits = object->traits();
    if (!traits || traits == plainObjectTraits_)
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
            scriptMayRun();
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
    output_.appendAscii('{');
    if (!gap_.empty())
        indent_ += gap_;
    bool any = false;
    Result result = kWritten;
    if (propertyList_) {
        uint32_t count = propertyList_->getLength();
        for (uint32_t i = 0; i < count && result < kCycle; ++i) {
            Atom name = propertyList_->getUintProperty(i);
            Atom value;
            // Reads through getters and proxies.
            scriptMayRun();
            if (atomKind(name) == kStringTag && !atomIsNull(name)) {
                value = toplevel_->getPublicProperty(object->toAtom(), static_cast<String*>(atomPointer(name)));
            } else if (atomIsInteger(name) && atomIntegerValue(name) >= 0 && atomIntegerValue(name) <= 0xFFFFFFFF) {
                value = object->getUintProperty(uint32_t(atomIntegerValue(name)));
            } else {
                continue;
            }
            result = writeMember(object, name, value, any);
        }
    } else if (traitsOf(object) == plainObjectTraits_) {
        result = writePlainMembers(object, any);
    } else {
        result = writeDeclaredMembers(object, any);
        if (result < kCycle)
            result = writeOtherMembers(object, any);
    }
    return result >= kCycle ? result : closeObject(object, any);
}

// A plain object's entries are read where they lie, without a lookup per member; an empty one is
// not given a table by being read. A member's toJSON or the replacer may change the table: the walk
// goes on after the position it reached, as enumeration by index does with its cached position.
inline JsonStringifier::Result JsonStringifier::writePlainMembers(VMObject* object, bool& any)
{
    AtomHashtable* table = object->tableIfAny();
    if (!table || table->capacity() == 0)
        return kWritten;
    table->prefetchValues();
    bool written = false;
    for (uint32_t position = table->nextPosition(AtomHashtable::kEndPosition); position != AtomHashtable::kEndPosition;
         position = table->nextPosition(position)) {
        Atom name;
        Atom value;
        bool enumerable;
        table->entryAtPosition(position, name, value, enumerable);
        if (!isPlainMemberName(name, enumerable))
            continue;
        Prefix prefix = written ? kNextMember : kFirstMember;
        if (writeKnownPrimitive(value, name, prefix, true)) {
            written = true;
            continue;
        }
        Result result = writeValue(value, name, object->toAtom(), prefix, true);
        if (result >= kCycle)
            return result;
        written = written || result == kWritten;
    }
    any = written;
    return kWritten;
}

// Enumerable String names and integer names; deleted entries and other keys are left out.
inline bool JsonStringifier::isPlainMemberName(Atom name, bool enumerable)
{
    if (atomKind(name) == kStringTag && !atomIsNull(name))
        return enumerable;
    return atomIsInteger(name) && atomIntegerValue(name) >= 0 && atomIntegerValue(name) <= 0xFFFFFFFF;
}

// Dynamic properties through the object protocol, which a proxy answers with script.
JsonStringifier::Result JsonStringifier::writeOtherMembers(VMObject* object, bool& any)
{
    for (int32_t index = 0;;) {
        scriptMayRun();
        index = object->nextNameIndex(index);
        if (index <= 0)
            return kWritten;
        Atom name = object->nextName(index);
        Atom value;
        if (atomKind(name) == kStringTag && !atomIsNull(name)) {
            if (!object->getAtomPropertyIsEnumerable(name))
                continue;
            value = object->getAtomProperty(name);
        } else if (atomIsInteger(name) && atomIntegerValue(name) >= 0 && atomIntegerValue(name) <= 0xFFFFFFFF) {
            value = object->getUintProperty(uint32_t(atomIntegerValue(name)));
        } else {
            continue;
        }
        if (Result result = writeMember(object, name, value, any); result >= kCycle)
            return result;
    }
}

inline JsonStringifier::Result JsonStringifier::closeObject(VMObject* object, bool any)
{
    if (!gap_.empty()) {
        indent_.resize(indent_.size() - gap_.size());
        if (any)
            writeLineBreak();
    }
    output_.appendAscii('}');
    leaveContainer(object);
    return kWritten;
}

} // namespace vm
