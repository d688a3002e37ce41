#pragma once

#include "player/SkellanString.h"

#include <cstdint>

namespace text {

class EDevice;
class EFont;

// The character format of a run of text in a text field: font, face name, hyperlink, colour,
// size, spacing and style flags, with the font metrics cached while flag kMetricsCached is set.
class ECharFormat
{
public:
    enum Flags : uint32_t {
        kBold = 0x1,
        kItalic = 0x2,
        kUnderline = 0x8,
        kJapanese = 0x40, // the font is defined for Shift-JIS text
        kKerning = 0x100,
        kMetricsCached = 0x4000,
    };
    static constexpr int32_t kFaceSize = 32;
    static constexpr int32_t kOldContentUrlLength = 128;

    ECharFormat();
    ECharFormat(const ECharFormat& other);
    ECharFormat& operator=(const ECharFormat& other);
    ~ECharFormat();

    void assign(const ECharFormat& other);
    // Same font, face (ASCII case folded), link, size, colour, spacing and flags (but the cached bit).
    bool operator==(const ECharFormat& other) const;
    // The same without face and link: the formats draw alike.
    bool rendersLike(const ECharFormat& other) const;

    void invalidateMetrics();
    // Content of version 7 or earlier (newContent false) keeps at most 128 bytes of the link, cut
    // on a UTF-8 character boundary.
    void setUrl(const char* url, bool newContent);
    void setFace(const char* face);
    void setFontName(const char* name, int32_t contentVersion);
    // The engine's default format: the name, size, whole flags word and colour, no face or link.
    void set(const char* name, int32_t size, uint32_t flags, uint32_t color, int32_t contentVersion);
    // Fills the metrics through the device unless they are cached.
    void ensureMetrics(EDevice& device, int32_t contentVersion);

    // Always set; owned, destroyed with EFont::release.
    EFont* font;
    char face[kFaceSize] = {};
    player::SkellanString url;
    player::SkellanString target;
    uint32_t flags = 0;
    uint32_t color = 0xff000000;
    // Twips, stored negated (12 points is -240); -1 when not set.
    int32_t size = -1;
    int32_t letterSpacing = 0;
    int32_t ascent = -1;
    int32_t descent = 0;
    // The point size for device fonts; -1 when not computed.
    int32_t thirdMetric = -1;
};

} // namespace text
