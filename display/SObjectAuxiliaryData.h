#pragma once

#include "display/ColorTransform.h"
#include "display/Geometry.h"
#include "display/PerspectiveProjection.h"
#include "display/RenderRoot.h"
#include "display/TextSelection.h"
#include "display/VideoAttachment.h"
#include "display/bitmap/ShaderSource.h"

#include <cstdint>
#include <memory>

namespace display {

class EditTextView;
class SObject;
class ShapeBuilder;
class TextLineView;

struct ShapeBuilderDeleter {
    void operator()(ShapeBuilder* builder) const;
};

// The rarely written state of a display object. Objects share one default record until their
// first write gives them their own (copy-on-write), so fresh records hold exactly the defaults.
struct SObjectAuxiliaryData {
    enum AuxFlags : int32_t { FocusRectUnset = 0x2, FocusRectOn = 0x1, PlatformLayer = 0x4, LegacyFlag3 = 0x8, AuxDrawn = 0x20 };

    SObject* childListMark = nullptr;
    SObject* maskPartner = nullptr;
    // The object's own layer root: a cached surface, filters, an opaque background or 3-D.
    std::unique_ptr<RenderRoot> layer3D;
    std::unique_ptr<MATRIX> cacheAsBitmapMatrix;
    // The perspective the object and everything below it is seen with; null: its parent's.
    std::unique_ptr<PerspectiveProjection> projection;
    int32_t tabIndex = -1;
    ColorTransform colorTransform;
    SRECT scale9Grid;
    uint16_t clipDepth = 0;
    uint8_t blendMode = 1;
    // The shader of blend mode "shader"; without one the mode draws as normal.
    std::unique_ptr<ShaderSource> blendShader;
    uint16_t ratio = 0;
    int32_t auxFlags = FocusRectUnset;
    // The drawing commands scripts issued on the object.
    std::unique_ptr<ShapeBuilder, ShapeBuilderDeleter> graphics;
    // The glyph selection of a static text object.
    std::unique_ptr<TextSelection> textSelection;
    // The text field an edit text object shows; its owner sets and clears it.
    EditTextView* editText = nullptr;
    // The text-engine line a text line object shows; its owner sets and clears it.
    TextLineView* textLine = nullptr;
    // A video object's decoder host, made when it is first drawn.
    std::unique_ptr<VideoAttachment> attachedVideo;
};

} // namespace display
