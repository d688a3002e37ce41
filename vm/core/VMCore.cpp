#include "vm/core/VMCore.h"

#include "vm/abc/BoundedCache.h"
#include "vm/abc/Namespace.h"
#include "vm/core/CodeContext.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/ScriptStackNode.h"
#include "vm/core/String.h"
#include "vm/core/UnicodeUtils.h"
#include "vm/exec/ExecutionManager.h"
#include "vm/objects/NumberFormatter.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/Domain.h"
#include "vm/types/MethodFilter.h"
#include "vm/types/MethodInfo.h"

#include "gc/DiagnosticsHooks.h"
#include "gc/GC.h"
#include "gc/GCEventListener.h"
#include "gc/GCHeap.h"
#include "gc/ManualAllocator.h"

#include <bit>
#include <cstring>

namespace vm {

namespace {
const char* const kConstantTexts[] = {
    "constructor", "undefined", "null", "true", "false", "toString", "toLocaleString", "valueOf", "value",
    "length", "object", "boolean", "void", "number", "string", "xml", "function", "global", "callee", "uri",
    "prefix", "NeedsDxns", "Version", "<anonymous>", "littleEndian", "bigEndian", "parent", "attribute",
    "comment", "processing-instruction", "element", "text", "attributeAdded", "attributeRemoved",
    "attributeChanged", "nodeAdded", "nodeRemoved", "nodeChanged", "namespaceAdded", "namespaceRemoved",
    "namespaceSet", "nameSet", "textSet", "localName", "index", "input", "emptyCtor", "Math", "Number", "*", ":",
    "_", "http://www.w3.org/XML/1998/namespace", "0", "Class$", "Vector.<Number>", "Vector.<int>",
    "Vector.<uint>", "Vector.<*>", "ExecPolicy", "OSR", "none", "new", "canstart", "starting", "running",
    "finishing", "terminated", "failed", "aborted", "exception",
};
static_assert(sizeof kConstantTexts / sizeof kConstantTexts[0] == size_t(CoreString::Count), "one text per constant");

// Character data of the one-character strings 0-127.
const char kAsciiChars[128] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,
    22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,
    44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  65,
    66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,
    88,  89,  90,  91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109,
    110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,
};

String* const kDeleted = reinterpret_cast<String*>(uintptr_t(1));

bool isAsciiText(const uint8_t* bytes, int32_t length)
{
    for (int32_t i = 0; i < length; ++i) {
        if (bytes[i] >= 0x80)
            return false;
    }
    return true;
}

bool isUtf8Continuation(uint8_t b)
{
    return (b & 0xC0) == 0x80;
}

// Array indexes stop one below 2^32 - 1, whose text is still an unsigned integer's.
bool isDecimalTextOf(String* entry, uint32_t value)
{
    if (value == 0xFFFFFFFFu)
        return entry->equalsLatin1("4294967295", 10);
    uint32_t index = 0;
    return entry->getArrayIndex(index) && index == value;
}

} // namespace

struct VMCore::Presweeper : gc::GCEventListener {
    Presweeper(gc::GC* collector, VMCore* core)
        : gc::GCEventListener(collector)
        , core(core)
    {
    }
    void presweep() override { core->presweep(); }
    void postsweep() override { core->postsweep(); }
    VMCore* core;
};

void* VMCore::operator new(size_t size)
{
    return gc::manualAlloc(size);
}

void VMCore::operator delete(void* memory)
{
    gc::manualFree(memory);
}

VMCore* currentCore()
{
    gc::GC* collector = gc::GC::current();
    return collector ? static_cast<VMCore*>(collector->attachedCore()) : nullptr;
}

VMCore::VMCore(gc::GC* collector, int32_t apiSeries)
    : gc::GCRoot(collector)
    , apiSeries(apiSeries)
    , apiSeriesMask(1 << apiSeries)
    , domainEnvs(collector, 1)
    , methodNameWriter(MethodInfo::writeNameOf)
    , gc_(collector)
    , versionedUris_(collector, 2)
    , verboseFilters_(collector)
{
    // The tables exist before anything can collect, since every sweep visits them.
    stringTable_ = static_cast<String**>(
        gc::GCHeap::systemAlloc(sizeof(String*) * size_t(stringTableSize_), gc::GCHeap::kSystemZero));
    namespaceTable_ = static_cast<Namespace**>(
        gc::GCHeap::systemAlloc(sizeof(Namespace*) * size_t(namespaceTableSize_), gc::GCHeap::kSystemZero));
    presweeper_ = new Presweeper(collector, this);
    bindingsCache = BoundedCache::create(collector, 32);
    metadataCache = BoundedCache::create(collector, 1);
    signatureCache = BoundedCache::create(collector, 32);
    collector->setAttachedCore(this);
    coreHandle = static_cast<VMCore**>(collector->alloc(sizeof(VMCore*), gc::GC::kContainsPointers));
    *coreHandle = this;

    for (int32_t i = 0; i < int32_t(CoreString::Count); ++i) {
        if (i == int32_t(CoreString::NeedsDxns))
            nanAtom_ = allocDouble(std::bit_cast<double>(uint64_t(0x7FFFFFFFE0000000ull)));
        if (i == int32_t(CoreString::WorkerNone)) {
            for (int32_t c = 0; c < 128; ++c)
                oneChar_[c] = internString(String::createStatic(collector, &kAsciiChars[c], 1, String::k8, true));
        }
        if (i == int32_t(CoreString::Anonymous)) {
            constants_[i] = String::createStatic(collector, kConstantTexts[i], checkedStrlen(kConstantTexts[i]),
                                                 String::k8, true);
            continue;
        }
        constants_[i] = internConstantString(kConstantTexts[i]);
    }
    constants_[int32_t(CoreString::Osr)]->incrementRef();
    booleanStrings_[0] = constants_[int32_t(CoreString::False)];
    booleanStrings_[1] = constants_[int32_t(CoreString::True)];
    empty_ = internString(String::createStatic(collector, "", 0, String::k8, true));
    empty_->incrementRef();

    publicNamespace_ = internNamespace(newNamespace(empty_, 0, 0));
    for (int32_t i = 0; i < kApiVersionCount; ++i)
        publicNamespaces_[i] = internNamespace(newNamespace(empty_, 0, i));
    versionedUris_.add(empty_);
    types = new CoreTypes(this);
}

VMCore::~VMCore()
{
    if (gc_->attachedCore() == this)
        gc_->setAttachedCore(nullptr);
    delete executionManager;
    executionManager = nullptr;
    delete types;
    types = nullptr;
    while (!verboseFilters_.isEmpty())
        delete verboseFilters_.removeLast();
    gc::GC::freeObject(coreHandle);
    coreHandle = nullptr;
    while (ScriptStackNode* node = scriptStackHead) {
        scriptStackHead = node->next;
        node->core = nullptr;
    }
    freeLivePools();
    for (int32_t i = 0; i < stringTableSize_; ++i) {
        String* string = stringTable_[i];
        if (string > kDeleted)
            string->decrementRef();
    }
    gc::GCHeap::systemFree(stringTable_);
    stringTable_ = nullptr;
    for (int32_t i = 0; i < namespaceTableSize_; ++i) {
        if (namespaceTable_[i])
            namespaceTable_[i]->decrementRef();
    }
    gc::GCHeap::systemFree(namespaceTable_);
    namespaceTable_ = nullptr;
    delete presweeper_;
}

void VMCore::initialize(int32_t embedderWord)
{
    executionManager = createExecutionManager(embedderWord);
    debugger = createDebugger(embedderWord);
    profiler = createProfiler();
    builtinDomain = Domain::create(this, nullptr);
    defaultCompatibility = newCompatibilityFlags(21);
    loadBuiltinBlock();
}

ExecutionManager* VMCore::createExecutionManager(int32_t)
{
    return nullptr;
}

String* VMCore::domainName(Domain* domain)
{
    return domain && domain == builtinDomain ? internConstantString("builtin") : nullptr;
}

CompatibilityFlags* VMCore::newCompatibilityFlags(int32_t version)
{
    return CompatibilityFlags::create(gc_, version);
}

// --- strings ---

String* VMCore::createStringLatin1(const char* text, int32_t length, int32_t width, bool isStatic)
{
    if (length < 0)
        length = text ? checkedStrlen(text) : 0;
    if (width == 1) {
        String* wide = String::createDynamic(gc_, nullptr, length, String::k16, false, 0);
        auto* units = const_cast<char16_t*>(wide->chars16());
        for (int32_t i = 0; i < length; ++i)
            units[i] = uint8_t(text[i]);
        return wide;
    }
    if (length == 0 && empty_)
        return empty_;
    if (length == 1 && uint8_t(text[0]) < 128 && oneChar_[uint8_t(text[0])])
        return oneChar_[uint8_t(text[0])];
    bool ascii = text && isAsciiText(reinterpret_cast<const uint8_t*>(text), length);
    if (isStatic || !text)
        return String::createStatic(gc_, text, length, String::k8, ascii);
    return String::createDynamic(gc_, text, length, String::k8, ascii, 0);
}

String* VMCore::createStringUTF8(const uint8_t* bytes, int32_t length, int32_t width, bool isStatic, bool strict)
{
    if (length < 0)
        length = bytes ? checkedStrlen(reinterpret_cast<const char*>(bytes)) : 0;
    int32_t narrow = 0;
    int32_t wide = 0;
    int32_t pairs = 0;
    bool ascii = true;
    for (int32_t i = 0; i < length;) {
        uint8_t b = bytes[i];
        int32_t remaining = length - i;
        if (b < 0x80) {
            ++narrow;
            ++i;
            continue;
        }
        ascii = false;
        if (b >= 0xC0 && b <= 0xDF && remaining >= 2 && isUtf8Continuation(bytes[i + 1])) {
            uint32_t value = (uint32_t(b & 0x1F) << 6) | (bytes[i + 1] & 0x3F);
            if (value >= 0x80) {
                if (value <= 0xFE)
                    ++narrow;
                else
                    ++wide;
                i += 2;
                continue;
            }
        } else if (b >= 0xE0 && b <= 0xEF && remaining >= 3 && isUtf8Continuation(bytes[i + 1]) &&
                   isUtf8Continuation(bytes[i + 2])) {
            uint32_t value = (uint32_t(b & 0x0F) << 12) | (uint32_t(bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F);
            if (value >= 0x800) {
                ++wide;
                i += 3;
                continue;
            }
        } else if (b >= 0xF0 && (b <= 0xF7 || !strict)) {
            if (remaining < 4) {
                if (strict)
                    return nullptr;
            } else if (isUtf8Continuation(bytes[i + 1]) && isUtf8Continuation(bytes[i + 2]) && isUtf8Continuation(bytes[i + 3])) {
                uint32_t value = (uint32_t(b & 0x07) << 18) | (uint32_t(bytes[i + 1] & 0x3F) << 12) |
                                 (uint32_t(bytes[i + 2] & 0x3F) << 6) | (bytes[i + 3] & 0x3F);
                if (value >= 0x10000 && value <= 0x10FFFF) {
                    ++pairs;
                    i += 4;
                    continue;
                }
            }
        }
        if (strict)
            return nullptr;
        ++narrow;
        ++i;
    }
    bool needs16 = wide > 0 || pairs > 0;
    if (width == 0 && needs16)
        return nullptr;
    if (width == 0 || (width < 0 && !needs16)) {
        if (length == 0 && empty_)
            return empty_;
        if (length == 1 && bytes[0] < 128 && oneChar_[bytes[0]])
            return oneChar_[bytes[0]];
        if (ascii && (isStatic || !bytes))
            return String::createStatic(gc_, bytes, length, String::k8, true);
        String* string = String::createDynamic(gc_, nullptr, narrow, String::k8, ascii, 0);
        auto* out = const_cast<uint8_t*>(string->chars8());
        bool longForms = currentCompatibility()->longUtf8Forms();
        int32_t o = 0;
        for (int32_t i = 0; i < length;) {
            uint8_t b = bytes[i];
            uint32_t codePoint = 0;
            int32_t size = b < 0x80 ? 0 : Utf8DecodeOne(bytes + i, length - i, codePoint, longForms);
            if (size == 2) {
                out[o++] = uint8_t(codePoint);
                i += 2;
            } else {
                out[o++] = b;
                ++i;
            }
        }
        return string;
    }
    int32_t units = narrow + wide + 2 * pairs;
    String* string = String::createDynamic(gc_, nullptr, units, String::k16, false, 0);
    Utf8ToUtf16(bytes, length, const_cast<char16_t*>(string->chars16()), units, false);
    return string;
}

String* VMCore::newStringUTF8(const uint8_t* bytes, int32_t length, bool strict)
{
    return createStringUTF8(bytes, length, -1, false, strict);
}

String* VMCore::newStringFromCString(const char* text)
{
    if (!text)
        return empty_;
    return createStringUTF8(reinterpret_cast<const uint8_t*>(text), -1, -1, false, false);
}

String* VMCore::createStringUTF16(const char16_t* units, int32_t length, int32_t width, bool isStatic, bool strict)
{
    if (!units)
        length = 0;
    else if (length < 0)
        length = wideStrlen(units);
    bool needs16 = width == 1;
    bool ascii = true;
    if (width != 1) {
        for (int32_t i = 0; i < length; ++i) {
            uint32_t u = units[i];
            if (u < 128)
                continue;
            ascii = false;
            if (u <= 255)
                continue;
            needs16 = true;
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                    ++i;
                    continue;
                }
                if (strict)
                    return nullptr;
                ++i;
            }
        }
    }
    if (width == 0 && needs16)
        return nullptr;
    if (!needs16) {
        if (length == 0 && empty_)
            return empty_;
        if (length == 1 && units[0] < 128 && oneChar_[units[0]])
            return oneChar_[units[0]];
        String* string = String::createDynamic(gc_, nullptr, length, String::k8, ascii, 0);
        auto* out = const_cast<uint8_t*>(string->chars8());
        for (int32_t i = 0; i < length; ++i)
            out[i] = uint8_t(units[i]);
        return string;
    }
    if (isStatic || length == 0)
        return String::createStatic(gc_, units, length, String::k16, false);
    return String::createDynamic(gc_, units, length, String::k16, false, 0);
}

String* VMCore::newStringUTF16(const char16_t* units, int32_t length, bool strict)
{
    return createStringUTF16(units, length, -1, false, strict);
}

String* VMCore::newStringUTF16Ordered(bool machineOrder, const char16_t* units, int32_t count, bool strict)
{
    if (!units || count == 0)
        return empty_;
    if (machineOrder)
        return newStringUTF16(units, count, strict);
    gc::GC::ScratchMark mark;
    auto* swapped = static_cast<char16_t*>(gc_->scratchPush(sizeof(char16_t) * size_t(count), mark));
    for (int32_t i = 0; i < count; ++i)
        swapped[i] = char16_t((units[i] >> 8) | (units[i] << 8));
    String* string = newStringUTF16(swapped, count, strict);
    gc_->scratchPopTo(mark);
    return string;
}

String* VMCore::intToString(int32_t value)
{
    return decimalString(value < 0 ? 0 - uint32_t(value) : uint32_t(value), value < 0);
}

String* VMCore::uintToString(uint32_t value)
{
    return decimalString(value, false);
}

// Digits are ASCII, so the text goes straight into a new string; one digit is a cached string.
String* VMCore::decimalString(uint32_t magnitude, bool negative)
{
    if (magnitude < 10 && !negative)
        return newStringLatin1(&"0123456789"[magnitude], 1);
    char text[kIntegerTextBufferSize];
    char* const end = text + sizeof text;
    char* start = writeDecimalBefore(end, magnitude);
    if (negative)
        *--start = '-';
    return String::createDynamic(gc_, start, int32_t(end - start), String::k8, true, 0);
}

String* VMCore::formatDouble(double value, int32_t mode, int32_t count)
{
    char text[kFormatDoubleBufferSize];
    int length = vm::formatDouble(text, DoubleFormat(mode), count, value, currentCompatibility()->fixedRounding());
    return newStringLatin1(text, length);
}

String* VMCore::doubleToString(double value)
{
    // Only fixed notation rounds by the compatibility flags: the shortest form needs no lookup. Its
    // text is ASCII, so it goes straight into a new string; one character is a cached string.
    char text[kFormatDoubleBufferSize];
    int length = vm::formatDouble(text, DoubleFormat::ToString, 15, value, false);
    if (length == 1)
        return newStringLatin1(text, 1);
    return String::createDynamic(gc_, text, length, String::k8, true, 0);
}

String* VMCore::concatStrings(String* a, String* b)
{
    String* left = a ? a : constant(CoreString::Null);
    String* right = b ? b : constant(CoreString::Null);
    return String::concat(left, right);
}

// --- interning ---

template <class Matches>
int32_t VMCore::findSlot(int32_t hash, Matches matches)
{
    if (4 * int64_t(stringTableSize_) < 5 * (int64_t(stringCount_) + deletedCount_ + 1))
        rebuildInternTable(stringTableSize_ < 2 * stringCount_ ? stringTableSize_ * 2 : stringTableSize_);
    int32_t mask = stringTableSize_ - 1;
    int32_t i = hash & mask & 0x7fffffff;
    int32_t step = 7;
    int32_t firstDeleted = -1;
    while (String* entry = stringTable_[i]) {
        if (entry == kDeleted) {
            if (firstDeleted < 0 && deletedCount_ > 0)
                firstDeleted = i;
        } else if (matches(entry)) {
            return i;
        }
        i = (i + step) & mask;
        ++step;
    }
    return firstDeleted >= 0 ? firstDeleted : i;
}

String* VMCore::insertAt(int32_t slot, String* string)
{
    if (stringTable_[slot] == kDeleted)
        --deletedCount_;
    ++stringCount_;
    string->makeOwnIfWasteful();
    string->setInterned();
    string->incrementRef();
    stringTable_[slot] = string;
    return string;
}

void VMCore::rebuildInternTable(int32_t newSize)
{
    if (newSize < 0 || newSize > 0x1fffffff)
        gc::GCHeap::abortObjectTooLarge();
    auto* table = static_cast<String**>(gc::GCHeap::systemAlloc(sizeof(String*) * size_t(newSize), gc::GCHeap::kSystemZero));
    int32_t mask = newSize - 1;
    for (int32_t j = 0; j < stringTableSize_; ++j) {
        String* string = stringTable_[j];
        if (string <= kDeleted)
            continue;
        int32_t i = string->hashCode() & mask & 0x7fffffff;
        int32_t step = 7;
        while (table[i]) {
            i = (i + step) & mask;
            ++step;
        }
        // The reference moves from the old table to the new one.
        table[i] = string;
    }
    gc::GCHeap::systemFree(stringTable_);
    stringTable_ = table;
    stringTableSize_ = newSize;
    deletedCount_ = 0;
}

String* VMCore::internString(String* string)
{
    int32_t slot = findSlot(string->hashCode(), [string](String* entry) { return entry->equals(string); });
    String* entry = stringTable_[slot];
    if (entry > kDeleted)
        return entry;
    return insertAt(slot, string);
}

String* VMCore::internIfNeeded(String* string)
{
    return string->isInterned() ? string : internString(string);
}

String* VMCore::internStringLatin1(const char* text, int32_t length)
{
    if (length < 0)
        length = checkedStrlen(text);
    int32_t slot = findSlot(String::hashLatin1(text, length),
                            [text, length](String* entry) { return entry->equalsLatin1(text, length); });
    if (stringTable_[slot] > kDeleted)
        return stringTable_[slot];
    String** table = stringTable_;
    String* string = createStringLatin1(text, length);
    if (table != stringTable_)
        return internString(string);
    return insertAt(slot, string);
}

String* VMCore::internStringUTF16(const char16_t* units, int32_t length)
{
    if (length < 0)
        length = wideStrlen(units);
    int32_t slot = findSlot(String::hashUTF16(units, length),
                            [units, length](String* entry) { return entry->equalsUTF16(units, length); });
    if (stringTable_[slot] > kDeleted)
        return stringTable_[slot];
    String** table = stringTable_;
    String* string = newStringUTF16(units, length);
    if (table != stringTable_)
        return internString(string);
    return insertAt(slot, string);
}

String* VMCore::internStringUTF8(const uint8_t* bytes, int32_t length, int32_t width, bool strict)
{
    String* string = createStringUTF8(bytes, length, width, false, strict);
    return string ? internString(string) : nullptr;
}

String* VMCore::internConstantString(const char* text)
{
    int32_t length = checkedStrlen(text);
    return internStatic(text, length, isAsciiText(reinterpret_cast<const uint8_t*>(text), length));
}

String* VMCore::internStaticAscii(const uint8_t* bytes, int32_t length)
{
    if (!isAsciiText(bytes, length))
        return nullptr;
    return internStatic(reinterpret_cast<const char*>(bytes), length, true);
}

String* VMCore::internStatic(const char* text, int32_t length, bool ascii)
{
    int32_t slot = findSlot(String::hashLatin1(text, length),
                            [text, length](String* entry) { return entry->equalsLatin1(text, length); });
    if (stringTable_[slot] > kDeleted)
        return stringTable_[slot];
    String** table = stringTable_;
    String* string = String::createStatic(gc_, text, length, String::k8, ascii);
    if (table != stringTable_)
        return internString(string);
    return insertAt(slot, string);
}

String* VMCore::internSubstring(String* string, int32_t start, int32_t end)
{
    if (start == 0 && end == string->length())
        return internString(string);
    int32_t length = end - start;
    int32_t hash = 0;
    for (int32_t i = start; i < end; ++i)
        hash = (hash >> 28) ^ int32_t(uint32_t(hash) << 4) ^ int32_t(string->charAt(i));
    int32_t slot = findSlot(hash, [string, start, length](String* entry) {
        if (entry->length() != length)
            return false;
        for (int32_t i = 0; i < length; ++i) {
            if (entry->charAt(i) != string->charAt(start + i))
                return false;
        }
        return true;
    });
    if (stringTable_[slot] > kDeleted)
        return stringTable_[slot];
    String** table = stringTable_;
    String* part = string->substring(start, end);
    if (table != stringTable_)
        return internString(part);
    return insertAt(slot, part);
}

String* VMCore::internDecimal(uint32_t value)
{
    int32_t slot =
        findSlot(String::hashDecimal(value), [value](String* entry) { return isDecimalTextOf(entry, value); });
    if (stringTable_[slot] > kDeleted)
        return stringTable_[slot];
    String** table = stringTable_;
    String* string = uintToString(value);
    if (table != stringTable_)
        return internString(string);
    return insertAt(slot, string);
}

String* VMCore::internInt(int32_t value)
{
    if (value >= 0)
        return internDecimal(uint32_t(value));
    char text[kIntegerTextBufferSize];
    int32_t length = sizeof text;
    const char* start = integerToText(value, text, length, 10, false);
    return internStringLatin1(start, length);
}

String* VMCore::internUint(uint32_t value)
{
    if (value >= 0x80000000u)
        return internString(formatDouble(double(value), 0, 15));
    return internInt(int32_t(value));
}

String* VMCore::internDouble(double value)
{
    return internString(doubleToString(value));
}

bool VMCore::findInternedUint(uint32_t value, String*& result)
{
    int32_t slot =
        findSlot(String::hashDecimal(value), [value](String* entry) { return isDecimalTextOf(entry, value); });
    if (stringTable_[slot] <= kDeleted)
        return false;
    result = stringTable_[slot];
    return true;
}

String* VMCore::findInternedUTF8(const uint8_t* bytes, int32_t length)
{
    int32_t units = Utf8ToUtf16(bytes, length, nullptr, 0, false);
    gc::GC::ScratchMark mark;
    auto* buffer = static_cast<char16_t*>(gc_->scratchPush(sizeof(char16_t) * size_t(units > 0 ? units : 1), mark));
    Utf8ToUtf16(bytes, length, buffer, units, false);
    int32_t slot = findSlot(String::hashUTF16(buffer, units),
                            [buffer, units](String* entry) { return entry->equalsUTF16(buffer, units); });
    gc_->scratchPopTo(mark);
    String* entry = stringTable_[slot];
    return entry > kDeleted ? entry : nullptr;
}

} // namespace vm
