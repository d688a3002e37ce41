#pragma once

#include <memory>
#include <string>

namespace render {
class BitmapSurface;
}

namespace rasterscene {

// Renders a scene written one command per line ('#' starts a comment; sizes and points in pixels):
//   size W H              factor F (1, 2, 4, 8 or 16)        background RRGGBB
//   solid RRGGBBAA        gradient linear|radial RRGGBBAA RRGGBBAA
//   matrix a b c d tx ty  identity                           (for the shapes that follow)
//   rect X Y W H          poly X Y X Y ...                   quad X Y  CX CY X Y ...  (closed)
//   stroke WIDTH RRGGBBAA line X Y X Y ...                   (a stroked polyline)
//   group MODE ... endgroup   (normal multiply screen lighten darken difference add subtract
//                              invert alpha erase overlay hardlight)
// Returns null and sets error on a bad line.
std::unique_ptr<render::BitmapSurface> renderScene(const std::string& text, std::string& error);

} // namespace rasterscene
