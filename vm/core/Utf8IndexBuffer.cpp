#include "vm/core/Utf8IndexBuffer.h"

#include "vm/core/String.h"

namespace vm {

namespace {
// Bytes of the UTF-8 sequence a lead byte starts.
int32_t sequenceLength(uint8_t lead)
{
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}
} // namespace

Utf8IndexBuffer::Utf8IndexBuffer(String* string)
    : Utf8Buffer(string)
    , charCount(string ? string->length() : 0)
    , ascii(byteLength == charCount)
{
}

void Utf8IndexBuffer::walkTo(bool byCharacter, int32_t target)
{
    int32_t current = byCharacter ? cursorIndex : cursorOffset;
    if (target < current) {
        cursorIndex = 0;
        cursorOffset = 0;
    }
    while (cursorOffset < byteLength && (byCharacter ? cursorIndex : cursorOffset) < target) {
        int32_t step = sequenceLength(uint8_t(text[cursorOffset]));
        // A four-byte sequence holds two UTF-16 units.
        cursorIndex += step == 4 ? 2 : 1;
        cursorOffset += step;
    }
}

int32_t Utf8IndexBuffer::charToByteOffset(int32_t index)
{
    if (ascii || index <= 0 || index >= charCount)
        return index;
    walkTo(true, index);
    return cursorOffset;
}

int32_t Utf8IndexBuffer::byteToCharIndex(int32_t offset)
{
    if (ascii || offset <= 0 || offset >= byteLength)
        return offset;
    walkTo(false, offset);
    return cursorIndex;
}

} // namespace vm
