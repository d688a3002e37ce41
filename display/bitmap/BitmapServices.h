#pragma once

namespace codecs {
class PlayerRules;
}

namespace display {

class BackgroundDecodeQueue;
class BitmapCache;
class TextureImages;

// What the bitmap layer needs of its player: the recency cache, the rules the decoders apply, the
// bad-content report and the background worker.
class BitmapServices {
public:
    virtual ~BitmapServices() = default;

    virtual BitmapCache& bitmapCache() = 0;
    virtual const codecs::PlayerRules& decoderRules() const = 0;
    // Malformed bitmap data.
    virtual void reportBadContent() = 0;
    // The player's background worker; without one, loaded images decode when first drawn.
    virtual BackgroundDecodeQueue* backgroundDecodeQueue() { return nullptr; }
    // Who draws loaded texture containers; null: they stay empty.
    virtual TextureImages* textureImages() { return nullptr; }
};

} // namespace display
