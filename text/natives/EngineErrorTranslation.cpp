#include "text/natives/EngineErrorTranslation.h"

#include "vm/core/ErrorMessages.h"
#include "vm/types/Toplevel.h"

namespace text {

namespace {
constexpr int32_t kOutOfMemoryError = 1000;
constexpr int32_t kLayoutFailedError = 2161;
}

int32_t scriptErrorIdFor(fonts::EngineError code)
{
    switch (fonts::errorKind(code)) {
    case fonts::ErrorKind::none:
        return 0;
    case fonts::ErrorKind::outOfMemory:
        return kOutOfMemoryError;
    default:
        return kLayoutFailedError;
    }
}

void throwEngineError(fonts::EngineError code, vm::Toplevel* toplevel)
{
    const int32_t errorId = scriptErrorIdFor(code);
    if (errorId)
        toplevel->throwError(int32_t(vm::BuiltinErrorClass::Error), errorId);
}

} // namespace text
