#pragma once

// Dispatchers of the first-generation display classes, each reached through the native class
// table by its class number.
#include "legacy/LegacyNativeCall.h"
#include "legacy/ScriptAtom.h"

#include <cstdint>

namespace legacy {

class LegacyNativeHost;

// The display node's blend-mode byte names, 0 "opaque" to 14 "hardlight"; null past them.
const char* blendModeName(int index);
// Undefined and null give 1; a number in 1..15 is taken as it is; a text equal to a name gives
// its index. Anything else fails and leaves `out` alone.
bool blendModeFromValue(LegacyNativeHost& host, ScriptAtom value, std::uint8_t& out);

// Class 105: button objects.
struct LegacyButton {
    static void dispatch(LegacyNativeCall& call);
};

// Class 667: video objects.
struct LegacyVideo {
    static void dispatch(LegacyNativeCall& call);
};

// Class 1021: outlines of redrawn regions.
struct LegacyRedrawRegions {
    static void dispatch(LegacyNativeCall& call);
};

// Class 13: the input-method editor.
struct LegacyIme {
    static void dispatch(LegacyNativeCall& call);
};

// Class 1999: whether the calling movie's view takes text input.
struct LegacyViewQuery {
    static void dispatch(LegacyNativeCall& call);
};

// Class 901: the drawing API of clips.
struct LegacyDrawing {
    static void dispatch(LegacyNativeCall& call);
};

// Class 700: colour objects.
struct LegacyColor {
    static void dispatch(LegacyNativeCall& call);
};

// Class 113: style sheet objects.
struct LegacyStyleSheet {
    static void dispatch(LegacyNativeCall& call);
};

// Class 666: the Stage of the calling movie.
struct LegacyStage {
    static void dispatch(LegacyNativeCall& call);
};

}  // namespace legacy
