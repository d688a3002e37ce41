// Usage: textlayout [--font FILE]... [--locale NAME] [--width PIXELS] [--size POINTS]
//                   [--justifier space|eastasian] [--mode 0-3] [--rtl] TEXT
// TEXT is UTF-8 (\uXXXX escapes allowed); it is laid out as one paragraph in UTF-16. The first font
// is the element font, the others its fallback list. Prints each line's ends and LineResult, then
// its replay: glyph ids with x and y, and the cursor clusters.
#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontFace.h"
#include "fonts/core/FontSource.h"
#include "fonts/core/LocaleInfo.h"
#include "fonts/core/Utf16.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/EastAsianJustifierRules.h"
#include "fonts/layout/LineBreaker.h"
#include "fonts/layout/LineDisplayList.h"
#include "fonts/layout/LineRenderer.h"
#include "fonts/layout/ParagraphLayout.h"
#include "fonts/layout/SpaceJustifierRules.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace fonts;

void* heapAllocate(EngineAllocator*, size_t size)
{
    return std::malloc(size ? size : 1);
}

void* heapReallocate(EngineAllocator*, void* block, size_t size)
{
    return std::realloc(block, size ? size : 1);
}

void heapFree(EngineAllocator*, void* block)
{
    std::free(block);
}

// The host's answers: one paragraph per block, the pair-spacing rules, tracking by the left size.
uint32_t hostFeature(EngineAllocator*, uint32_t feature)
{
    return feature <= 3 ? 1 : 0;
}

EngineAllocator gAllocator{heapAllocate, heapReallocate, heapFree, hostFeature};

double pixels(int32_t value)
{
    return value / 2048.0;
}

std::u16string utf16FromArgument(const char* text)
{
    std::u16string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        uint32_t c = *p++;
        if (c == '\\' && *p == 'u' && std::strlen(reinterpret_cast<const char*>(p)) >= 5) {
            c = uint32_t(std::strtoul(std::string(reinterpret_cast<const char*>(p + 1), 4).c_str(), nullptr, 16));
            p += 5;
        } else if (c >= 0xF0 && p[0] && p[1] && p[2]) {
            c = (c & 7) << 18 | (p[0] & 0x3F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            p += 3;
        } else if (c >= 0xE0 && p[0] && p[1]) {
            c = (c & 15) << 12 | (p[0] & 0x3F) << 6 | (p[1] & 0x3F);
            p += 2;
        } else if (c >= 0xC0 && p[0]) {
            c = (c & 31) << 6 | (p[0] & 0x3F);
            p += 1;
        }
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

struct Printer final : LineRenderer
{
    void glyph(FontFace*, uint32_t id, Fixed11, const uint8_t*, int32_t x, int32_t y, uint32_t) override
    {
        std::printf("  glyph %u x=%.2f y=%.2f\n", id, pixels(x), pixels(y));
    }
    void graphic(uint32_t code, const uint8_t*, int32_t x, int32_t y, uint32_t) override
    {
        std::printf("  graphic %u x=%.2f y=%.2f\n", code, pixels(x), pixels(y));
    }
    void cluster(const CursorCluster& c) override
    {
        std::printf("  cluster %.2f %.2f %.2f offsets %u-%u words %u%u\n", pixels(c.xLeft), pixels(c.xCenter),
                    pixels(c.xRight), c.leadingOffset, c.trailingOffset, c.leadingWordBoundary, c.trailingWordBoundary);
    }
};

void printLine(void*, ElementArray* array, uint32_t start, const LineResult& line)
{
    std::printf("line %u-%u visible %u natural %.2f justified %.2f tab %u break %u\n", start, line.lineEnd,
                line.visibleEnd, pixels(line.naturalWidth), pixels(line.justifiedWidth), line.pendingTab,
                line.breakClass);
    LineDisplayList* list = LineDisplayList::build(array, start, line.visibleEnd, line.lineEnd, nullptr);
    if (!list)
        return;
    Printer printer;
    LineDisplayList::replay(list, &printer);
    LineDisplayList::destroy(array->allocator, list);
}

int usage()
{
    std::fprintf(stderr, "usage: textlayout [--font FILE]... [--locale NAME] [--width PIXELS] [--size POINTS]\n"
                         "                  [--justifier space|eastasian] [--mode 0-3] [--rtl] TEXT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> fontPaths;
    std::string locale = "en";
    std::string justifier = "space";
    double width = 300, size = 12;
    int mode = 1;
    int32_t level = 0;
    const char* text = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--font" && hasValue) fontPaths.push_back(argv[++i]);
        else if (arg == "--locale" && hasValue) locale = argv[++i];
        else if (arg == "--width" && hasValue) width = std::atof(argv[++i]);
        else if (arg == "--size" && hasValue) size = std::atof(argv[++i]);
        else if (arg == "--justifier" && hasValue) justifier = argv[++i];
        else if (arg == "--mode" && hasValue) mode = std::atoi(argv[++i]);
        else if (arg == "--rtl") level = 1;
        else if (!arg.empty() && arg[0] != '-' && !text) text = argv[i];
        else return usage();
    }
    if (!text || fontPaths.empty() || mode < 0 || mode > 3 || width <= 0 || size <= 0)
        return usage();

    EngineError error = 0;
    std::vector<std::vector<uint8_t>> files;
    std::vector<FontSource*> sources;
    std::vector<FontFace*> faces;
    for (const std::string& path : fontPaths) {
        std::ifstream in(path, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        uint32_t count = 0;
        FontSource* source = in ? FontSource::createFromMemory(&gAllocator, &error, files.back().data(),
                                                                uint32_t(files.back().size()), 0, &count)
                                : nullptr;
        FontFace* face = source ? FontFace::create(&gAllocator, &error, source, 0) : nullptr;
        if (!face) {
            std::fprintf(stderr, "textlayout: cannot open %s (error %u)\n", path.c_str(), error);
            return 1;
        }
        sources.push_back(source);
        faces.push_back(face);
    }

    JustifierRules* rules = justifier == "eastasian"
        ? static_cast<JustifierRules*>(EastAsianJustifierRules::create(&gAllocator, &error, locale.c_str()))
        : SpaceJustifierRules::create(&gAllocator, &error, locale.c_str());
    if (!rules)
        return 1;
    rules->setLineJustification(mode);

    const std::u16string units = utf16FromArgument(text);
    ElementArray* array = ElementArray::create(&gAllocator, &error, level);
    array->appendText(reinterpret_cast<const uint16_t*>(units.data()), 0, int32_t(units.size()), decodeUtf16, 0);
    const LocaleInfo* localeInfo = findLocaleInfo(locale.c_str(), uint32_t(locale.size()));
    for (uint32_t i = 0; i < array->count; ++i) {
        array->setFace(i, faces[0]);
        array->setFontSize(i, Fixed11(size * 2048));
        array->setObject(i, const_cast<LocaleInfo*>(localeInfo));
    }
    ParagraphLayout::prepare(array, rules, nullptr);
    ParagraphLayout::breakLines(array, rules, Fixed11(width * 2048), printLine, nullptr);
    const int status = hasEngineError(&array->error) ? 1 : 0;
    if (status)
        std::fprintf(stderr, "textlayout: engine error %u\n", array->error);

    ElementArray::destroy(array);
    JustifierRules::destroy(rules);
    for (FontFace* face : faces)
        FontFace::destroy(face);
    for (FontSource* source : sources)
        source->destroy(source);
    return status;
}
