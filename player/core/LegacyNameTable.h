#pragma once

#include "gc/GCEventListener.h"
#include "legacy/ScriptAtom.h"

#include <cstdint>
#include <string_view>

namespace player {

// A 16-bit text of the legacy name table, allocated from the player's collector without pointers.
struct LegacyString16
{
    int32_t length;
    // The integer the text denotes as a strict decimal, when hasInteger is set.
    int32_t integer;
    bool hasInteger;
    // Interned under the rules of content before version 6.
    bool oldContent;

    const char16_t* chars() const { return reinterpret_cast<const char16_t*>(this + 1); }
    char16_t* chars() { return reinterpret_cast<char16_t*>(this + 1); }
    std::u16string_view text() const { return {chars(), size_t(length)}; }
};

// The player's intern table of first-generation script names: open addressing over a power-of-two
// slot array that does not keep its strings alive. Before every sweep the strings nobody marked
// leave their slot as a deleted marker; the names of small integers are cached the same way.
class LegacyNameTable : public gc::GCEventListener
{
public:
    static constexpr uint32_t kInitialSlots = 1024;
    static constexpr int32_t kInitialIntegerCache = 100;
    static constexpr int32_t kLargestCachedInteger = 999999;

    explicit LegacyNameTable(gc::GC* collector);
    ~LegacyNameTable() override;
    LegacyNameTable(const LegacyNameTable&) = delete;
    LegacyNameTable& operator=(const LegacyNameTable&) = delete;

    static uint32_t hash(std::u16string_view text);
    static LegacyString16* stringOf(legacy::ScriptAtom name);

    // The slot of the equal text, else where it would go; grows or cleans the table first.
    uint32_t findSlot(std::u16string_view text, uint32_t hash, bool oldContent);
    legacy::ScriptAtom addAtSlot(LegacyString16* string, uint32_t slot);
    void rehash(uint32_t newSize);

    legacy::ScriptAtom intern16(std::u16string_view text, int32_t contentVersion);
    // Version 6 and later read UTF-8; older content one byte per character.
    legacy::ScriptAtom internCString(const char* text, int32_t contentVersion);
    legacy::ScriptAtom numberName(int32_t value, int32_t contentVersion);

    uint32_t slotCount() const { return size_; }
    uint32_t liveCount() const { return live_; }
    uint32_t deletedCount() const { return deleted_; }
    int32_t integerCacheSize() const { return cacheSize_; }
    bool isCached(int32_t value) const;

    void presweep() override;

private:
    static constexpr uintptr_t kEmpty = 0;
    static constexpr uintptr_t kDeleted = 1;
    static constexpr uintptr_t kTagMask = 7;

    LegacyString16* newString(std::u16string_view text, bool oldContent);
    void freeSlots();

    uintptr_t* slots_ = nullptr;
    uint32_t size_ = 0;
    uint32_t live_ = 0;
    uint32_t deleted_ = 0;
    LegacyString16** cache_ = nullptr;
    int32_t cacheSize_ = 0;
};

} // namespace player
