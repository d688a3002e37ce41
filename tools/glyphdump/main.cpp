// glyphdump FILE (--glyph G | --char CODE) [--face N] [--ppem P | --matrix A B C D] [--translate TX TY]
//           [--mode 0|1|2] [--flags F] [--outline-type T] [--pgm OUT]
// FILE is an OpenType, TrueType or bare CFF font. The transform is in pixels per em and pixels;
// without --matrix it is P pixels per em with y growing downward, as the player draws. Prints the
// outline words and, with --pgm, writes the coverage bitmap (subpixel rows as three columns per
// pixel, monochrome bits as 0 or 255).
#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontFace.h"
#include "fonts/core/FontSource.h"
#include "fonts/core/FontTable.h"
#include "fonts/scaler/GlyphBitmap.h"
#include "fonts/scaler/GlyphOutline.h"
#include "fonts/scaler/GlyphScaler.h"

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

void* growOutput(OutputAllocator*, void* block, uint64_t size, const int32_t*)
{
    return std::realloc(block, size ? size : 1);
}

EngineAllocator gAllocator{heapAllocate, heapReallocate, heapFree, nullptr};
OutputAllocator gOutput{growOutput};

int32_t toFixed(const char* text)
{
    return int32_t(std::strtod(text, nullptr) * 65536.0);
}

double fromFixed(uint32_t word)
{
    return int32_t(word) / 65536.0;
}

int usage()
{
    std::fprintf(stderr, "usage: glyphdump FILE (--glyph G | --char CODE) [--face N] [--ppem P | --matrix A B C D]\n"
                         "       [--translate TX TY] [--mode 0|1|2] [--flags F] [--outline-type T] [--pgm OUT]\n");
    return 2;
}

void printOutline(const GlyphOutline& outline)
{
    static const char* kNames[] = {"?", "move", "line", "quad", "cubic"};
    for (uint64_t i = 0; i < outline.wordCount;) {
        const uint32_t op = outline.buffer[i++];
        const uint32_t points = op == 3 ? 2 : op == 4 ? 3 : 1;
        std::printf("%s", kNames[op <= 4 ? op : 0]);
        for (uint32_t p = 0; p < points && i + 1 < outline.wordCount + 1; ++p, i += 2)
            std::printf(" %.5f %.5f", fromFixed(outline.buffer[i]), fromFixed(outline.buffer[i + 1]));
        std::printf("\n");
    }
    std::printf("box %.5f %.5f %.5f %.5f\n", outline.xMin / 65536.0, outline.yMin / 65536.0, outline.xMax / 65536.0,
                outline.yMax / 65536.0);
    std::printf("advance %.5f %.5f\n", outline.advanceX / 65536.0, outline.advanceY / 65536.0);
    std::printf("counts move %d line %d quad %d cubic %d\n", outline.moveCount, outline.lineCount,
                outline.quadraticCount, outline.cubicCount);
}

bool writePgm(const std::string& path, const GlyphBitmap& bitmap, int32_t mode)
{
    const int32_t columns = mode == 2 ? bitmap.width * 3 : bitmap.width;
    std::ofstream out(path, std::ios::binary);
    if (!out)
        return false;
    out << "P5\n" << columns << " " << bitmap.height << "\n255\n";
    for (int32_t row = 0; row < bitmap.height; ++row) {
        const uint8_t* bytes = bitmap.buffer + int64_t(row) * bitmap.rowBytes;
        for (int32_t x = 0; x < columns; ++x) {
            const uint8_t value = mode == 0 ? ((bytes[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0) : bytes[x];
            out.put(char(value));
        }
    }
    return bool(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string file = argv[1];
    uint32_t faceIndex = 0, glyph = 0, flags = 1;
    int64_t code = -1;
    bool haveGlyph = false;
    int32_t mode = 1, outlineType = 0;
    GlyphTransform transform{toFixed("32"), 0, 0, -toFixed("32"), 0, 0};
    std::string pgm;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto need = [&](int n) { return i + n < argc; };
        if (arg == "--glyph" && need(1)) {
            glyph = uint32_t(std::strtoul(argv[++i], nullptr, 0));
            haveGlyph = true;
        } else if (arg == "--char" && need(1)) {
            code = int64_t(std::strtoul(argv[++i], nullptr, 0));
        } else if (arg == "--face" && need(1)) {
            faceIndex = uint32_t(std::strtoul(argv[++i], nullptr, 0));
        } else if (arg == "--ppem" && need(1)) {
            transform.a = toFixed(argv[++i]);
            transform.b = transform.c = 0;
            transform.d = -transform.a;
        } else if (arg == "--matrix" && need(4)) {
            transform.a = toFixed(argv[++i]);
            transform.b = toFixed(argv[++i]);
            transform.c = toFixed(argv[++i]);
            transform.d = toFixed(argv[++i]);
        } else if (arg == "--translate" && need(2)) {
            transform.tx = toFixed(argv[++i]);
            transform.ty = toFixed(argv[++i]);
        } else if (arg == "--mode" && need(1)) {
            mode = std::atoi(argv[++i]);
        } else if (arg == "--flags" && need(1)) {
            flags = uint32_t(std::strtoul(argv[++i], nullptr, 0));
        } else if (arg == "--outline-type" && need(1)) {
            outlineType = std::atoi(argv[++i]);
        } else if (arg == "--pgm" && need(1)) {
            pgm = argv[++i];
        } else {
            return usage();
        }
    }
    if (!haveGlyph && code < 0)
        return usage();

    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        std::fprintf(stderr, "glyphdump: cannot read %s\n", file.c_str());
        return 1;
    }
    EngineError error = 0;
    FontSource* source = nullptr;
    FontFace* face = nullptr;
    FontTable* bareCff = nullptr;
    GlyphScaler* scaler = nullptr;
    if (bytes.size() >= 4 && bytes[0] == 1 && bytes[1] == 0) {
        bareCff = FontTable::createOverMemory(&gAllocator, &error, bytes.data(), uint32_t(bytes.size()));
        if (bareCff)
            scaler = GlyphScaler::createForBareCff(&gAllocator, &error, bareCff, &gOutput, mode, flags);
    } else {
        source = FontSource::createFromMemory(&gAllocator, &error, bytes.data(), uint32_t(bytes.size()), 0, nullptr);
        if (source)
            face = FontFace::create(&gAllocator, &error, source, faceIndex);
        if (face)
            scaler = GlyphScaler::create(&gAllocator, &error, face, &gOutput, mode, flags);
    }
    int status = 0;
    if (!scaler) {
        std::fprintf(stderr, "glyphdump: cannot open %s (error 0x%x)\n", file.c_str(), error);
        status = 1;
    } else {
        if (!haveGlyph)
            glyph = face ? face->glyphForChar(&error, uint32_t(code)) : uint32_t(code);
        scaler->setOutlineType(&error, outlineType);
        std::printf("glyph %u of %u\n", glyph, scaler->glyphCount());
        GlyphOutline outline{};
        scaler->getOutline(&error, glyph, transform, &outline);
        printOutline(outline);
        if (!pgm.empty()) {
            GlyphBitmap bitmap{};
            scaler->getBitmap(&error, glyph, transform, &bitmap);
            std::printf("bitmap %dx%d at %d,%d row bytes %d\n", bitmap.width, bitmap.height, bitmap.left, bitmap.top,
                        bitmap.rowBytes);
            if (!writePgm(pgm, bitmap, mode)) {
                std::fprintf(stderr, "glyphdump: cannot write %s\n", pgm.c_str());
                status = 1;
            }
            std::free(bitmap.buffer);
        }
        std::free(outline.buffer);
        if (hasEngineError(&error)) {
            std::fprintf(stderr, "glyphdump: error 0x%x\n", error);
            status = 1;
        }
    }
    GlyphScaler::destroy(scaler);
    FontFace::destroy(face);
    if (source)
        source->destroy(source);
    FontTable::release(bareCff);
    return status;
}
