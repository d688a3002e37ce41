#include "text/field/EmbeddedFontDevice.h"

#include "display/EditTextView.h"
#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "text/device/EChar.h"
#include "text/device/ECharFormat.h"
#include "text/device/EFont.h"

#include <string>

namespace text {

EmbeddedFontDevice::EmbeddedFontDevice(DeviceTextField* owner, display::ScriptPlayer* movie)
    : EDevice(owner), movie_(movie)
{
}

const EmbeddedFontDevice::Layout* EmbeddedFontDevice::layoutOf(const display::SCharacter* font)
{
    if (const auto found = layouts_.find(font); found != layouts_.end())
        return &found->second;
    return &layouts_.emplace(font, display::FontLayout::read(*font)).first->second;
}

void EmbeddedFontDevice::setFormat(const ECharFormat& format, int32_t contentVersion)
{
    height_ = format.size < 0 ? -format.size : 240;
    letterSpacing_ = format.letterSpacing;
    font_ = nullptr;
    layout_ = nullptr;
    if (!movie_ || !format.font)
        return;
    const player::SkellanString& name = format.font->nameFor(contentVersion);
    if (!name.text())
        return;
    const uint32_t style = ((format.flags & ECharFormat::kBold) ? 1 : 0) | ((format.flags & ECharFormat::kItalic) ? 2 : 0);
    font_ = movie_->findFont(std::string(name.text(), size_t(name.length())), style, false, true);
    if (font_)
        layout_ = layoutOf(font_);
}

int32_t EmbeddedFontDevice::advanceOf(uint16_t code, int32_t& glyph) const
{
    glyph = -1;
    if (!layout_)
        return 0;
    const auto found = layout_->glyphOfCode.find(code);
    if (found == layout_->glyphOfCode.end())
        return 0;
    glyph = found->second;
    return int32_t(int64_t(layout_->advances[found->second]) * height_ / layout_->unitsPerEm);
}

int32_t EmbeddedFontDevice::deviceMeasureRun(const EChar* chars, int32_t count, int32_t, float* lineHeight)
{
    int64_t twips = 0;
    int32_t glyph;
    for (int32_t i = 0; i < count; ++i)
        twips += advanceOf(chars[i].code, glyph);
    if (lineHeight) {
        int32_t ascent, descent, size;
        deviceFontMetrics(&ascent, &descent, &size);
        *lineHeight = float(ascent + descent);
    }
    return int32_t((twips + 10) / 20);
}

void EmbeddedFontDevice::deviceDrawRun(const EChar* chars, int32_t count, uint32_t color, int32_t, int32_t x, int32_t y)
{
    if (!picture_ || !font_)
        return;
    int32_t glyph;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t advance = advanceOf(chars[i].code, glyph);
        if (glyph >= 0)
            picture_->glyphs.push_back({font_, glyph, x, y, height_, color});
        x += advance + letterSpacing_;
    }
}

void EmbeddedFontDevice::deviceFontMetrics(int32_t* ascent, int32_t* descent, int32_t* size)
{
    const bool measured = layout_ && layout_->ascent + layout_->descent > 0;
    *ascent = measured ? int32_t((int64_t(layout_->ascent) * height_ / layout_->unitsPerEm + 10) / 20) : 0;
    *descent = measured ? int32_t((int64_t(layout_->descent) * height_ / layout_->unitsPerEm + 10) / 20) : 0;
    *size = height_ / 20;
}

} // namespace text
