#pragma once

#include "vm/core/Atom.h"
#include "vm/core/Utf8IndexBuffer.h"

#include <cstdint>

namespace vm {

class PcreRegex;
class String;
class Toplevel;
class VMCore;

// The matching loops of RegExp over one subject: PCRE runs on a UTF-8 copy,
// offsets are bytes unless called character indexes. The RegExp object
// supplies the compiled pattern and its flags and turns the results into
// script values.
class RegExpMatcher {
public:
    // Receives the pieces of split and the texts of a global match.
    class Sink {
    public:
        virtual void append(Atom value) = 0;

    protected:
        ~Sink() = default;
    };
    // The replacement function of replace: called with the matched text, the
    // captures, the character position and the subject.
    class Replacer {
    public:
        virtual String* replacementFor(const Atom* args, int32_t argc) = 0;

    protected:
        ~Replacer() = default;
    };

    // The toplevel is recorded for the native stack check around each PCRE call.
    RegExpMatcher(VMCore* core, PcreRegex* regex, String* subject, Toplevel* toplevel = nullptr);
    ~RegExpMatcher();
    RegExpMatcher(const RegExpMatcher&) = delete;
    RegExpMatcher& operator=(const RegExpMatcher&) = delete;

    // One attempt from a byte offset; the results below describe it.
    bool matchAt(int32_t start);
    int32_t resultCount() const { return count_; }
    int32_t matchStart() const { return count_ > 0 ? ovector_[0] : 0; }
    int32_t matchEnd() const { return count_ > 0 ? ovector_[1] : 0; }
    bool participated(int32_t group) const;
    // The text of a capture; none for one that did not take part.
    String* capture(int32_t group);
    Atom captureAtom(int32_t group);
    String* subjectText(int32_t start, int32_t end);

    int32_t byteLength() const { return buffer_.length(); }
    int32_t byteOffsetOf(int32_t charIndex);
    int32_t charIndexOf(int32_t byteOffset);

    // The loops of the String natives.
    String* replace(String* replacement, bool global);
    String* replace(Replacer& replacer, bool global);
    void split(uint32_t limit, bool emptySource, Sink& out);
    void matchAll(int32_t& lastIndex, Sink& out);
    int32_t search();

private:
    struct ByteText;
    void appendReplacement(ByteText& out, String* replacement);
    int32_t characterLengthAt(int32_t pos);

    VMCore* core_;
    Toplevel* toplevel_;
    PcreRegex* regex_;
    String* subject_;
    Utf8IndexBuffer buffer_;
    int32_t charCount_;
    // Sized from the pattern's capture count: up to 32 groups fit the inline
    // vector, larger patterns get their own, so a match never goes unreported.
    int32_t* ovector_;
    int32_t inlineVector_[99];
    int32_t count_ = 0;
};

} // namespace vm
