#pragma once

#include "display/FontFace.h"
#include "display/MovieRecords.h"
#include "display/render/CharacterGeometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace display {

class SBitmapCore;
class ScriptPlayer;

// One character definition: a record that points into the movie buffer by position.
// Positions rather than pointers keep records valid while the movie buffer grows.
class SCharacter {
public:
    enum Kind : int32_t {
        Shape = 0,
        Bitmap = 1,
        Button = 2,
        Font = 3,
        StaticText = 4,
        Sound = 5,
        Sprite = 6,
        MorphShape = 7,
        EditText = 9,
        Video = 10,
        BitmapShape = 12,
        BinaryData = 13,
        TextLine = 14,
        ImportAlias = 96,
        RuntimePlaceholder = 97,
        RootPlaceholder = 98,
    };
    static constexpr uint16_t textLineId = 0xFFF1;
    static constexpr uint16_t retiredId = 0xFFF3;
    static constexpr uint16_t bitmapShapeId = 0xFFF4;
    static constexpr uint16_t runtimeSpriteId = 0xFFFC;
    // The object a movie loaded into a clip shows itself through.
    static constexpr uint16_t loadedMovieId = 0xFFFD;
    static constexpr uint16_t rootPlaceholderId = 0xFFFE;
    static constexpr uint8_t privateRecord = 1;
    // A script class is linked to the character.
    static constexpr uint8_t hasLinkedClass = 2;

    SCharacter(ScriptPlayer* movie, uint16_t id, int32_t kind) : movie(movie), kind(kind), id(id) {}

    // A (position, length) range of the movie buffer; length -1 means none.
    struct Range {
        int32_t position = 0;
        int32_t length = -1;
        bool present() const { return length >= 0; }
    };

    struct ZoneRecord {
        uint32_t zone1 = 0;
        uint32_t zone2 = 0;
        uint8_t mask = 0;
    };

    struct FontFields {
        Range info;
        uint16_t glyphCount = 0;
        uint8_t flags = 0;
        uint8_t language = 0;
        std::vector<SRECT> boundsTable;
        std::unordered_map<uint32_t, int16_t> kerning;
        std::unique_ptr<std::unordered_map<uint16_t, ZoneRecord>> zones;
        uint8_t thicknessHint = 0;
        // From the font's own tag, or its font-info tag for the first form.
        std::string name;
        bool isFont4 = false;
        uint8_t infoTagCode = 0;
        // The fourth form's face of the font engine, asked for once, and the lowest code of each of
        // its glyphs (0xffff: none), made on first use.
        std::unique_ptr<FontFace> face;
        bool faceRequested = false;
        std::vector<uint16_t> codeOfGlyph;
    };

    struct VideoFields {
        uint16_t frameCount = 0;
        std::vector<int32_t> framePositions;
        std::vector<int32_t> frameLengths;
        int32_t lastShownFrame = -1;
        uint8_t codecId = 0;
        uint8_t flags = 0;
    };

    SRECT edgeBounds;
    SRECT bounds;
    Range scalingGrid;
    SCharacter* next = nullptr;
    ScriptPlayer* movie;
    std::string exportName;
    Range data;
    // The character an import alias stands for.
    SCharacter* aliasTarget = nullptr;
    int32_t kind;
    uint16_t id;
    uint8_t flags = 0;
    uint8_t tagCode = 0;
    int32_t dataOffset = 0;

    // Kind-specific fields.
    uint8_t shapeFlags = 0;
    Range buttonSound;
    Range buttonCxform;
    uint8_t trackAsMenu = 0;
    Range textSettings;
    uint8_t soundFormat = 0;
    uint32_t soundSampleCount = 0;
    int32_t soundLatencySeek = 0;
    bool soundInternal = false;
    uint16_t spriteFrameCount = 0;
    int32_t spriteTagStreamLength = 0;
    bool initActionsDone = false;
    SRECT endBounds;
    SRECT endEdgeBounds;
    uint8_t morphFlags = 0;
    SCharacter* bitmap = nullptr;
    // A bitmap character's pixels; shared with the objects and fills that show them.
    std::shared_ptr<SBitmapCore> bitmapCore;
    // How a bitmap shape draws its bitmap: pixel snapping 0 never, 1 always, 2 when drawn unscaled.
    uint8_t pixelSnapping = 2;
    bool smoothing = false;
    std::unique_ptr<FontFields> font;
    std::unique_ptr<VideoFields> video;
    // Shapes, morphs and a font's glyphs drawn by the GPU renderer: a cache, not part of what the
    // character is, so drawing a character it only reads fills it.
    mutable std::unique_ptr<CharacterGeometry> gpuGeometry;
};

} // namespace display
