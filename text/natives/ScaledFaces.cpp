#include "text/natives/ScaledFaces.h"

#include "fonts/scaler/ScaledFontFace.h"
#include "text/natives/TextEngineContext.h"

#include <utility>

namespace text {

ScaledFaces::ScaledFaces() = default;

ScaledFaces::~ScaledFaces() = default;

display::FontFace* ScaledFaces::of(fonts::FontFace* face, TextEngineContext* context)
{
    if (const auto found = faces_.find(face); found != faces_.end())
        return found->second.get();
    if (!context)
        return nullptr;
    auto made = std::make_unique<fonts::ScaledFontFace>(context->allocator(), face);
    display::FontFace* scaled = made.get();
    faces_.emplace(face, std::move(made));
    return scaled;
}

} // namespace text
