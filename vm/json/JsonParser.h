#pragma once

#include "vm/core/Atom.h"
#include "vm/core/Utf8Buffer.h"

#include <cstdint>
#include <string>

namespace vm {

class String;
class Toplevel;
class VMCore;

// Turns JSON text into plain objects, arrays, strings, numbers, booleans and
// null. The text is scanned once as UTF-8; any deviation from the grammar,
// trailing text included, raises SyntaxError 1132. One parser per text.
class JsonParser {
public:
    JsonParser(Toplevel* toplevel, String* source);
    JsonParser(const JsonParser&) = delete;
    JsonParser& operator=(const JsonParser&) = delete;

    Atom parse();

private:
    // The current token: '"' string, '0' number, 'n' 't' 'f', punctuation, 0 at the end.
    void nextToken();
    Atom parseValue();
    Atom parseObject();
    Atom parseArray();
    void scanNumber();
    void scanString();
    void appendDecodedRun(uint32_t start, uint32_t end);
    String* tokenString();
    bool matchWord(const char* word, uint32_t length);
    [[noreturn]] void fail();

    Toplevel* toplevel_;
    VMCore* core_;
    String* source_;
    Utf8Buffer utf8_;
    const uint8_t* bytes_;
    uint32_t length_;
    uint32_t position_ = 0;
    // While no byte of 0x80 or more has been seen, byte offsets are character offsets of the source.
    bool ascii_ = true;
    uint8_t token_ = 0;
    // The last string token: a plain run of the source, or the decoded units when it had escapes or
    // non-ASCII text.
    uint32_t runStart_ = 0;
    uint32_t runEnd_ = 0;
    bool decoded_ = false;
    std::u16string units_;
    double number_ = 0;
};

} // namespace vm
