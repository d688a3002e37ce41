#pragma once

#include <cstdint>

namespace codecs {
class BitmapSink;
class PlayerRules;
}

namespace display {

// Texture containers loaded as pictures: the 3-D layer above sizes and draws their previews.
class TextureImages {
public:
    virtual ~TextureImages() = default;

    // False when the bytes hold no container it takes, or a preview the rules do not allow.
    virtual bool previewSize(const uint8_t* bytes, int32_t length, const codecs::PlayerRules& rules, int32_t& width, int32_t& height,
                             bool& hasAlpha) = 0;
    virtual bool drawPreview(const uint8_t* bytes, int32_t length, const codecs::PlayerRules& rules, codecs::BitmapSink& bitmap) = 0;
};

} // namespace display
