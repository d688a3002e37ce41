#pragma once

#include "vm/core/Atom.h"

namespace vm {

class String;
class Toplevel;

// Turns JSON text into plain objects, arrays, strings, numbers, booleans and
// null. The text is scanned once, in place, at the source's own character
// width; any deviation from the grammar, trailing text included, raises
// SyntaxError 1132. One parser per text.
class JsonParser {
public:
    JsonParser(Toplevel* toplevel, String* source);
    JsonParser(const JsonParser&) = delete;
    JsonParser& operator=(const JsonParser&) = delete;

    Atom parse();

private:
    Toplevel* toplevel_;
    String* source_;
};

} // namespace vm
