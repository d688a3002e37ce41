#pragma once

#include "vm/core/Atom.h"

#include "gc/RCObject.h"

#include <cstdint>

namespace vm {

class TextWriter;
class VMCore;

// The VM's immutable string: 8-bit (Latin-1) or 16-bit (UTF-16) characters
// in a buffer of its own, in static text it does not own, or as a window
// into the buffer of a master string (a dependent string). The most recently
// built string of a buffer may grow in place, which makes repeated appends
// amortised constant time.
class String : public gc::RCObject {
public:
    enum Width : uint32_t { k8 = 0, k16 = 1 };
    enum Kind : uint32_t { kOwnBuffer = 0, kStatic = 1, kDependent = 2 };

    static constexpr uint32_t kWidthFlag = 0x1;
    static constexpr uint32_t kKindShift = 1;
    static constexpr uint32_t kKindMask = 0x6;
    static constexpr uint32_t kAsciiFlag = 0x8;
    static constexpr uint32_t kInternedFlag = 0x10;
    static constexpr uint32_t kNotIntFlag = 0x20;
    static constexpr uint32_t kNotIndexFlag = 0x40;
    static constexpr uint32_t kIntCachedFlag = 0x80;
    static constexpr uint32_t kIndexCachedFlag = 0x100;
    static constexpr uint32_t kSpareShift = 9;
    static constexpr int32_t kMaxLength = 0x7fffffff;

    ~String() override;
    bool gcTrace(gc::GC* collector, size_t cursor) override;

    // A buffer for length + extra characters; null only when even the
    // smaller retry fails.
    static String* createDynamic(gc::GC* collector, const void* chars, int32_t length, Width width, bool asciiHint,
                                 int32_t extra);
    static String* createStatic(gc::GC* collector, const void* chars, int32_t length, Width width, bool ascii);

    int32_t length() const { return length_; }
    Width width() const { return Width(flags_ & kWidthFlag); }
    Kind kind() const { return Kind((flags_ & kKindMask) >> kKindShift); }
    bool is8Bit() const { return width() == k8; }
    bool isAscii() const { return flags_ & kAsciiFlag; }
    bool isInterned() const { return flags_ & kInternedFlag; }
    bool isEmpty() const { return length_ == 0; }
    uint32_t flags() const { return flags_; }
    void setInterned() { flags_ |= kInternedFlag; }
    // Recorded by scans that found no character at or above 128.
    void setAscii()
    {
        if (is8Bit())
            flags_ |= kAsciiFlag;
    }
    const uint8_t* chars8() const { return static_cast<const uint8_t*>(chars()); }
    const char16_t* chars16() const { return static_cast<const char16_t*>(chars()); }
    const void* chars() const;
    VMCore* core() const;
    Atom toAtom() const { return reinterpret_cast<Atom>(this) | kStringTag; }

    uint32_t charAt(int32_t index) const
    {
        return is8Bit() ? chars8()[index] : chars16()[index];
    }

    int32_t hashCode() const;
    static int32_t hashLatin1(const char* text, int32_t length);
    static int32_t hashUTF16(const char16_t* units, int32_t length);
    static int32_t hashDecimal(uint32_t value);

    bool equals(const String* other) const;
    static bool equalsNullable(const String* a, const String* b);
    bool equalsLatin1(const char* text, int32_t length = -1) const;
    bool equalsUTF16(const char16_t* units, int32_t length) const;
    int32_t compare(const String* other, int32_t start = 0, int32_t limit = 0) const;

    int32_t indexOf(const String* needle, int32_t start = 0) const;
    int32_t lastIndexOf(const String* needle, int32_t start = 0x7fffffff) const;
    int32_t indexOfLatin1(const char* text, int32_t textLength, int32_t start, int32_t end) const;
    int32_t indexOfCharCode(uint32_t unit, int32_t start, int32_t end) const;
    bool matchesLatin1At(const char* text, int32_t textLength, int32_t position) const;
    bool matchesLatin1AtIgnoreCase(const char* text, int32_t textLength, int32_t position) const;
    bool isWhitespace() const;

    bool getArrayIndex(uint32_t& value);
    Atom getIntAtom();
    String* master() const { return kind() == kDependent ? master_ : nullptr; }
    double toNumber() const;
    void print(TextWriter& writer) const;

    String* substring(int32_t start, int32_t end);
    String* substr(int32_t start, int32_t count);
    String* slice(int32_t start, int32_t end);
    static String* concat(String* left, String* right);
    static String* append(String* left, String* right);
    static String* appendChars(String* left, const void* chars, int32_t count, Width width);

    String* toUpperCase();
    String* toLowerCase();

    void makeOwn();
    void makeOwnIfInRange(const void* start, size_t size);
    void makeOwnIfWasteful();

    // Bytes of the object and, for an own buffer, the buffer's block.
    size_t size() const;
    int32_t spareCapacity() const { return int32_t(flags_ >> kSpareShift); }

private:
    String(gc::GC* collector, uint32_t flags, int32_t length);

    static String* createDependent(String* master, int32_t offsetChars, int32_t length, uint32_t extraFlags);
    void setSpareCapacity(int32_t spare) { flags_ = (flags_ & ((1u << kSpareShift) - 1)) | (uint32_t(spare) << kSpareShift); }
    void setOwnBuffer(gc::GC* collector, void* buffer);
    String* mapCase(bool upper);

    // Own buffer: the characters its block holds, kept here so that appends find the end of the
    // used part without reading the block's header. It fills the counted base's tail padding.
    uint32_t capacity_ = 0;
    // Own or static: the first character. Dependent: byte offset into the master's buffer.
    union {
        void* buffer_;
        uintptr_t offset_;
    };
    // Dependent: the counted master. Others: the cached numeric value.
    union {
        String* master_;
        uint32_t cachedValue_;
    };
    int32_t length_;
    uint32_t flags_;
};

static_assert(sizeof(String) == 40);

// Length of a NUL-terminated text; 2^31 or more aborts as too large.
int32_t checkedStrlen(const char* text);
int32_t wideStrlen(const char16_t* units);

} // namespace vm
