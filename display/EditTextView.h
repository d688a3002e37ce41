#pragma once

#include "display/Geometry.h"
#include "display/TextLineView.h"

#include <cstdint>
#include <string>
#include <vector>

namespace display {

class IGPURenderInterface;
class SCharacter;
struct RenderTransform;

// One glyph of a text field: the outline of an embedded font's glyph with its baseline origin at
// (x, y) in field coordinates, height the em size in twips.
struct EditTextGlyph {
    const SCharacter* font = nullptr;
    int32_t glyph = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t height = 0;
    uint32_t color = 0xff000000;
};

// What a text field shows, in the field's coordinates (twips), back to front: background, selection
// highlights, glyphs (of embedded fonts, then of device faces), border. A colour with alpha 0 is
// not drawn.
struct EditTextPicture {
    SRECT bounds;
    uint32_t backgroundColor = 0;
    uint32_t borderColor = 0;
    uint32_t highlightColor = 0;
    std::vector<SRECT> highlights;
    std::vector<EditTextGlyph> glyphs;
    std::vector<TextLineGlyph> faceGlyphs;
    // The field's glyph settings: embedded glyphs are anti-aliased by the rasterizer's engine when
    // advanced, their stems fitted by the grid-fit type (0 none, 1 pixel, 2 subpixel).
    bool advancedAntiAlias = false;
    int32_t gridFitType = 1;
};

// The text field behind an edit text object: the renderer asks it for the picture on every draw,
// keyboard focus whether it takes typing.
class EditTextView {
public:
    virtual ~EditTextView() = default;
    virtual void paint(EditTextPicture& picture) = 0;
    // Draws the field's device-font text at once through the GPU renderer's own text path, in place
    // of the picture's device faces; false when there is none for the field.
    virtual bool drawDeviceText(IGPURenderInterface&, const RenderTransform&) { return false; }
    virtual bool takesInput() const = 0;
    // The field's text, lines ending in "\r".
    virtual std::u16string text() const = 0;

    // Editing by pointer and keys. Points are the field's own twips; a field that answers none of
    // these is neither selectable nor linked and takes no keys.
    virtual bool selectable() const { return false; }
    virtual bool hasLinks() const { return false; }
    // The link under the point (its URL and target window); false when there is none.
    virtual bool linkAt(SPOINT, std::string&, std::string&) { return false; }
    // A press (start) puts the caret at the point, a drag selects up to it; true when the
    // selection changed.
    virtual bool trackSelection(SPOINT, bool) { return false; }
    virtual bool selectWordAt(SPOINT) { return false; }
    // A key of the keyboard (a key kind for special keys, else the character); true when taken.
    virtual bool keyInput(int32_t, bool, bool) { return false; }
    // The caret's box in the field's twips.
    virtual bool caretBounds(SRECT&) { return false; }
    // The field's own box, which the object shows and measures by; false when the field keeps none
    // and the character's bounds stand.
    virtual bool box(SRECT&) const { return false; }
    // Resizes the box; the text is laid out again for it.
    virtual void setBox(const SRECT&) {}
};

} // namespace display
