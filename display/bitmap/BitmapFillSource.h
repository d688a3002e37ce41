#pragma once

#include <memory>

namespace display {

class SCharacter;
class SObject;

// The pixels a bitmap fill of a drawing shows. The fill command owns it; the renderers reach the
// pixels through a bitmap character, as they do for the bitmap fills of movie shapes.
class BitmapFillSource {
public:
    virtual ~BitmapFillSource() = default;
    virtual SCharacter* character() = 0;
    // The same pixels for a copy of the drawing on another object.
    virtual std::unique_ptr<BitmapFillSource> copyFor(SObject* user) const = 0;
};

} // namespace display
