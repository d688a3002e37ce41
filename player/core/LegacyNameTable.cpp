#include "player/core/LegacyNameTable.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"

#include <cstring>
#include <string>

namespace player {

namespace {

// A strict decimal: an optional minus sign and at least one digit, nothing else, within 32 bits.
bool parseStrictDecimal(std::u16string_view text, int32_t& out)
{
    size_t i = 0;
    bool negative = !text.empty() && text[0] == u'-';
    if (negative)
        i = 1;
    if (i == text.size())
        return false;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        value = value * 10 + (text[i] - u'0');
        if (value > int64_t(INT32_MAX) + 1)
            return false;
    }
    value = negative ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    out = int32_t(value);
    return true;
}

bool hasWideCharacter(std::u16string_view text)
{
    for (char16_t c : text)
        if (c >= 128)
            return true;
    return false;
}

std::u16string utf8To16(const char* text)
{
    std::u16string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    while (*bytes) {
        uint32_t c = *bytes++;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra)
            c &= 0x3F >> extra;
        for (; extra > 0 && (*bytes & 0xC0) == 0x80; --extra)
            c = (c << 6) | (*bytes++ & 0x3F);
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

} // namespace

LegacyNameTable::LegacyNameTable(gc::GC* collector) : GCEventListener(collector)
{
    rehash(kInitialSlots);
    cacheSize_ = kInitialIntegerCache;
    cache_ = static_cast<LegacyString16**>(gc::GCHeap::plainAlloc(sizeof(LegacyString16*) * size_t(cacheSize_)));
    std::memset(cache_, 0, sizeof(LegacyString16*) * size_t(cacheSize_));
}

LegacyNameTable::~LegacyNameTable()
{
    gc::GCHeap::freeIfNotNull(slots_);
    gc::GCHeap::freeIfNotNull(cache_);
}

uint32_t LegacyNameTable::hash(std::u16string_view text)
{
    uint32_t h = 0;
    for (char16_t c : text)
        h = uint32_t(c) ^ (h << 4) ^ uint32_t(int32_t(h) >> 28);
    return h;
}

LegacyString16* LegacyNameTable::stringOf(legacy::ScriptAtom name)
{
    return static_cast<LegacyString16*>(name.pointerValue());
}

uint32_t LegacyNameTable::findSlot(std::u16string_view text, uint32_t h, bool oldContent)
{
    if (4 * uint64_t(size_) < 5 * uint64_t(live_ + deleted_) + 5)
        rehash(size_ < 2 * live_ ? size_ * 2 : size_);
    uint32_t mask = size_ - 1;
    uint32_t index = h & 0x7fffffff & mask;
    uintptr_t tag = text.empty() ? 0 : (text[0] & kTagMask);
    bool wide = hasWideCharacter(text);
    uint32_t firstDeleted = UINT32_MAX;
    for (uint32_t step = 7;; ++step) {
        uintptr_t slot = slots_[index];
        if (slot == kEmpty)
            return firstDeleted != UINT32_MAX ? firstDeleted : index;
        if (slot == kDeleted) {
            if (firstDeleted == UINT32_MAX)
                firstDeleted = index;
        } else if ((slot & kTagMask) == tag) {
            const auto* stored = reinterpret_cast<const LegacyString16*>(slot & ~kTagMask);
            std::u16string_view storedText = stored->text();
            bool mixedRules = stored->oldContent != oldContent && (wide || hasWideCharacter(storedText));
            if (!mixedRules && storedText == text)
                return index;
        }
        index = (index + step) & mask;
    }
}

legacy::ScriptAtom LegacyNameTable::addAtSlot(LegacyString16* string, uint32_t slot)
{
    if (slots_[slot] == kDeleted)
        --deleted_;
    std::u16string_view text = string->text();
    slots_[slot] = reinterpret_cast<uintptr_t>(string) | (text.empty() ? 0 : (text[0] & kTagMask));
    ++live_;
    int32_t integer;
    if (parseStrictDecimal(text, integer)) {
        string->integer = integer;
        string->hasInteger = true;
    }
    return legacy::ScriptAtom::fromPointer(string, legacy::ScriptAtom::kNameTag);
}

void LegacyNameTable::rehash(uint32_t newSize)
{
    if (newSize == 0 || newSize > 0x1fffffff)
        gc::GCHeap::abortObjectTooLarge();
    auto* fresh = static_cast<uintptr_t*>(gc::GCHeap::plainAlloc(sizeof(uintptr_t) * newSize));
    std::memset(fresh, 0, sizeof(uintptr_t) * newSize);
    uint32_t mask = newSize - 1;
    for (uint32_t i = 0; i < size_; ++i) {
        uintptr_t slot = slots_[i];
        if (slot == kEmpty || slot == kDeleted)
            continue;
        const auto* string = reinterpret_cast<const LegacyString16*>(slot & ~kTagMask);
        uint32_t index = hash(string->text()) & 0x7fffffff & mask;
        for (uint32_t step = 7; fresh[index] != kEmpty; ++step)
            index = (index + step) & mask;
        fresh[index] = slot;
    }
    gc::GCHeap::freeIfNotNull(slots_);
    slots_ = fresh;
    size_ = newSize;
    deleted_ = 0;
}

LegacyString16* LegacyNameTable::newString(std::u16string_view text, bool oldContent)
{
    auto* string = static_cast<LegacyString16*>(
        collector()->allocWithExtra(sizeof(LegacyString16), sizeof(char16_t) * text.size(), gc::GC::kZero));
    string->length = int32_t(text.size());
    string->oldContent = oldContent;
    if (!text.empty())
        std::memcpy(string->chars(), text.data(), sizeof(char16_t) * text.size());
    return string;
}

legacy::ScriptAtom LegacyNameTable::intern16(std::u16string_view text, int32_t contentVersion)
{
    bool oldContent = contentVersion < 6;
    uint32_t slot = findSlot(text, hash(text), oldContent);
    uintptr_t stored = slots_[slot];
    if (stored != kEmpty && stored != kDeleted)
        return legacy::ScriptAtom::fromPointer(reinterpret_cast<void*>(stored & ~kTagMask), legacy::ScriptAtom::kNameTag);
    return addAtSlot(newString(text, oldContent), slot);
}

legacy::ScriptAtom LegacyNameTable::internCString(const char* text, int32_t contentVersion)
{
    if (!text || !*text)
        return intern16({}, contentVersion);
    if (contentVersion >= 6)
        return intern16(utf8To16(text), contentVersion);
    std::u16string wide;
    for (const char* c = text; *c; ++c)
        wide.push_back(char16_t(static_cast<unsigned char>(*c)));
    return intern16(wide, contentVersion);
}

legacy::ScriptAtom LegacyNameTable::numberName(int32_t value, int32_t contentVersion)
{
    std::string digits = std::to_string(value);
    std::u16string text(digits.begin(), digits.end());
    if (value < 0)
        return intern16(text, contentVersion);
    if (value >= cacheSize_) {
        int32_t grown = cacheSize_ * 5 / 4;
        if (value >= grown || value > kLargestCachedInteger)
            return intern16(text, contentVersion);
        auto* fresh = static_cast<LegacyString16**>(gc::GCHeap::plainAlloc(sizeof(LegacyString16*) * size_t(grown)));
        std::memset(fresh, 0, sizeof(LegacyString16*) * size_t(grown));
        std::memcpy(fresh, cache_, sizeof(LegacyString16*) * size_t(cacheSize_));
        gc::GCHeap::freeIfNotNull(cache_);
        cache_ = fresh;
        cacheSize_ = grown;
    }
    if (!cache_[value])
        cache_[value] = stringOf(intern16(text, contentVersion));
    return legacy::ScriptAtom::fromPointer(cache_[value], legacy::ScriptAtom::kNameTag);
}

bool LegacyNameTable::isCached(int32_t value) const
{
    return value >= 0 && value < cacheSize_ && cache_[value];
}

void LegacyNameTable::presweep()
{
    for (uint32_t i = 0; i < size_; ++i) {
        uintptr_t slot = slots_[i];
        if (slot == kEmpty || slot == kDeleted || gc::GC::isMarked(reinterpret_cast<void*>(slot & ~kTagMask)))
            continue;
        slots_[i] = kDeleted;
        ++deleted_;
        --live_;
    }
    for (int32_t i = 0; i < cacheSize_; ++i)
        if (cache_[i] && !gc::GC::isMarked(cache_[i]))
            cache_[i] = nullptr;
}

} // namespace player
