#pragma once

#include "gc/RCObject.h"

#include <cstdint>

struct real_pcre;

namespace vm {

class String;

// A compiled pattern shared by the RegExp objects and the core's cache entry
// made from the same pattern and flags; frees the library's memory when it
// dies. A pattern that failed to compile keeps a null pointer and never
// matches. It keeps the cache's key strings alive, so that while it lives no
// other string can take their addresses.
class PcreRegex : public gc::RCObject {
public:
    static constexpr int32_t kUtf8 = 0x800;
    static constexpr int32_t kCaseless = 1;
    static constexpr int32_t kMultiline = 2;
    static constexpr int32_t kDotAll = 4;
    static constexpr int32_t kExtended = 8;
    // Named groups with a higher number make a whole match fail.
    static constexpr int32_t kMaxNamedGroup = 48;

    // pattern: NUL-terminated UTF-8.
    static PcreRegex* compile(gc::GC* collector, const char* pattern, int32_t options);
    ~PcreRegex() override;

    bool isValid() const { return code_ != nullptr; }
    int32_t captureCount() const { return captureCount_; }
    // Offset vector entries that hold every capture of a match.
    int32_t offsetVectorSize() const { return 3 * (captureCount_ + 1); }

    // One attempt at byte offset start; answers the capture count + 1 of a
    // match (offsets in ovector, which has offsetVectorSize entries) or a
    // negative number for no match.
    int32_t exec(const char* subject, int32_t length, int32_t start, int32_t* ovector) const;

    int32_t namedGroupCount() const;
    // Entry i of the name table: the group number and its NUL-terminated name.
    int32_t namedGroup(int32_t i, const char*& name) const;

    // The flags kept with the pattern for the objects and the cache.
    int32_t options = kUtf8;
    bool global = false;
    bool namedGroups = false;

    // The pattern and flags strings the cache entry is keyed by.
    void keepKey(String* pattern, String* flags);

private:
    PcreRegex() = default;

    real_pcre* code_ = nullptr;
    int32_t captureCount_ = 0;
    String* pattern_ = nullptr;
    String* flags_ = nullptr;
};

} // namespace vm
