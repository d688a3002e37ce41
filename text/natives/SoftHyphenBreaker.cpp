#include "text/natives/SoftHyphenBreaker.h"

#include "text/natives/TextBlockObject.h"
#include "text/natives/TextScriptHost.h"

#include "fonts/core/Utf16.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/GlyphMapper.h"
#include "fonts/layout/LineBreaker.h"
#include "fonts/layout/ParagraphAnalyzer.h"
#include "fonts/layout/Shaper.h"
#include "text/natives/TextEngineContext.h"
#include "text/natives/TextEngineGlobals.h"

#include <string>

namespace text {

namespace {
constexpr char16_t kSoftHyphen = 0x00AD;
constexpr uint16_t kHyphen = 0x002D;
}


int32_t SoftHyphenBreaker::find(int32_t from, int32_t limit) const
{
    const std::u16string* text = block_.contentText();
    if (!text)
        return -1;
    limit = std::min<int32_t>(limit, int32_t(text->size()));
    for (int32_t i = std::max(from, 0); i < limit; ++i) {
        if ((*text)[size_t(i)] == kSoftHyphen)
            return i;
    }
    return -1;
}

fonts::SoftHyphenBreaker::Points* SoftHyphenBreaker::points(uint32_t wordStart, uint32_t wordEnd)
{
    const int32_t found = find(int32_t(wordStart) + 1, int32_t(wordEnd) - 1);
    if (found < 0)
        return nullptr;
    wordStart_ = int32_t(wordStart);
    wordEnd_ = int32_t(wordEnd);
    current_ = found;
    previous_ = -1;
    return reinterpret_cast<Points*>(this);
}

bool SoftHyphenBreaker::hasMore(Points*)
{
    return current_ != -1;
}

void SoftHyphenBreaker::nextPoint(Points*)
{
    previous_ = current_;
    current_ = find(previous_ + 2, wordEnd_ - 1);
}

fonts::ElementArray* SoftHyphenBreaker::makeFragment(Points*, fonts::EngineError* error, uint32_t* firstOut,
                                                     uint32_t* endOut)
{
    const std::u16string* text = block_.contentText();
    fonts::EngineError local = 0;
    TextEngineContext* context = block_.host().engineGlobals().context(&local);
    if (!text || !context || previous_ < 0) {
        fonts::setEngineError(error, local);
        return nullptr;
    }
    fonts::ElementArray* fragment = fonts::ElementArray::create(context->allocator(), &local, block_.bidiLevel());
    if (!fragment) {
        fonts::setEngineError(error, local);
        return nullptr;
    }
    const auto* units = reinterpret_cast<const uint16_t*>(text->data());
    const int32_t hyphen = previous_;
    fragment->appendText(units, wordStart_, hyphen, fonts::decodeUtf16, uint32_t(wordStart_));
    const uint32_t hyphenIndex = fragment->count;
    fragment->appendText(&kHyphen, 0, 1, fonts::decodeUtf16, uint32_t(hyphen));
    fragment->appendText(units, hyphen + 1, wordEnd_, fonts::decodeUtf16, uint32_t(hyphen + 1));
    block_.reapplyFormats(fragment);
    if (!fonts::hasEngineError(&fragment->error)) {
        fragment->setLigaturePermissions(hyphenIndex, 0);
        fragment->setKerning(hyphenIndex, 0);
        fragment->setBoundary(hyphenIndex, fonts::ElementArray::kWordBoundary, false);
        fragment->setBoundary(hyphenIndex + 1, fonts::ElementArray::kWordBoundary, false);
        const uint32_t n = fragment->count;
        if (block_.host().compatibilityFlags() & TextScriptHost::kSymbolRemapSwitch)
            fonts::GlyphMapper::remapSymbolCodes(fragment, 0, n);
        fonts::ParagraphAnalyzer::analyze(fragment, 0, n);
        fonts::LineBreaker::computeBreakOpportunities(fragment, 0, n, block_.justifierRules());
        fonts::ParagraphAnalyzer::resolveAutoRotation(fragment, 0, n, block_.lineRotationCode() == 3 ? 1 : 0, 0);
        *firstOut = 0;
        *endOut = fonts::Shaper::shapeRuns(fragment, 0, fragment->count, context->fallbackRegistry(), 0);
    }
    if (fonts::hasEngineError(&fragment->error)) {
        fonts::setEngineError(error, fragment->error);
        fonts::ElementArray::destroy(fragment);
        return nullptr;
    }
    return fragment;
}

void SoftHyphenBreaker::releaseFragment(fonts::ElementArray* fragment)
{
    fonts::ElementArray::destroy(fragment);
}

} // namespace text
