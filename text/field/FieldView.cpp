#include "text/field/FieldView.h"

#include "display/ScriptPlayer.h"
#include "fonts/core/FontFace.h"
#include "text/device/CGTextDevice.h"
#include "text/device/DeviceTextRenderer.h"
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

bool FieldView::drawDeviceText(display::IGPURenderInterface& gpu, const display::RenderTransform& transform)
{
    DeviceTextRenderer* renderer = DeviceTextRenderer::serving(&gpu);
    DeviceBitmap* scratch = renderer ? renderer->scratch() : nullptr;
    if (!scratch || !deviceFonts_ || field_.device() != deviceFonts_)
        return false;
    renderer->setObject(&transform);
    field_.setGpuText(renderer, scratch);
    // Only the runs are drawn: the box, highlights and border are the caller's.
    display::EditTextPicture runsOnly;
    field_.paint(runsOnly, selectionShown_());
    field_.setGpuText(nullptr, nullptr);
    renderer->setObject(nullptr);
    return true;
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

bool FieldView::selectable() const
{
    return !(field_.flags() & RichEdit::kNotSelectable);
}

bool FieldView::hasLinks() const
{
    return field_.hasLinks();
}

bool FieldView::linkAt(display::SPOINT point, std::string& url, std::string& target)
{
    const display::SPOINT at = inField(point);
    return field_.linkAtPoint(at.x, at.y, url, target);
}

bool FieldView::trackSelection(display::SPOINT point, bool start)
{
    const display::SPOINT at = inField(point);
    return field_.trackPointerSelection(at.x, at.y, start);
}

bool FieldView::selectWordAt(display::SPOINT point)
{
    const display::SPOINT at = inField(point);
    return field_.selectWordAtPoint(at.x, at.y);
}

bool FieldView::keyInput(int32_t key, bool special, bool shift)
{
    return field_.keyInput(key, special, shift);
}

bool FieldView::box(display::SRECT& out) const
{
    out = field_.bounds();
    return true;
}

void FieldView::setBox(const display::SRECT& box)
{
    field_.setBounds(box);
}

bool FieldView::caretBounds(display::SRECT& out)
{
    if (!field_.caretBounds(out))
        return false;
    const display::SRECT& bounds = field_.bounds();
    out = {out.xmin + bounds.xmin, out.xmax + bounds.xmin, out.ymin + bounds.ymin, out.ymax + bounds.ymin};
    return true;
}

display::SPOINT FieldView::inField(display::SPOINT point) const
{
    // The engine counts from the field's box, where painting puts its lines.
    return {point.x - field_.bounds().xmin, point.y - field_.bounds().ymin};
}

} // namespace text
