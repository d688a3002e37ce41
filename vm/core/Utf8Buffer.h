#pragma once

#include <cstdint>

namespace vm {

class String;

// A temporary NUL-terminated UTF-8 copy of a String; frees its storage when
// it goes. An empty or absent string allocates nothing.
class Utf8Buffer {
public:
    explicit Utf8Buffer(String* string);
    ~Utf8Buffer();
    Utf8Buffer(const Utf8Buffer&) = delete;
    Utf8Buffer& operator=(const Utf8Buffer&) = delete;

    const char* c_str() const { return text; }
    int32_t length() const { return byteLength; }

protected:
    char* text;
    int32_t byteLength = 0;
};

} // namespace vm
