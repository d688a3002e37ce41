#include "text/field/FieldView.h"

#include "display/ScriptPlayer.h"
#include "fonts/core/FontFace.h"
#include "text/device/CGTextDevice.h"
#include "text/field/EmbeddedFontDevice.h"
#include "text/field/FieldTextPlayer.h"
#include "text/field/RichEdit.h"
#include "text/natives/TextEngineGlobals.h"
#include "text/natives/TextLinePainter.h"

#include <cmath>
#include <utility>

namespace text {

FieldView::FieldView(RichEdit& field, display::ScriptPlayer* movie, TextEngineGlobals* engine,
                     std::function<bool()> selectionShown)
    : field_(field), movie_(movie), engine_(engine), selectionShown_(std::move(selectionShown))
{
    fitDevice();
}

FieldView::~FieldView() = default;

void FieldView::fitDevice()
{
    if (field_.usesEmbeddedFonts()) {
        if (embedded_ && field_.device() == embedded_)
            return;
        embedded_ = new EmbeddedFontDevice(&field_, movie_);
        deviceFonts_ = nullptr;
        field_.setDevice(embedded_);
        return;
    }
    if ((deviceFonts_ && field_.device() == deviceFonts_) || !engine_)
        return;
    if (!devicePlayer_)
        devicePlayer_ = std::make_unique<FieldTextPlayer>(*engine_, !movie_ || movie_->version() >= 8);
    deviceFonts_ = new CGTextDevice(&field_, devicePlayer_.get());
    embedded_ = nullptr;
    field_.setDevice(deviceFonts_);
}

void FieldView::paint(display::EditTextPicture& picture)
{
    EmbeddedFontDevice* embedded = field_.device() == embedded_ ? embedded_ : nullptr;
    CGTextDevice* deviceFonts = field_.device() == deviceFonts_ ? deviceFonts_ : nullptr;
    picture_ = &picture;
    if (glyphSettings_) {
        const GlyphSettings settings = glyphSettings_();
        picture.advancedAntiAlias = settings.advancedAntiAlias;
        picture.gridFitType = settings.gridFitType;
    }
    if (embedded)
        embedded->setPicture(&picture);
    if (deviceFonts)
        deviceFonts->setGlyphSink(this);
    field_.paint(picture, selectionShown_());
    if (embedded)
        embedded->setPicture(nullptr);
    if (deviceFonts)
        deviceFonts->setGlyphSink(nullptr);
    picture_ = nullptr;
}

void FieldView::beginRun(int32_t x, int32_t y, double pointSize, uint32_t color)
{
    run_.x = x;
    run_.y = y;
    run_.color = color;
    // Outline sizes are Fixed11 pixels; the field's points are its pixels.
    runSize_ = int32_t(std::lround(pointSize * 2048));
}

void FieldView::placeGlyph(fonts::FontFace* face, uint16_t glyph, double pen)
{
    // Glyph 0 is the face's missing glyph: no fallback had the character either.
    if (!glyph || !picture_ || !engine_)
        return;
    fonts::EngineError error = 0;
    display::FontFace* scaled = faces_.of(face, engine_->context(&error));
    if (!scaled)
        return;
    display::TextLineGlyph placed = run_;
    placed.face = scaled;
    placed.glyph = glyph;
    placed.outline = TextLinePainter::outlineMatrix(runSize_, 0, face->syntheticItalic());
    placed.x = run_.x + int32_t(std::lround(pen * 20));
    picture_->faceGlyphs.push_back(placed);
}

bool FieldView::takesInput() const
{
    return !(field_.flags() & RichEdit::kReadOnly);
}

std::u16string FieldView::text() const
{
    return field_.text();
}

} // namespace text
