#pragma once

#include "vm/core/Atom.h"
#include "vm/objects/RegExpMatcher.h"

#include <cstdint>

namespace vm {

class String;
class Toplevel;
class VMCore;

// The primitive work of the script String class on plain Strings; the
// String methods of the builtin block bind to these with the receiver first.
// Number positions follow the script rules (NaN, negative and oversized
// values); the int forms are the ones compiled bodies call with exact
// integers. A null String argument counts as the text "null". The RegExp
// forms of replace, split, match and search go to RegExp.
class StringNatives {
public:
    static String* fromCharCode(VMCore* core, const Atom* args, int32_t argc);

    static int32_t lengthOf(String* s);
    static int32_t indexOf(String* s, String* needle, double start);
    static int32_t indexOfInt(String* s, String* needle, int32_t start);
    static int32_t lastIndexOf(String* s, String* needle, double start);
    static int32_t lastIndexOfInt(String* s, String* needle, int32_t start);
    static String* charAt(String* s, double position);
    static double charCodeAt(String* s, double position);
    static int32_t localeCompare(String* s, Atom other);

    static String* slice(String* s, double start, double end);
    static String* sliceInt(String* s, int32_t start, int32_t end);
    static String* substring(String* s, double start, double end);
    static String* substringInt(String* s, int32_t start, int32_t end);
    static String* substr(String* s, double start, double count);
    static String* substrInt(String* s, int32_t start, int32_t count);

    static String* toUpperCase(String* s);
    static String* toLowerCase(String* s);

    // The first occurrence of pattern replaced by the text, or by the
    // callback's answer when there is one; no substitution patterns.
    static String* replaceText(VMCore* core, String* s, String* pattern, String* replacement,
                               RegExpMatcher::Replacer* callback);
    // The pieces of s around each separator, at most limit of them.
    static void splitText(String* s, String* separator, uint32_t limit, RegExpMatcher::Sink& out);

    // The class natives that take a pattern: a RegExp is used as it is, any
    // other pattern of match and search becomes a RegExp of its text.
    static Atom match(Toplevel* toplevel, String* s, Atom pattern);
    static int32_t search(Toplevel* toplevel, String* s, Atom pattern);
    static String* replace(Toplevel* toplevel, String* s, Atom pattern, Atom replacement);
    // 4294967295 means no limit.
    static Atom split(Toplevel* toplevel, String* s, Atom separator, uint32_t limit);

    // Builtin class id of RegExp.
    static constexpr int32_t kRegExpClassId = 34;
};

} // namespace vm
