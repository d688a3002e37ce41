#pragma once

#include "display/EditTextView.h"
#include "text/device/DeviceGlyphSink.h"
#include "text/natives/ScaledFaces.h"

#include <functional>
#include <memory>

namespace display {
class ScriptPlayer;
}

namespace text {

class CGTextDevice;
class EmbeddedFontDevice;
class FieldTextPlayer;
class RichEdit;
class TextEngineGlobals;

// A field as the renderer sees it. The view gives the field its device: the movie's embedded
// fonts when the field embeds them, else the device's fonts through the font engine (none without
// an engine). Embedded glyphs are painted from the font characters, device glyphs from their
// faces' outlines; a field that since took a device of someone else's paints its box only.
class FieldView final : public display::EditTextView, private DeviceGlyphSink
{
public:
    // selectionShown answers whether the live selection is highlighted.
    FieldView(RichEdit& field, display::ScriptPlayer* movie, TextEngineGlobals* engine,
              std::function<bool()> selectionShown);
    ~FieldView() override;
    FieldView(const FieldView&) = delete;
    FieldView& operator=(const FieldView&) = delete;

    // Gives the field the device its embedFonts flag asks for, unless it has that one.
    void fitDevice();
    // The anti-aliasing asked for, as the script object resolves it; without a source, none.
    struct GlyphSettings {
        bool advancedAntiAlias = false;
        int32_t gridFitType = 1;
    };
    void setGlyphSettings(std::function<GlyphSettings()> settings) { glyphSettings_ = std::move(settings); }
    void paint(display::EditTextPicture& picture) override;
    // Through the text renderer serving the GPU renderer, when there is one and the field shows
    // device fonts.
    bool drawDeviceText(display::IGPURenderInterface& gpu, const display::RenderTransform& transform) override;
    // An input field: one that is not read-only.
    bool takesInput() const override;
    std::u16string text() const override;
    bool selectable() const override;
    bool hasLinks() const override;
    bool linkAt(display::SPOINT point, std::string& url, std::string& target) override;
    bool trackSelection(display::SPOINT point, bool start) override;
    bool selectWordAt(display::SPOINT point) override;
    bool keyInput(int32_t key, bool special, bool shift) override;
    bool caretBounds(display::SRECT& out) override;
    bool box(display::SRECT& out) const override;
    void setBox(const display::SRECT& box) override;
    RichEdit& field() { return field_; }

private:
    display::SPOINT inField(display::SPOINT point) const;
    void beginRun(int32_t x, int32_t y, double pointSize, uint32_t color) override;
    void placeGlyph(fonts::FontFace* face, uint16_t glyph, double pen) override;

    RichEdit& field_;
    display::ScriptPlayer* movie_;
    TextEngineGlobals* engine_;
    std::function<bool()> selectionShown_;
    std::function<GlyphSettings()> glyphSettings_;
    std::unique_ptr<FieldTextPlayer> devicePlayer_;
    EmbeddedFontDevice* embedded_ = nullptr;
    CGTextDevice* deviceFonts_ = nullptr;
    ScaledFaces faces_;

    // The picture being painted and the device run being placed into it.
    display::EditTextPicture* picture_ = nullptr;
    display::TextLineGlyph run_;
    int32_t runSize_ = 0;
};

} // namespace text
