#pragma once

#include "fonts/layout/DecimalTokenMatcher.h"
#include "fonts/layout/TabStopSource.h"

#include <string>

namespace text {

class TextBlockObject;

// The tab stops of a text block for line breaking, measured from the line's start: the block's
// stops moved by the line offset, then stops every 48 pixels from the offset's origin.
class BlockTabStops final : public fonts::TabStopSource
{
public:
    BlockTabStops(TextBlockObject& block, double lineOffset) : block_(block), lineOffset_(lineOffset) {}

    bool nextStop(int32_t widthSoFar, Stop* stop) override;
    bool givesPixelWithoutRoom(int32_t remaining) override;
    // The decimal token of the stop answered last; empty for other alignments.
    const std::u16string& decimalToken() const { return decimalToken_; }

private:
    TextBlockObject& block_;
    double lineOffset_;
    std::u16string decimalToken_;
};

// Whether the decimal token of the current tab stop starts at a text offset of the content.
class BlockDecimalMatcher final : public fonts::DecimalTokenMatcher
{
public:
    BlockDecimalMatcher(TextBlockObject& block, const BlockTabStops& tabs) : block_(block), tabs_(tabs) {}

    bool startsToken(uint32_t textOffset) override;

private:
    TextBlockObject& block_;
    const BlockTabStops& tabs_;
};

} // namespace text
