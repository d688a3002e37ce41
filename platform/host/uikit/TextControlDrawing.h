#pragma once

#include "platform/host/cg/AffineTransform.h"

#include <cstdint>

namespace platform::ui {

class TextInputControl;
class View;

// The compositor's picture of a text control over pixels in the byte order of cg's bitmap info
// (B, G, R, then alpha or unused): its background unless clear, then its text (a bullet a
// character when secure) in its font and colour, a line for each line break, aligned and clipped
// to `rect`. `rect` is the control in pixels, `scale` pixels a point. A text field centres its
// lines in its height; a text view starts at its text container's inset, less its scroll offset.
// Its layer's border lies inside `rect` over the rest.
void drawTextControl(const TextInputControl& control, const cg::Rect& rect, double scale, uint8_t* pixels, int32_t width,
                     int32_t height, int32_t rowBytes, uint32_t bitmapInfo);

// A panel view's picture (View::panelLines): white, under a grey bar holding its heading over its
// detail, clipped to `rect`.
void drawPanel(const View& view, const cg::Rect& rect, double scale, uint8_t* pixels, int32_t width, int32_t height,
               int32_t rowBytes, uint32_t bitmapInfo);

// Every text control and panel shown in the tree below `root` drawn so, back to front, each where it lies in
// the root's bounds and clipped by the views above it that clip to their bounds; `scale` pixels a
// point of the root.
void drawTextControlsIn(const View& root, double scale, uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
                        uint32_t bitmapInfo);
// Whether a text control or a panel shows in the tree below `root`.
bool showsTextControl(const View& root);

} // namespace platform::ui
