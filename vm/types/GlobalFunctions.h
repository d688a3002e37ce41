#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace vm {

class String;
class VMCore;

// The package-level functions of the builtin library. A null String argument
// reads as the text "null"; only the URI functions fail, with URIError 1052
// naming themselves.
class GlobalFunctions {
public:
    static String* encodeURI(VMCore* core, String* text);
    static String* encodeURIComponent(VMCore* core, String* text);
    static String* decodeURI(VMCore* core, String* text);
    static String* decodeURIComponent(VMCore* core, String* text);
    static String* escape(VMCore* core, String* text);
    static String* unescape(VMCore* core, String* text);
    static bool isNaN(double value);
    static bool isFinite(double value);
    static double parseInt(VMCore* core, String* text, int32_t radix);
    static double parseFloat(VMCore* core, String* text);
    static bool isXMLName(VMCore* core, Atom value);

private:
    static String* encode(VMCore* core, String* text, bool component);
    static String* decode(VMCore* core, String* text, bool component);
};

} // namespace vm
