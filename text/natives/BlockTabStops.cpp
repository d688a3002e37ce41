#include "text/natives/BlockTabStops.h"

#include "text/natives/TabStopObject.h"
#include "text/natives/TextBlockObject.h"
#include "text/natives/TextScriptHost.h"

#include "fonts/core/FixedPoint.h"

#include <cmath>

namespace text {

namespace {
// Tab alignment codes of the line breaker by the script's codes start, center, end, decimal.
constexpr uint32_t kBreakerAlignment[] = {1, 2, 4, 3};
constexpr double kDefaultTabInterval = 48.0;
}

bool BlockTabStops::nextStop(int32_t widthSoFar, Stop* stop)
{
    decimalToken_.clear();
    if (block_.hasTabStops()) {
        const fonts::Fixed11 offset = fonts::toFixed11(lineOffset_);
        for (const TabStopObject* tab : block_.tabStops()) {
            if (!tab)
                continue;
            const fonts::Fixed11 position = fonts::toFixed11(tab->position()) - offset;
            if (position > widthSoFar) {
                stop->position = position;
                stop->alignment = tab->alignment() < 4 ? kBreakerAlignment[tab->alignment()] : 1;
                if (tab->alignment() == 3)
                    decimalToken_ = tab->decimalAlignmentToken();
                return true;
            }
        }
    }
    const double interval = std::floor((widthSoFar / 2048.0 + lineOffset_) / kDefaultTabInterval) + 1;
    stop->position = fonts::toFixed11(kDefaultTabInterval * interval - lineOffset_);
    stop->alignment = 1;
    return true;
}

bool BlockTabStops::givesPixelWithoutRoom(int32_t)
{
    return (block_.host().compatibilityFlags() & TextScriptHost::kPixelWithoutRoomSwitch) != 0;
}

bool BlockDecimalMatcher::startsToken(uint32_t textOffset)
{
    const std::u16string& token = tabs_.decimalToken();
    const std::u16string* text = block_.contentText();
    if (!text || textOffset > text->size())
        return false;
    return text->compare(textOffset, token.size(), token) == 0 && textOffset + token.size() <= text->size();
}

} // namespace text
