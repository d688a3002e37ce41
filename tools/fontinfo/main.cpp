// fontinfo FILE [--face N] [--char CODE]... [--kern LEFT RIGHT]... [--cmap]
// Codes and glyphs are decimal or 0x-prefixed hexadecimal.
#include "fonts/core/CharMap.h"
#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontFace.h"
#include "fonts/core/FontSource.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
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

EngineAllocator gAllocator{heapAllocate, heapReallocate, heapFree, nullptr};

uint32_t parseNumber(const char* text)
{
    return uint32_t(std::strtoul(text, nullptr, 0));
}

int printFamilyName(void*, const uint16_t* units, uint32_t count, int bold, int italic)
{
    std::string name;
    for (uint32_t i = 0; i < count; ++i)
        name += units[i] < 128 ? char(units[i]) : '?';
    std::printf("family: %s%s%s\n", name.c_str(), bold ? " (bold)" : "", italic ? " (italic)" : "");
    return 1;
}

void printCmap(FontFace* face, EngineError* error)
{
    CharMap* map = face->charMap;
    for (uint32_t i = 0; i < map->recordCount; ++i) {
        const uint32_t platform = map->table->readUInt16(error, 4 + 8 * i);
        const uint32_t encoding = map->table->readUInt16(error, 6 + 8 * i);
        std::printf("cmap record %u: platform %u encoding %u format %u offset %u\n", i, platform, encoding,
                    map->records[i].format, map->records[i].offset);
    }
    std::printf("cmap selected subtable at offset %u%s\n", face->charSubtable->offset,
                face->isSymbolFont ? " (symbol)" : "");
    uint32_t mapped = 0;
    for (uint32_t code = 0; code <= 0x10FFFF; ++code) {
        if (face->glyphForChar(error, code))
            ++mapped;
    }
    std::printf("cmap mapped code points: %u\n", mapped);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: fontinfo FILE [--face N] [--char CODE]... [--kern LEFT RIGHT]... [--cmap]\n");
        return 2;
    }
    uint32_t faceIndex = 0;
    bool cmap = false;
    std::vector<uint32_t> codes;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--face" && i + 1 < argc)
            faceIndex = parseNumber(argv[++i]);
        else if (option == "--char" && i + 1 < argc)
            codes.push_back(parseNumber(argv[++i]));
        else if (option == "--kern" && i + 2 < argc) {
            pairs.emplace_back(parseNumber(argv[i + 1]), parseNumber(argv[i + 2]));
            i += 2;
        } else if (option == "--cmap")
            cmap = true;
        else {
            std::fprintf(stderr, "fontinfo: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fontinfo: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EngineError error = 0;
    uint32_t fontCount = 0;
    FontSource* source =
        FontSource::createFromMemory(&gAllocator, &error, bytes.data(), uint32_t(bytes.size()), 0, &fontCount);
    FontFace* face = source ? FontFace::create(&gAllocator, &error, source, faceIndex) : nullptr;
    if (!face) {
        std::fprintf(stderr, "fontinfo: face %u cannot be opened: engine error 0x%08X (kind %u)\n", faceIndex, error,
                     error & 0xFF);
        if (source)
            source->destroy(source);
        return 1;
    }
    std::printf("faces: %u (showing face %u)\n", fontCount, faceIndex);
    face->familyNames(&error, printFamilyName, nullptr);
    const FontBox box = face->boundingBox();
    const LineMetrics line = face->lineMetrics();
    std::printf("units per em: %d\nbounding box: %d %d %d %d\n", face->unitsPerEm(&error, face), box.xMin, box.yMin,
                box.xMax, box.yMax);
    std::printf("ascender %d descender %d line gap %d (hhea descender %d)\n", line.ascender, line.descender,
                line.lineGap, face->hheaDescender());
    std::printf("weight class %d, x height %d, cap height %d, %s outlines\n", face->weightClass(), face->xHeight,
                face->capHeight, face->hasCffOutlines() ? "CFF" : "TrueType");
    static const char* const kBaselineNames[] = {"ideographic top", "ideographic centre", "ideographic bottom",
                                                 "roman", "ascent", "descent"};
    for (uint32_t i = 0; i < 6; ++i)
        std::printf("baseline %s: horizontal %d vertical %d\n", kBaselineNames[i], face->baseline(&error, i, false),
                    face->baseline(&error, i, true));
    if (cmap)
        printCmap(face, &error);
    for (uint32_t code : codes) {
        const uint32_t glyph = face->glyphForChar(&error, code);
        std::printf("U+%04X: glyph %u advance %u left bearing %d advance height %u top bearing %d\n", code, glyph,
                    face->advanceWidth(&error, glyph), face->leftSideBearing(&error, glyph),
                    face->advanceHeight(&error, glyph), face->topSideBearing(&error, glyph));
    }
    for (const auto& [left, right] : pairs) {
        int32_t x = 0, y = 0;
        face->kerning(&error, left, right, &x, &y);
        std::printf("kerning of glyphs %u %u: %d\n", left, right, x);
    }
    const bool failed = error != 0;
    if (failed)
        std::fprintf(stderr, "fontinfo: engine error 0x%08X (kind %u)\n", error, error & 0xFF);
    FontFace::destroy(face);
    source->destroy(source);
    return failed ? 1 : 0;
}
