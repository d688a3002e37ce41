#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>

namespace vm {

class ArrayObject;
class PcreRegex;
class RegExpMatcher;

// The native half of script RegExp objects: the pattern text, the compiled
// pattern shared with the core's cache, the flags and lastIndex. The String
// natives reach match, replace, search and split through it.
class RegExpObject : public VMObject {
public:
    // flags: null when none were given (then they may follow a second "/" in the pattern).
    RegExpObject(VTable* vtable, VMObject* delegate, String* pattern, String* flags);
    RegExpObject(VTable* vtable, VMObject* delegate, const RegExpObject& other);
    ~RegExpObject() override;

    static RegExpObject* fromAtom(Atom atom);

    Atom call(int32_t argc, Atom* argv) override;

    // --- script properties ---
    String* source() const { return source_; }
    bool global() const { return global_; }
    bool ignoreCase() const { return options_ & 1; }
    bool multiline() const { return options_ & 2; }
    bool dotall() const { return options_ & 4; }
    bool extended() const { return options_ & 8; }
    int32_t options() const { return options_; }
    bool hasNamedGroups() const { return namedGroups_; }
    int32_t lastIndex() const { return lastIndex_; }
    void setLastIndex(int32_t index) { lastIndex_ = index; }

    // --- natives ---
    Atom exec(String* subject);
    Atom match(String* subject);
    String* replace(String* subject, String* replacement);
    String* replaceWithFunction(String* subject, Atom function);
    int32_t search(String* subject);
    Atom split(String* subject, uint32_t limit);

private:
    void compile(String* pattern, String* flags);
    Atom execWithLastIndex(String* subject);
    // The exec result of the matcher's last match; null when a named group cannot be reported.
    Atom resultArray(RegExpMatcher& matcher, String* subject);
    ArrayObject* newArray();

    String* source_ = nullptr;
    PcreRegex* compiled_ = nullptr;
    int32_t lastIndex_ = 0;
    int32_t options_ = 0;
    bool global_ = false;
    bool namedGroups_ = false;
};

} // namespace vm
