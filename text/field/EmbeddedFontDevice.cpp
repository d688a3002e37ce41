#include "text/field/EmbeddedFontDevice.h"

#include "display/EditTextView.h"
#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "text/device/EChar.h"
#include "text/device/ECharFormat.h"
#include "text/device/EFont.h"

#include <string>

namespace text {

namespace {

constexpr uint8_t kFontDefineFont3Code = 75;
constexpr uint8_t kFontHasLayout = 0x80;
constexpr uint8_t kFontWideOffsets = 0x08;
constexpr uint8_t kFontWideCodes = 0x04;

} // namespace

EmbeddedFontDevice::EmbeddedFontDevice(DeviceTextField* owner, display::ScriptPlayer* movie)
    : EDevice(owner), movie_(movie)
{
}

const EmbeddedFontDevice::Layout* EmbeddedFontDevice::layoutOf(const display::SCharacter* font)
{
    if (const auto found = layouts_.find(font); found != layouts_.end())
        return &found->second;
    Layout& made = layouts_[font];
    const display::SCharacter::FontFields* fields = font->font.get();
    const uint8_t* bytes = font->movie ? font->movie->movieBytes() : nullptr;
    if (!fields || !bytes || fields->isFont4 || !(fields->flags & kFontHasLayout) || !font->data.present())
        return &made;
    made.unitsPerEm = font->tagCode == kFontDefineFont3Code ? 20480 : 1024;
    const int64_t count = fields->glyphCount;
    const int64_t length = font->data.length;
    const uint8_t* data = bytes + font->data.position;
    const auto u16 = [data](int64_t at) { return uint16_t(data[at] | data[at + 1] << 8); };
    const int64_t entrySize = (fields->flags & kFontWideOffsets) ? 4 : 2;
    const int64_t codeEntry = count * entrySize;
    if (codeEntry + entrySize > length)
        return &made;
    int64_t codes = u16(codeEntry);
    if (entrySize == 4)
        codes |= int64_t(u16(codeEntry + 2)) << 16;
    const int64_t codeSize = (fields->flags & kFontWideCodes) ? 2 : 1;
    const int64_t advancesAt = codes + count * codeSize + 6;
    if (advancesAt + count * 2 > length)
        return &made;
    for (int64_t i = 0; i < count; ++i)
        made.glyphOfCode.emplace(codeSize == 2 ? u16(codes + 2 * i) : data[codes + i], uint16_t(i));
    made.ascent = u16(codes + count * codeSize);
    made.descent = u16(codes + count * codeSize + 2);
    made.advances.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i)
        made.advances.push_back(int16_t(u16(advancesAt + 2 * i)));
    return &made;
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
