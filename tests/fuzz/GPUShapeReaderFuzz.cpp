// GPU shape reading: arbitrary bytes read as a shape's style arrays and records in every line-style
// form, then tessellated at a tolerance from the first byte. Malformed records end the shape; any
// outline the records describe, however self-crossing, tessellates or fails without a crash.

#include "render/gpu/GPUShape.h"
#include "render/gpu/GPUShapeBuilder.h"
#include "render/gpu/GPUShapeReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1 << 16))
        return 0;
    static render::GPUShapeBuilder builder;
    const int32_t tolerance = 1 << (data[0] & 15);
    for (uint8_t form = 0; form < 3; ++form) {
        render::GPUShapeReader::Options options;
        options.lineStyleForm = form;
        options.alpha = data[0] & 0x10;
        options.wideArithmetic = data[0] & 0x20;
        auto shape = render::GPUShapeReader::readShape(builder, data + 1, 0, int32_t(size - 1), options);
        for (render::GPUShape* part = shape.get(); part; part = part->next.get())
            part->prepare(tolerance);
    }
    return 0;
}
