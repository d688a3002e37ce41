#pragma once

#include <cstdint>
#include <memory>

namespace display {
class SCharacter;
class ScriptPlayer;
} // namespace display

namespace render {

class GPUMorphPath;
class GPUMorphPathRecorder;
class GPUShape;
class GPUShapeBuilder;
class GPUTexture;

// Turns a shape's tag data (style arrays and shape records) into GPU geometry through the
// renderer's builder: one GPUShape per style set, linked through next.
class GPUShapeReader
{
public:
    // Gives bitmap fills their textures.
    class TextureSource
    {
    public:
        // The texture of a bitmap character, or none when it cannot be drawn.
        virtual GPUTexture* bitmapTexture(display::SCharacter& bitmap) = 0;

    protected:
        ~TextureSource() = default;
    };

    struct Options
    {
        // ShapeParser line style form: 0 plain, 1 flags byte, 2 the second line style record.
        uint8_t lineStyleForm = 0;
        bool alpha = false;
        bool wideArithmetic = false;
        // The shape's flag for filling single fills by non-zero winding.
        bool nonZero = false;
        // Where bitmap fills look their bitmaps up and get their textures; without both every
        // bitmap fill is a stand-in.
        display::ScriptPlayer* movie = nullptr;
        TextureSource* textures = nullptr;
    };

    // The shapes of the bytes [start, end) of data; null when a style or record is malformed.
    static std::unique_ptr<GPUShape> readShape(GPUShapeBuilder& builder, const uint8_t* data, int32_t start, int32_t end,
                                               const Options& options);
    // One glyph outline of an embedded font (shape records only) at [start, end) of data: a single
    // fill filled by winding, no lines; null when its records are malformed.
    static std::unique_ptr<GPUShape> readGlyph(GPUShapeBuilder& builder, const uint8_t* data, int32_t start, int32_t end,
                                               bool wideArithmetic);
    // The morph shape of the bytes [start, end) of data, recorded with its start and end points;
    // null when a style is malformed or of a kind morphs do not have.
    static std::unique_ptr<GPUMorphPath> readMorphShape(GPUMorphPathRecorder& recorder, const uint8_t* data, int32_t start, int32_t end,
                                                        const Options& options);
};

} // namespace render
