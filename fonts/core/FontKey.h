#pragma once

#include <cstdint>

namespace fonts {

// A font asked for by family or PostScript name and style; the name is not terminated.
struct FontKey
{
    const uint16_t* name;
    int32_t length;
    int32_t bold;
    int32_t italic;
};

} // namespace fonts
