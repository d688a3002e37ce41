// GPU shape reading: arbitrary bytes read as a shape's style arrays and records in every line-style
// form, then tessellated at a tolerance from the first byte and stroked; the same bytes read as a
// morph shape and built at a ratio from the first byte, and as a glyph outline and tessellated.
// Malformed records end the shape; any outline the records describe, however self-crossing,
// tessellates or fails without a crash.

#include "render/gpu/GPULineStyle.h"
#include "render/gpu/GPUMorphPath.h"
#include "render/gpu/GPUShape.h"
#include "render/gpu/GPUShapeBuilder.h"
#include "render/gpu/GPUShapeReader.h"
#include "render/gpu/GPUStrokeSet.h"

#include <cstddef>
#include <cstdint>

namespace {

// Both stroke forms of every stroke set, and the caps and miters of one draw.
void stroke(render::GPUShape& shape, int32_t tolerance)
{
    const float identity[4] = {1, 0, 0, 1};
    for (int32_t index = 1; index < shape.lineStyleCount(); ++index) {
        render::GPUStrokeSet* set = shape.strokeSet(index);
        const render::GPULineStyle* style = shape.lineStyle(index);
        if (!set || !style)
            continue;
        render::GPUShape::StrokeExtras extras;
        for (const bool hairline : {true, false}) {
            if (!shape.buildStroke(*set, *style, hairline, tolerance))
                return;
        }
        shape.buildCapsAndMiters(*set, *style, identity, identity, 10, extras);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1 << 16))
        return 0;
    static render::GPUShapeBuilder builder;
    static render::GPUMorphPathRecorder recorder(builder);
    const int32_t tolerance = 1 << (data[0] & 15);
    for (uint8_t form = 0; form < 3; ++form) {
        render::GPUShapeReader::Options options;
        options.lineStyleForm = form;
        options.alpha = data[0] & 0x10;
        options.wideArithmetic = data[0] & 0x20;
        auto shape = render::GPUShapeReader::readShape(builder, data + 1, 0, int32_t(size - 1), options);
        for (render::GPUShape* part = shape.get(); part; part = part->next.get()) {
            if (part->prepare(tolerance))
                stroke(*part, tolerance);
        }
        auto morph = render::GPUShapeReader::readMorphShape(recorder, data + 1, 0, int32_t(size - 1), options);
        if (morph)
            morph->prepare(float(data[0]) / 255.0f);
    }
    if (auto glyph = render::GPUShapeReader::readGlyph(builder, data + 1, 0, int32_t(size - 1), data[0] & 0x20))
        glyph->prepare(tolerance);
    return 0;
}
