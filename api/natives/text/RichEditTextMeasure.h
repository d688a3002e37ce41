#pragma once

#include "legacy/LegacyTextMeasure.h"

#include <functional>

namespace display {
class ScriptPlayer;
}

namespace api {

// Measures text for first-generation text formats in a field of its own, laid out as the
// player's text fields are: with the fonts the root movie embeds.
class RichEditTextMeasure final : public legacy::LegacyTextMeasure {
public:
    // The movie whose fonts the field takes; null while there is none.
    explicit RichEditTextMeasure(std::function<display::ScriptPlayer*()> rootMovie) : rootMovie_(std::move(rootMovie)) {}

    bool measure(const legacy::LegacyTextFormat& format, std::u16string_view text, std::int32_t wrapWidth, int contentVersion,
                 Extent& out) override;

private:
    std::function<display::ScriptPlayer*()> rootMovie_;
};

} // namespace api
