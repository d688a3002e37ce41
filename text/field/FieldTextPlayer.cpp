#include "text/field/FieldTextPlayer.h"

#include "text/natives/TextEngineGlobals.h"

namespace text {

TextEngineContext* FieldTextPlayer::textEngineContext()
{
    fonts::EngineError error = 0;
    return engine_.context(&error);
}

} // namespace text
