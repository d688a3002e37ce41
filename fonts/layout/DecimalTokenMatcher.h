#pragma once

#include <cstdint>

namespace fonts {

// Whether a decimal tab stop's token starts at a text offset.
class DecimalTokenMatcher
{
public:
    virtual bool startsToken(uint32_t textOffset) = 0;

protected:
    ~DecimalTokenMatcher() = default;
};

} // namespace fonts
