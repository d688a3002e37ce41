#pragma once

#include <cstdint>

namespace vm {

class String;

// A temporary zero-terminated 16-bit copy of a String.
class Utf16Buffer {
public:
    explicit Utf16Buffer(String* string);
    ~Utf16Buffer();
    Utf16Buffer(const Utf16Buffer&) = delete;
    Utf16Buffer& operator=(const Utf16Buffer&) = delete;

    const char16_t* units() const { return text; }
    int32_t length() const { return count; }

private:
    char16_t* text;
    int32_t count = 0;
};

} // namespace vm
