#pragma once

#include <memory>
#include <unordered_map>

namespace display {
class FontFace;
}

namespace fonts {
class ScaledFontFace;
struct FontFace;
}

namespace text {

class TextEngineContext;

// Engine faces as the display tree draws their glyph outlines: each face scaled through the glyph
// scaler made on its first glyph, kept for as long as the owner draws.
class ScaledFaces
{
public:
    ScaledFaces();
    ~ScaledFaces();
    ScaledFaces(const ScaledFaces&) = delete;
    ScaledFaces& operator=(const ScaledFaces&) = delete;

    // The face's scaled form, made with the context's allocator on first use; null without a
    // context.
    display::FontFace* of(fonts::FontFace* face, TextEngineContext* context);

private:
    std::unordered_map<fonts::FontFace*, std::unique_ptr<fonts::ScaledFontFace>> faces_;
};

} // namespace text
