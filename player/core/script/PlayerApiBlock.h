#pragma once

#include <cstdint>

namespace display {
class ScriptObjectQueries;
}

namespace vm {
struct CompiledBlockDescriptor;
struct NativeClassEntry;
struct NativeMethodEntry;
}

namespace player {

// The indexes of the player API classes the player core builds itself; -1 for a class the block
// does not have.
struct PlayerClassIds {
    // The errors the engine raises itself: stack exhaustion (1023), stuck scripts (1502, 1503) and
    // invalid content (2136).
    int32_t stackOverflowError = -1;
    int32_t scriptTimeoutError = -1;
    int32_t invalidSwfError = -1;
    int32_t point = -1;
    int32_t rectangle = -1;
    int32_t matrix = -1;
    int32_t colorTransform = -1;
    int32_t vector3D = -1;
    int32_t matrix3D = -1;
    int32_t perspectiveProjection = -1;
    int32_t frameLabel = -1;
    int32_t loaderInfo = -1;
    int32_t xmlDocument = -1;
    int32_t worker = -1;
    int32_t workerDomain = -1;
    int32_t messageChannel = -1;
    // The display classes the player gives placed objects and the stage.
    int32_t displayObject = -1;
    int32_t stage = -1;
    int32_t sprite = -1;
    int32_t movieClip = -1;
    int32_t shape = -1;
    int32_t morphShape = -1;
    int32_t simpleButton = -1;
    int32_t textField = -1;
    int32_t staticText = -1;
    int32_t video = -1;
    int32_t bitmap = -1;
    // The filter classes: the base and one per engine filter kind.
    int32_t bitmapFilter = -1;
    int32_t dropShadowFilter = -1;
    int32_t glowFilter = -1;
    int32_t blurFilter = -1;
    int32_t bevelFilter = -1;
    int32_t gradientBevelFilter = -1;
    int32_t gradientGlowFilter = -1;
    int32_t convolutionFilter = -1;
    int32_t colorMatrixFilter = -1;
    int32_t displacementMapFilter = -1;
    int32_t shaderFilter = -1;
};

// The player API block as its generator wrote it: the block and its native tables. The player's
// core loads it once and gives every toplevel an environment of it; class counts come from here.
struct PlayerApiBlock {
    const char* const* versionedUris;
    vm::CompiledBlockDescriptor* descriptor;
    uint32_t methodCount;
    uint32_t classCount;
    const vm::NativeMethodEntry* nativeMethods;
    const vm::NativeClassEntry* nativeClasses;
    PlayerClassIds classIds;
    // The display classes' answers for pointer input; the player's display tree asks them.
    display::ScriptObjectQueries* scriptQueries = nullptr;
};

} // namespace player
