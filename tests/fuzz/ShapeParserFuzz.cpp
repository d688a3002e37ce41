// Shape records: arbitrary bytes read as style arrays and records in every line-style form, plain
// and morph, until the end record or the first error. Malformed records must end the shape.

#include "display/render/RColor.h"
#include "display/render/ShapeParser.h"

#include <cstddef>
#include <cstdint>

namespace {

void readShape(const uint8_t* data, size_t size, uint8_t form, bool morph)
{
    const int32_t length = int32_t(size) - 1;
    display::ShapeParser parser(nullptr, nullptr, data + 1, 0, length, display::MATRIX::scaleFixed(0x30000, 0x8000));
    parser.lineStyleForm = form;
    parser.alpha = data[0] & 1;
    parser.lenient = data[0] & 2;
    parser.ratio = data[0] << 8;
    if (!(morph ? parser.readMorphStyles(length) : parser.readStyles()))
        return;
    display::ShapeParser::Edge edge;
    for (int records = 0; records < 100000 && !parser.error(); ++records) {
        if (parser.readRecord(edge) == display::ShapeParser::EndRecord)
            break;
    }
    display::RColor::deleteList(parser.takeColors());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1 << 20))
        return 0;
    for (uint8_t form = 0; form < 3; ++form) {
        readShape(data, size, form, false);
        readShape(data, size, form, true);
    }
    return 0;
}
