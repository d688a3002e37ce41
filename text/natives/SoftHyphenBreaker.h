#pragma once

#include "fonts/layout/SoftHyphenBreaker.h"

#include <cstdint>

namespace text {

class TextBlockObject;

// Offers the soft hyphens (U+00AD) of a text block's words as hyphenation points: a point is never
// a word's first or last character, and taking it makes a fragment of the word up to the point
// with a visible hyphen, formatted like the content.
class SoftHyphenBreaker final : public fonts::SoftHyphenBreaker
{
public:
    explicit SoftHyphenBreaker(TextBlockObject& block) : block_(block) {}

    Points* points(uint32_t wordStart, uint32_t wordEnd) override;
    bool hasMore(Points* points) override;
    void nextPoint(Points* points) override;
    fonts::ElementArray* makeFragment(Points* points, fonts::EngineError* error, uint32_t* firstOut,
                                      uint32_t* endOut) override;
    void releaseFragment(fonts::ElementArray* fragment) override;
    void releasePoints(Points*) override {}

private:
    // Position of the next soft hyphen in [from, limit), or -1.
    int32_t find(int32_t from, int32_t limit) const;

    TextBlockObject& block_;
    int32_t wordStart_ = 0;
    int32_t wordEnd_ = 0;
    int32_t current_ = -1;
    int32_t previous_ = -1;
};

} // namespace text
