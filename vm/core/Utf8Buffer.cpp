#include "vm/core/Utf8Buffer.h"

#include "vm/core/String.h"
#include "vm/core/UnicodeUtils.h"

#include "gc/GCHeap.h"

#include <cstring>

namespace vm {

namespace {
char kEmptyText[1] = {0};
}

Utf8Buffer::Utf8Buffer(String* string)
    : text(kEmptyText)
{
    if (!string || string->isEmpty())
        return;
    int32_t length = string->length();
    if (!string->is8Bit()) {
        byteLength = Utf16ToUtf8(string->chars16(), length, nullptr, 0);
        text = static_cast<char*>(gc::GCHeap::systemAlloc(size_t(byteLength) + 1));
        Utf16ToUtf8(string->chars16(), length, reinterpret_cast<uint8_t*>(text), byteLength);
        text[byteLength] = 0;
        return;
    }
    const uint8_t* chars = string->chars8();
    int32_t high = 0;
    for (int32_t i = 0; i < length; ++i)
        high += chars[i] >= 0x80;
    byteLength = length + high;
    text = static_cast<char*>(gc::GCHeap::systemAlloc(size_t(byteLength) + 1));
    if (high == 0) {
        std::memcpy(text, chars, size_t(length));
        string->setAscii();
    } else {
        char* out = text;
        for (int32_t i = 0; i < length; ++i) {
            uint8_t b = chars[i];
            if (b < 0x80) {
                *out++ = char(b);
            } else {
                *out++ = char(0xC0 | (b >> 6));
                *out++ = char(0x80 | (b & 0x3F));
            }
        }
    }
    text[byteLength] = 0;
}

Utf8Buffer::~Utf8Buffer()
{
    if (text != kEmptyText)
        gc::GCHeap::systemFree(text);
}

} // namespace vm
