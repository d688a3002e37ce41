#include "text/field/EmbeddedFontDevice.h"

#include "display/EditTextView.h"
#include "display/PlayerServices.h"
#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "text/device/DeviceTextField.h"
#include "text/device/EChar.h"
#include "text/device/ECharFormat.h"
#include "text/device/EFont.h"
#include "text/device/GlyphSettings.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace text {

EmbeddedFontDevice::EmbeddedFontDevice(DeviceTextField* owner, display::ScriptPlayer* movie)
    : EDevice(owner), movie_(movie)
{
}

EmbeddedFontDevice::~EmbeddedFontDevice()
{
    for (auto& [font, known] : layouts_) {
        if (known.lender)
            display::ScriptPlayer::releaseHandle(known.lender);
    }
}

namespace {

// A movie cleared for the script loader stays alive but has left the chain, and its characters
// with it.
bool inPlayerChain(const display::ScriptPlayer* movie, const display::PlayerServices* player)
{
    if (!movie || !player)
        return false;
    for (const display::ScriptPlayer* head : {player->firstLevel(), player->firstLoaderMovie()}) {
        for (const display::ScriptPlayer* m = head; m; m = m->nextLevel) {
            if (m == movie)
                return true;
        }
    }
    return false;
}

} // namespace

void EmbeddedFontDevice::forgetUnloadedLenders()
{
    const display::PlayerServices* player = movie_ ? movie_->player() : nullptr;
    for (auto it = layouts_.begin(); it != layouts_.end();) {
        if (it->second.lender && !inPlayerChain(it->second.lender->movie, player)) {
            display::ScriptPlayer::releaseHandle(it->second.lender);
            it = layouts_.erase(it);
        } else {
            ++it;
        }
    }
}

const EmbeddedFontDevice::Layout* EmbeddedFontDevice::layoutOf(const display::SCharacter* font)
{
    if (const auto found = layouts_.find(font); found != layouts_.end())
        return &found->second.layout;
    KnownFont known{display::FontLayout::read(*font), nullptr};
    if (font->movie && font->movie != movie_) {
        known.lender = font->movie->handle();
        ++known.lender->referenceCount;
    }
    return &layouts_.emplace(font, std::move(known)).first->second.layout;
}

void EmbeddedFontDevice::setFormat(const ECharFormat& format, int32_t contentVersion)
{
    // Within a pass no movie loads or goes: a format made current again keeps what it resolved to.
    if (formatValid_ && passDepth_ > 0 && &format == currentFormat_ && contentVersion == currentVersion_)
        return;
    currentFormat_ = &format;
    currentVersion_ = contentVersion;
    formatValid_ = passDepth_ > 0;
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
    // Looked up again for every format: a font another movie lent is found only while that movie
    // is still in the player's chain.
    forgetUnloadedLenders();
    const EmbeddedFontMatch match = matchEmbeddedFont(*movie_, std::string(name.text(), size_t(name.length())), style, true);
    if (match.malformed && movie_->player())
        movie_->player()->reportBadContent();
    font_ = match.font;
    if (font_)
        layout_ = layoutOf(font_);
}

int32_t EmbeddedFontDevice::glyphOf(uint16_t code) const
{
    if (!layout_)
        return -1;
    const auto found = layout_->glyphOfCode.find(code);
    return found == layout_->glyphOfCode.end() ? -1 : found->second;
}

int32_t EmbeddedFontDevice::advanceOf(uint16_t code, int32_t& glyph) const
{
    glyph = glyphOf(code);
    return glyph < 0 ? 0 : int32_t(int64_t(layout_->advances[size_t(glyph)]) * height_ / layout_->unitsPerEm);
}

const display::SCharacter* EmbeddedFontDevice::embeddedFont(int32_t* codeTableOffset)
{
    return font_ && codeTableOffsetOf(*font_, codeTableOffset) ? font_ : nullptr;
}

std::vector<uint16_t> EmbeddedFontDevice::mapGlyphs(const EChar* chars, int32_t count)
{
    std::vector<uint16_t> glyphs(size_t(std::max(count, 0)), kNoGlyph);
    for (int32_t i = 0; i < count; ++i) {
        if (const int32_t glyph = glyphOf(chars[i].code); glyph >= 0)
            glyphs[size_t(i)] = uint16_t(glyph);
    }
    return glyphs;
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
    // The engine's runs step as they were measured, from the run's place in its line.
    GlyphSettings settings;
    display::GlyphCoverageEngine* engine = owner_ ? owner_->antiAliasedRuns(settings) : nullptr;
    const std::vector<double> steps =
        engine ? antiAliasedSteps(chars, count, 0, settings, *engine, x - owner_->lineOrigin()) : std::vector<double>();
    double pen = x;
    int32_t glyph;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t advance = advanceOf(chars[i].code, glyph);
        if (glyph >= 0)
            picture_->glyphs.push_back({font_, glyph, int32_t(std::lround(pen)), y, height_, color});
        pen += steps.empty() ? advance + letterSpacing_ : steps[size_t(i)];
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
