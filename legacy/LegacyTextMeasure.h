#pragma once

#include <cstdint>
#include <string_view>

namespace legacy {

class LegacyTextFormat;

// What measuring text in a text format asks of the text-field engine, which implements it: a
// field laid out with the format as its default and on all of the text.
class LegacyTextMeasure {
public:
    // Twips.
    struct Extent {
        std::int32_t width = 0;
        std::int32_t height = 0;
        // Of the field's default line.
        std::int32_t ascent = 0;
        std::int32_t descent = 0;
    };

    virtual ~LegacyTextMeasure() = default;

    // One unwrapped line when wrapWidth is 0, else words wrapped at that many twips; false when
    // no field can be made (no movie to take fonts from).
    virtual bool measure(const LegacyTextFormat& format, std::u16string_view text, std::int32_t wrapWidth,
                         int contentVersion, Extent& out) = 0;
};

}  // namespace legacy
