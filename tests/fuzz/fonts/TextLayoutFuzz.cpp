// Random text and formats through analysis, shaping, line breaking and the line walk, with
// DejaVu Sans (or the built-in last-resort font when it is not installed).
#include "fonts/core/BuiltinFallbackFontData.h"
#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontFace.h"
#include "fonts/core/FontSource.h"
#include "fonts/core/Utf16.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/EastAsianJustifierRules.h"
#include "fonts/layout/LineBreaker.h"
#include "fonts/layout/LineDisplayList.h"
#include "fonts/layout/ParagraphAnalyzer.h"
#include "fonts/layout/ParagraphLayout.h"
#include "fonts/layout/SpaceJustifierRules.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using namespace fonts;

void* fuzzAllocate(EngineAllocator*, size_t size)
{
    return std::malloc(size ? size : 1);
}

void* fuzzReallocate(EngineAllocator*, void* block, size_t size)
{
    return std::realloc(block, size ? size : 1);
}

void fuzzFree(EngineAllocator*, void* block)
{
    std::free(block);
}

uint32_t hostFeature(EngineAllocator*, uint32_t feature)
{
    return feature <= 3 ? 1 : 0;
}

EngineAllocator gAllocator{fuzzAllocate, fuzzReallocate, fuzzFree, hostFeature};

FontFace* openFace()
{
    static std::vector<uint8_t> bytes = [] {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (file.empty())
            file.assign(kBuiltinFallbackFont, kBuiltinFallbackFont + kBuiltinFallbackFontLength);
        return file;
    }();
    static FontFace* face = [] {
        EngineError error = 0;
        uint32_t count = 0;
        FontSource* source = FontSource::createFromMemory(&gAllocator, &error, bytes.data(), uint32_t(bytes.size()), 0, &count);
        return source ? FontFace::create(&gAllocator, &error, source, 0) : nullptr;
    }();
    return face;
}

void walkLine(void*, ElementArray* array, uint32_t start, const LineResult& line)
{
    LineDisplayList* list = LineDisplayList::build(array, start, line.visibleEnd, line.lineEnd, nullptr);
    LineDisplayList::destroy(&gAllocator, list);
}

} // namespace

// Header: paragraph level, justifier and mode, case transform, width; then one format byte per
// element for the first elements (kerning, ligatures, digits, rotation, tracking); then UTF-16 text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    constexpr size_t kHeader = 4, kFormats = 32;
    FontFace* face = openFace();
    if (!face || size < kHeader + kFormats)
        return 0;
    const int32_t level = int32_t(data[0] % 3) - 1;
    EngineError error = 0;
    JustifierRules* rules = (data[1] & 1) ? static_cast<JustifierRules*>(EastAsianJustifierRules::create(&gAllocator, &error, "ja"))
                                          : SpaceJustifierRules::create(&gAllocator, &error, (data[1] & 2) ? "fr" : "th");
    if (!rules)
        return 0;
    rules->setLineJustification((data[1] >> 2) & 3);
    const uint32_t caseTransform = data[2] & 3;
    const Fixed11 width = data[3] == 255 ? INT32_MAX : Fixed11((data[3] + 1) * 2048);
    const uint8_t* formats = data + kHeader;
    const size_t textBytes = (size - kHeader - kFormats) & ~size_t(1);
    std::vector<uint16_t> text(textBytes / 2);
    for (size_t k = 0; k < text.size(); ++k)
        text[k] = uint16_t(data[kHeader + kFormats + 2 * k] | data[kHeader + kFormats + 2 * k + 1] << 8);

    ElementArray* array = ElementArray::create(&gAllocator, &error, level);
    if (array) {
        array->appendText(text.data(), 0, int32_t(text.size()), decodeUtf16, 0);
        for (uint32_t i = 0; i < array->count; ++i) {
            const uint8_t f = formats[i % kFormats];
            array->setFace(i, face);
            array->setFontSize(i, Fixed11((8 + (f & 7)) * 2048));
            array->setKerning(i, (f >> 3) & 3);
            array->setLigaturePermissions(i, f >> 4);
            array->setDigitWidth(i, (f >> 5) & 3);
            array->setRotation(i, (f & 0x40) ? 4 : 0);
            if (f & 0x80)
                array->setTracking(i, 100, 50);
        }
        ParagraphAnalyzer::applyTypographicCase(array, 0, array->count, caseTransform);
        ParagraphAnalyzer::resolveAutoRotation(array, 0, array->count, data[2] & 4 ? 1 : 0, 0);
        ParagraphLayout::prepare(array, rules, nullptr);
        ParagraphLayout::breakLines(array, rules, width, walkLine, nullptr);
        ElementArray::destroy(array);
    }
    JustifierRules::destroy(rules);
    return 0;
}
