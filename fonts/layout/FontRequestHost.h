#pragma once

#include "fonts/core/EngineError.h"

namespace fonts {

struct EngineAllocator;
struct FontFace;
struct FontNameRecord;

// What the engine asks of its host when a fallback list names a font: the host's text engine
// context implements it over its font cache.
class FontRequestHost
{
public:
    // Null with the error in the cell when there is no such font; never throws.
    virtual FontFace* requestFont(EngineAllocator* allocator, EngineError* error, const FontNameRecord* name,
                                  int bold, int italic) = 0;

protected:
    ~FontRequestHost() = default;
};

} // namespace fonts
