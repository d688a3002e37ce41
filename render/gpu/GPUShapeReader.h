#pragma once

#include <cstdint>
#include <memory>

namespace display {
class ScriptPlayer;
}

namespace render {

class GPUShape;
class GPUShapeBuilder;

// Turns a shape's tag data (style arrays and shape records) into GPU geometry through the
// renderer's builder: one GPUShape per style set, linked through next.
class GPUShapeReader
{
public:
    struct Options
    {
        // ShapeParser line style form: 0 plain, 1 flags byte, 2 the second line style record.
        uint8_t lineStyleForm = 0;
        bool alpha = false;
        bool wideArithmetic = false;
        // Where bitmap fills look their bitmaps up; none makes every bitmap fill a stand-in.
        display::ScriptPlayer* movie = nullptr;
    };

    // The shapes of the bytes [start, end) of data; null when a style or record is malformed.
    static std::unique_ptr<GPUShape> readShape(GPUShapeBuilder& builder, const uint8_t* data, int32_t start, int32_t end,
                                               const Options& options);
};

} // namespace render
