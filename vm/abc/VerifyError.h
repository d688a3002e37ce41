#pragma once

#include <cstdint>

namespace vm {

class String;
class VMCore;

// Raises a script VerifyError with the message of errorId. Until the
// Toplevel owns the error classes, this goes through the core's error table.
[[noreturn]] void throwVerifyError(VMCore* core, int32_t errorId, String* a1 = nullptr, String* a2 = nullptr);

} // namespace vm
