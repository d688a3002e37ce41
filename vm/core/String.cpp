#include "vm/core/String.h"

#include "vm/core/CaseMapping.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NumberParser.h"

#include "gc/DiagnosticsHooks.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"

#include <cstring>

namespace vm {

namespace {
constexpr int32_t kMaxSpare = (1 << (32 - String::kSpareShift)) - 1;
// A string's destructor only frees its own buffer or drops its master's count, and the intern
// tables let go of dead strings in the pause: it may run after the pause.
constexpr int kStringAllocFlags = gc::GC::kContainsPointers | gc::GC::kExactlyTraced | gc::GC::kFinalizeLazily;

size_t blockSize(const void* block)
{
    return gc::blockHeaderOf(block)->size;
}

uint32_t charOf(const void* chars, String::Width width, int32_t index)
{
    return width == String::k8 ? static_cast<const uint8_t*>(chars)[index] : static_cast<const char16_t*>(chars)[index];
}

// Copies count characters of width `from` into `to` width, narrowing or widening.
void copyChars(void* destination, String::Width to, const void* source, String::Width from, int32_t count)
{
    // One unit is the common append of a character: a store, not a copy call.
    if (count == 1) {
        uint32_t unit = charOf(source, from, 0);
        if (to == String::k8)
            *static_cast<uint8_t*>(destination) = uint8_t(unit);
        else
            *static_cast<char16_t*>(destination) = char16_t(unit);
        return;
    }
    if (to == from) {
        std::memcpy(destination, source, size_t(count) << to);
        return;
    }
    if (to == String::k16) {
        auto* out = static_cast<char16_t*>(destination);
        const auto* in = static_cast<const uint8_t*>(source);
        for (int32_t i = 0; i < count; ++i)
            out[i] = in[i];
        return;
    }
    auto* out = static_cast<uint8_t*>(destination);
    const auto* in = static_cast<const char16_t*>(source);
    for (int32_t i = 0; i < count; ++i)
        out[i] = uint8_t(in[i]);
}


int32_t hashStep(int32_t h, uint32_t unit)
{
    return (h >> 28) ^ int32_t(uint32_t(h) << 4) ^ int32_t(unit);
}
} // namespace

int32_t checkedStrlen(const char* text)
{
    size_t length = std::strlen(text);
    if (length >= 0x80000000u)
        gc::GCHeap::abortObjectTooLarge();
    return int32_t(length);
}

int32_t wideStrlen(const char16_t* units)
{
    size_t length = 0;
    while (units[length])
        ++length;
    if (length >= 0x80000000u)
        gc::GCHeap::abortObjectTooLarge();
    return int32_t(length);
}

// The maker passes the collector it allocated from: the base need not read it from the page header.
String::String(gc::GC* collector, uint32_t flags, int32_t length)
    : RCObject(collector)
    , buffer_(nullptr)
    , master_(nullptr)
    , length_(length)
    , flags_(flags)
{
}

String::~String()
{
    if (kind() == kDependent)
        RCObject::clearSlot(&master_);
    else if (kind() == kOwnBuffer && buffer_)
        gc::GC::freeObject(buffer_);
    buffer_ = nullptr;
    master_ = nullptr;
}

bool String::gcTrace(gc::GC* collector, size_t)
{
    if (kind() == kDependent)
        collector->traceGCPointer(master_);
    else if (kind() == kOwnBuffer)
        collector->traceGCPointer(buffer_);
    return false;
}

String* String::createDynamic(gc::GC* collector, const void* chars, int32_t length, Width width, bool asciiHint,
                              int32_t extra)
{
    uint64_t bytes = (uint64_t(length) + uint64_t(extra)) << width;
    if (bytes > 0x7fffffffu)
        gc::GCHeap::abortObjectTooLarge();
    void* buffer = collector->alloc(bytes ? size_t(bytes) : 1, gc::GC::kCanFail);
    if (!buffer) {
        int32_t smaller = 16384 >> width;
        if (extra > smaller)
            extra = smaller;
        bytes = (uint64_t(length) + uint64_t(extra)) << width;
        buffer = collector->alloc(bytes ? size_t(bytes) : 1, 0);
    }
    uint32_t flags = width | (kOwnBuffer << kKindShift);
    if (asciiHint && width == k8)
        flags |= kAsciiFlag;
    auto* string = new (collector, kStringAllocFlags) String(collector, flags, length);
    gc::reportCountedType(collector->allocationProfiler(), string, gc::AllocationProfiler::kStringType);
    string->setOwnBuffer(collector, buffer);
    if (chars)
        std::memcpy(buffer, chars, size_t(length) << width);
    return string;
}

String* String::createStatic(gc::GC* collector, const void* chars, int32_t length, Width width, bool ascii)
{
    uint32_t flags = width | (kStatic << kKindShift);
    if (ascii && width == k8)
        flags |= kAsciiFlag;
    auto* string = new (collector, kStringAllocFlags) String(collector, flags, length);
    gc::reportCountedType(collector->allocationProfiler(), string, gc::AllocationProfiler::kStringType);
    string->buffer_ = const_cast<void*>(chars);
    return string;
}

// Inlined into the append that grows a buffer in place, the commonest way a string is made.
[[gnu::always_inline]] inline String* String::createDependent(String* master, int32_t offsetChars, int32_t length, uint32_t extraFlags)
{
    gc::GC* collector = master->collector();
    Width width = master->width();
    auto* string = new (collector, kStringAllocFlags) String(collector, width | (kDependent << kKindShift) | extraFlags, length);
    gc::reportCountedType(collector->allocationProfiler(), string, gc::AllocationProfiler::kStringType);
    string->offset_ = uintptr_t(offsetChars) << width;
    // The new string's slot holds nothing yet: there is no old master to release.
    gc::GC::writeBarrier(collector, string, &string->master_, master);
    master->incrementRef();
    return string;
}

const void* String::chars() const
{
    if (kind() == kDependent)
        return static_cast<const char*>(master_->buffer_) + offset_;
    return buffer_;
}

VMCore* String::core() const
{
    return static_cast<VMCore*>(collector()->attachedCore());
}

size_t String::size() const
{
    size_t bytes = sizeof(String);
    if (kind() == kOwnBuffer && buffer_)
        bytes += blockSize(buffer_);
    return bytes;
}

void String::setOwnBuffer(gc::GC* collector, void* buffer)
{
    gc::GC::writeBarrier(collector, this, &buffer_, buffer);
    capacity_ = uint32_t(blockSize(buffer) >> width());
    int64_t spare = int64_t(capacity_) - length_;
    setSpareCapacity(int32_t(spare > kMaxSpare ? kMaxSpare : spare));
}

int32_t String::hashCode() const
{
    if (length_ == 0)
        return 0;
    int32_t h = 0;
    if (is8Bit()) {
        const uint8_t* p = chars8();
        for (int32_t i = 0; i < length_; ++i)
            h = hashStep(h, p[i]);
    } else {
        const char16_t* p = chars16();
        for (int32_t i = 0; i < length_; ++i)
            h = hashStep(h, p[i]);
    }
    return h;
}

int32_t String::hashLatin1(const char* text, int32_t length)
{
    if (length < 0)
        length = checkedStrlen(text);
    int32_t h = 0;
    for (int32_t i = 0; i < length; ++i)
        h = hashStep(h, uint8_t(text[i]));
    return h;
}

int32_t String::hashUTF16(const char16_t* units, int32_t length)
{
    if (length < 0)
        length = wideStrlen(units);
    int32_t h = 0;
    for (int32_t i = 0; i < length; ++i)
        h = hashStep(h, units[i]);
    return h;
}

int32_t String::hashDecimal(uint32_t value)
{
    char digits[10];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    int32_t h = 0;
    while (count > 0)
        h = hashStep(h, uint8_t(digits[--count]));
    return h;
}

bool String::equals(const String* other) const
{
    if (this == other)
        return true;
    if (length_ != other->length_)
        return false;
    if (width() == other->width())
        return std::memcmp(chars(), other->chars(), size_t(length_) << width()) == 0;
    const String* narrow = is8Bit() ? this : other;
    const String* wide = is8Bit() ? other : this;
    const uint8_t* a = narrow->chars8();
    const char16_t* b = wide->chars16();
    for (int32_t i = 0; i < length_; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

bool String::equalsNullable(const String* a, const String* b)
{
    if (!a || !b)
        return a == b;
    return a->equals(b);
}

bool String::equalsLatin1(const char* text, int32_t length) const
{
    if (length < 0)
        length = checkedStrlen(text);
    if (length != length_)
        return false;
    if (is8Bit())
        return std::memcmp(chars8(), text, size_t(length)) == 0;
    const char16_t* units = chars16();
    for (int32_t i = 0; i < length; ++i) {
        if (units[i] != uint8_t(text[i]))
            return false;
    }
    return true;
}

bool String::equalsUTF16(const char16_t* units, int32_t length) const
{
    if (length != length_)
        return false;
    for (int32_t i = 0; i < length; ++i) {
        if (charAt(i) != units[i])
            return false;
    }
    return true;
}

namespace {

// The first difference of other's units from start against own, as other's unit minus own. Sorts
// compare texts this way many times: the characters are located once, not per unit.
template <typename Theirs, typename Own>
int32_t firstDifference(const Theirs* theirs, const Own* own, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (theirs[i] != own[i])
            return int32_t(theirs[i]) - int32_t(own[i]);
    }
    return 0;
}

template <typename Own>
int32_t compareUnits(const String* other, int32_t start, const Own* own, int32_t count)
{
    return other->is8Bit() ? firstDifference(other->chars8() + start, own, count)
                           : firstDifference(other->chars16() + start, own, count);
}

} // namespace

int32_t String::compare(const String* other, int32_t start, int32_t limit) const
{
    if (start < 0)
        start = 0;
    int32_t available = other->length_ - start;
    if (available <= 0)
        return length_ == 0 ? 0 : -1;
    int32_t otherLength = limit > 0 && limit < available ? limit : available;
    int32_t common = otherLength < length_ ? otherLength : length_;
    int32_t difference = is8Bit() ? compareUnits(other, start, chars8(), common)
                                  : compareUnits(other, start, chars16(), common);
    if (difference)
        return difference;
    if (otherLength == length_)
        return 0;
    return otherLength > length_ ? 1 : -1;
}

int32_t String::indexOf(const String* needle, int32_t start) const
{
    if (start < 0)
        start = 0;
    if (start > length_)
        start = length_;
    int32_t n = needle->length_;
    if (n == 0)
        return start;
    for (int32_t i = start; i + n <= length_; ++i) {
        int32_t j = 0;
        while (j < n && charAt(i + j) == needle->charAt(j))
            ++j;
        if (j == n)
            return i;
    }
    return -1;
}

int32_t String::lastIndexOf(const String* needle, int32_t start) const
{
    if (start < 0)
        return -1;
    if (start > length_)
        start = length_;
    int32_t n = needle->length_;
    if (n == 0)
        return start;
    int32_t from = start < length_ - n ? start : length_ - n;
    for (int32_t i = from; i >= 0; --i) {
        int32_t j = 0;
        while (j < n && charAt(i + j) == needle->charAt(j))
            ++j;
        if (j == n)
            return i;
    }
    return -1;
}

int32_t String::indexOfLatin1(const char* text, int32_t textLength, int32_t start, int32_t end) const
{
    if (textLength < 0)
        textLength = checkedStrlen(text);
    if (start < 0)
        start = 0;
    if (end < 0)
        end = 0;
    if (end > length_)
        end = length_;
    for (int32_t i = start; i + textLength <= end; ++i) {
        if (matchesLatin1At(text, textLength, i))
            return i;
    }
    return -1;
}

int32_t String::indexOfCharCode(uint32_t unit, int32_t start, int32_t end) const
{
    if (start < 0)
        start = 0;
    if (end > length_)
        end = length_;
    for (int32_t i = start; i < end; ++i) {
        if (charAt(i) == unit)
            return i;
    }
    return -1;
}

bool String::matchesLatin1At(const char* text, int32_t textLength, int32_t position) const
{
    if (textLength < 0)
        textLength = checkedStrlen(text);
    if (position < 0 || position >= length_ || position + textLength > length_)
        return false;
    for (int32_t i = 0; i < textLength; ++i) {
        if (charAt(position + i) != uint8_t(text[i]))
            return false;
    }
    return true;
}

bool String::matchesLatin1AtIgnoreCase(const char* text, int32_t textLength, int32_t position) const
{
    if (textLength < 0)
        textLength = checkedStrlen(text);
    if (position < 0 || position >= length_ || position + textLength > length_)
        return false;
    for (int32_t i = 0; i < textLength; ++i) {
        if (toUpperCaseUnit(charAt(position + i)) != toUpperCaseUnit(uint8_t(text[i])))
            return false;
    }
    return true;
}

bool String::isWhitespace() const
{
    for (int32_t i = 0; i < length_; ++i) {
        uint32_t c = charAt(i);
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ')
            return false;
    }
    return true;
}

bool String::getArrayIndex(uint32_t& value)
{
    if (flags_ & kNotIndexFlag)
        return false;
    if (flags_ & (kIndexCachedFlag | kIntCachedFlag)) {
        value = cachedValue_;
        return true;
    }
    bool valid = length_ >= 1 && length_ <= 10 && (length_ == 1 || charAt(0) != '0');
    uint64_t parsed = 0;
    for (int32_t i = 0; valid && i < length_; ++i) {
        uint32_t c = charAt(i);
        valid = c >= '0' && c <= '9';
        parsed = parsed * 10 + (c - '0');
    }
    if (!valid || parsed > 4294967294u) {
        flags_ |= kNotIntFlag | kNotIndexFlag;
        return false;
    }
    value = uint32_t(parsed);
    if (kind() != kDependent) {
        cachedValue_ = value;
        flags_ |= kIndexCachedFlag;
    }
    if (parsed >= (1u << 28))
        flags_ |= kNotIntFlag;
    return true;
}

Atom String::getIntAtom()
{
    if (flags_ & kNotIntFlag)
        return 0;
    if (flags_ & kIntCachedFlag)
        return integerAtom(cachedValue_);
    bool valid = length_ >= 1 && length_ <= 10 && (length_ == 1 || charAt(0) != '0');
    uint64_t parsed = 0;
    for (int32_t i = 0; valid && i < length_; ++i) {
        uint32_t c = charAt(i);
        valid = c >= '0' && c <= '9';
        parsed = parsed * 10 + (c - '0');
    }
    if (!valid || parsed >= (1u << 28)) {
        flags_ |= kNotIntFlag;
        return 0;
    }
    if (kind() != kDependent) {
        cachedValue_ = uint32_t(parsed);
        flags_ |= kIntCachedFlag;
    }
    return integerAtom(int64_t(parsed));
}

double String::toNumber() const
{
    NumberText text {chars(), length_, !is8Bit()};
    return stringToNumber(text, core()->currentCompatibility()->stopsDecimalAtNumberEnd());
}

void String::print(TextWriter& writer) const
{
    if (is8Bit() && isAscii()) {
        writer.write(reinterpret_cast<const char*>(chars8()), length_);
        return;
    }
    for (int32_t i = 0; i < length_; ++i)
        writer.writeCodePoint(charAt(i));
}

String* String::substring(int32_t start, int32_t end)
{
    if (start < 0)
        start = 0;
    if (start > length_)
        start = length_;
    if (end < 0)
        end = 0;
    if (end > length_)
        end = length_;
    if (start == 0 && end == length_)
        return this;
    VMCore* vm = core();
    if (start >= end)
        return vm->emptyString();
    if (end - start == 1 && charAt(start) < 128)
        return vm->oneCharString(charAt(start));
    String* owner = this;
    int32_t offset = start;
    if (kind() == kDependent) {
        owner = master_;
        offset += int32_t(offset_ >> width());
    }
    return createDependent(owner, offset, end - start, owner->flags_ & kAsciiFlag);
}

String* String::substr(int32_t start, int32_t count)
{
    if (start < 0) {
        start += length_;
        if (start < 0)
            start = 0;
    } else if (start > length_) {
        start = length_;
    }
    if (count < 0) {
        count += length_;
        if (count < 0)
            count = 0;
    } else if (count > length_) {
        count = length_;
    }
    int64_t end = int64_t(start) + count;
    return substring(start, end > length_ ? length_ : int32_t(end));
}

String* String::slice(int32_t start, int32_t end)
{
    auto clamp = [this](int32_t position) {
        if (position < 0) {
            position += length_;
            return position < 0 ? 0 : position;
        }
        return position > length_ ? length_ : position;
    };
    start = clamp(start);
    end = clamp(end);
    return substr(start, (end > start ? end : start) - start);
}

// Only the right string's characters reach the copy: without a use of the string itself after it,
// a reap during the new string's allocation could free the string (and its buffer) before the copy.
static inline void keepUntilCopied(const String* right)
{
    asm volatile("" : : "r"(right) : "memory");
}

String* String::concat(String* left, String* right)
{
    if (!left || left->length_ == 0)
        return right;
    String* joined = appendChars(left, right->chars(), right->length_, right->width());
    keepUntilCopied(right);
    return joined;
}

String* String::append(String* left, String* right)
{
    if (!right || right->length_ == 0)
        return left;
    String* joined = appendChars(left, right->chars(), right->length_, right->width());
    keepUntilCopied(right);
    return joined;
}

String* String::appendChars(String* left, const void* chars, int32_t count, Width w2)
{
    if (count <= 0)
        return left;
    int32_t leftLength = left->length_;
    if (leftLength == 0 && count == 1 && charOf(chars, w2, 0) < 128)
        return left->core()->oneCharString(charOf(chars, w2, 0));
    if (count > kMaxLength - leftLength)
        gc::GCHeap::abortObjectTooLarge();
    int32_t newLength = leftLength + count;

    Width w1 = left->width();
    bool dependent = left->kind() == kDependent;
    String* owner = dependent ? left->master_ : left;
    int32_t leftOffset = dependent ? int32_t(left->offset_ >> w1) : 0;
    // The owner's used part ends spare characters before its capacity: left may grow in place
    // when its text ends there (for the owner itself, when nothing past its own text is used).
    if (w1 >= w2 && owner->kind() == kOwnBuffer) {
        int32_t spare = owner->spareCapacity();
        if (spare >= count && int64_t(leftOffset) + leftLength == int64_t(owner->capacity_) - spare) {
            char* base = static_cast<char*>(owner->buffer_);
            copyChars(base + ((size_t(leftOffset) + size_t(leftLength)) << w1), w1, chars, w2, count);
            owner->setSpareCapacity(spare - count);
            return createDependent(owner, leftOffset, newLength, 0);
        }
    }

    int32_t extra = newLength < 32 ? 32 - newLength : newLength;
    if (extra >= 0x400000)
        extra = 0x3fffff;
    Width width = w1 > w2 ? w1 : w2;
    String* result = createDynamic(left->collector(), nullptr, newLength, width, false, extra);
    char* out = static_cast<char*>(result->buffer_);
    copyChars(out, width, left->chars(), w1, leftLength);
    copyChars(out + (size_t(leftLength) << width), width, chars, w2, count);
    return result;
}

String* String::mapCase(bool upper)
{
    if (length_ == 0)
        return this;
    // U+00FF and U+00B5 upper-case to characters above 255.
    Width width = is8Bit() && !(upper && (indexOfCharCode(0xFF, 0, length_) >= 0 || indexOfCharCode(0xB5, 0, length_) >= 0))
                      ? k8
                      : k16;
    int32_t firstChange = -1;
    for (int32_t i = 0; i < length_ && firstChange < 0; ++i) {
        uint32_t c = charAt(i);
        if ((upper ? toUpperCaseUnit(c) : toLowerCaseUnit(c)) != c)
            firstChange = i;
    }
    if (firstChange < 0)
        return this;
    String* result = createDynamic(collector(), nullptr, length_, width, false, 0);
    void* out = result->buffer_;
    for (int32_t i = 0; i < length_; ++i) {
        uint32_t c = charAt(i);
        uint32_t mapped = upper ? toUpperCaseUnit(c) : toLowerCaseUnit(c);
        if (width == k8)
            static_cast<uint8_t*>(out)[i] = uint8_t(mapped);
        else
            static_cast<char16_t*>(out)[i] = char16_t(mapped);
    }
    if (width == k8 && isAscii())
        result->flags_ |= kAsciiFlag;
    return result;
}

String* String::toUpperCase()
{
    return mapCase(true);
}

String* String::toLowerCase()
{
    return mapCase(false);
}

void String::makeOwn()
{
    if (kind() == kOwnBuffer)
        return;
    gc::GC* collector = this->collector();
    size_t bytes = size_t(length_) << width();
    void* buffer = collector->alloc(bytes ? bytes : 1, 0);
    std::memcpy(buffer, chars(), bytes);
    if (kind() == kDependent)
        RCObject::clearSlot(&master_);
    master_ = nullptr;
    flags_ = (flags_ & ~(kKindMask | kIndexCachedFlag | kIntCachedFlag | (~0u << kSpareShift))) |
             (kOwnBuffer << kKindShift);
    setOwnBuffer(collector, buffer);
}

void String::makeOwnIfInRange(const void* start, size_t size)
{
    if (kind() == kDependent) {
        makeOwn();
        return;
    }
    if (kind() == kStatic) {
        auto* text = static_cast<const char*>(buffer_);
        auto* begin = static_cast<const char*>(start);
        if (text >= begin && text < begin + size)
            makeOwn();
    }
}

void String::makeOwnIfWasteful()
{
    if (kind() == kDependent && length_ < master_->length_ - (40 >> width()))
        makeOwn();
}

} // namespace vm
