#pragma once

#include "vm/core/Utf8Buffer.h"

namespace vm {

// A UTF-8 copy that also converts between character indexes and byte
// offsets, walking from a remembered position.
class Utf8IndexBuffer : public Utf8Buffer {
public:
    explicit Utf8IndexBuffer(String* string);

    int32_t charToByteOffset(int32_t index);
    int32_t byteToCharIndex(int32_t offset);

private:
    void walkTo(bool byCharacter, int32_t target);

    int32_t charCount;
    bool ascii;
    int32_t cursorIndex = 0;
    int32_t cursorOffset = 0;
};

} // namespace vm
