#include "vm/core/Utf16Buffer.h"

#include "vm/core/String.h"

#include "gc/GCHeap.h"

namespace vm {

namespace {
char16_t kEmptyUnits[1] = {0};
}

Utf16Buffer::Utf16Buffer(String* string)
    : text(kEmptyUnits)
{
    if (!string || string->isEmpty())
        return;
    count = string->length();
    text = static_cast<char16_t*>(gc::GCHeap::systemAlloc(sizeof(char16_t) * (size_t(count) + 1)));
    for (int32_t i = 0; i < count; ++i)
        text[i] = char16_t(string->charAt(i));
    text[count] = 0;
}

Utf16Buffer::~Utf16Buffer()
{
    if (text != kEmptyUnits)
        gc::GCHeap::systemFree(text);
}

} // namespace vm
