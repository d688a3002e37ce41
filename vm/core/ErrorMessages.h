#pragma once

#include <cstdint>

namespace vm {

struct ErrorMessageEntry {
    int32_t id;
    int32_t textIndex;
};

// The builtin error classes by their class index in the builtin block.
enum class BuiltinErrorClass : int32_t {
    Error = 17,
    RangeError = 20,
    ReferenceError = 21,
    TypeError = 24,
    URIError = 25,
    VerifyError = 26,
    ArgumentError = 28,
    IOError = 29,
    MemoryError = 30,
    IllegalOperationError = 31,
    EOFError = 32,
};

// The VM's message table: ids sorted ascending, one text array per
// language (English only, index 0).
const ErrorMessageEntry* vmErrorIds();
int32_t vmErrorCount();
const char* const* vmErrorTexts(int32_t language);

// Binary search of a sorted id table; the template in UTF-8, or null.
const char* findMessageText(int32_t errorId, const ErrorMessageEntry* ids, const char* const* texts, int32_t count);

} // namespace vm
