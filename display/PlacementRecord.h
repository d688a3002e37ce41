#pragma once

#include "display/MovieRecords.h"

#include <cstdint>
#include <string>

namespace display {

class SCharacter;
class ScriptThread;

// What a placement tag asks of the display list.
struct PlacementRecord {
    enum Flags : uint32_t {
        Move = 0x0001,
        HasCharacter = 0x0002,
        HasMatrix = 0x0004,
        HasColorTransform = 0x0008,
        HasRatio = 0x0010,
        HasName = 0x0020,
        HasClipDepth = 0x0040,
        HasClipActions = 0x0080,
        HasFilterList = 0x0100,
        HasBlendMode = 0x0200,
        HasCacheAsBitmap = 0x0400,
        HasClassName = 0x0800,
        HasImage = 0x1000,
        HasVisible = 0x2000,
        OpaqueBackground = 0x4000,
        // A movie to be copied for a kind-97 character.
        CopyMovie = 0x10000,
        // Created by a script call (attach, duplicate, create).
        ScriptCreated = 0x20000,
    };

    uint32_t flags = 0;
    int32_t depth = 0;
    SCharacter* character = nullptr;
    MATRIX matrix;
    ColorTransform colorTransform;
    uint16_t ratio = 0;
    std::string name;
    uint16_t clipDepth = 0;
    // The filter list's bytes lie at filterData + filterPosition (decoded by the display list).
    const uint8_t* filterData = nullptr;
    int32_t filterPosition = 0;
    int32_t filterLength = 0;
    uint8_t blendMode = 1;
    uint8_t cacheAsBitmap = 0;
    uint8_t visible = 1;
    uint32_t opaqueBackground = 0;
    // The clip-action bytes lie at clipActionsData + clipActionsPosition.
    const uint8_t* clipActionsData = nullptr;
    int32_t clipActionsPosition = 0;
    int32_t clipActionsLength = 0;
    int32_t clipActionsFileOffset = 0;
    int32_t movieVersion = 0;
    bool hasMetadata = false;
    ScriptThread* timeline = nullptr;
    // The transform belongs to script from the start.
    uint8_t scriptOwned = 0;
    // Root-relative paths of first-generation script stop at the new clip.
    uint8_t lockRoot = 0;
    // The first-generation initialisation object of attach and duplicate (the legacy model's).
    void* initObject = nullptr;
    int32_t clipEventFlags = 0;
    int32_t clipActionVersion = 0;
};

} // namespace display
