#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontTable.h"
#include "fonts/scaler/GlyphBitmap.h"
#include "fonts/scaler/GlyphOutline.h"
#include "fonts/scaler/GlyphScaler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void* fuzzAllocate(fonts::EngineAllocator*, size_t size)
{
    return std::malloc(size ? size : 1);
}

void* fuzzReallocate(fonts::EngineAllocator*, void* block, size_t size)
{
    return std::realloc(block, size ? size : 1);
}

void fuzzFree(fonts::EngineAllocator*, void* block)
{
    std::free(block);
}

void* fuzzGrow(fonts::OutputAllocator*, void* block, uint64_t size, const int32_t*)
{
    return size > (64u << 20) ? nullptr : std::realloc(block, size ? size : 1);
}

void append(Bytes& out, const Bytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

Bytes number(int32_t v)
{
    return {29, uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

Bytes index(const std::vector<Bytes>& objects)
{
    Bytes out{uint8_t(objects.size() >> 8), uint8_t(objects.size())};
    if (objects.empty())
        return out;
    out.push_back(4);
    uint32_t offset = 1;
    const auto put = [&](uint32_t v) { append(out, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); };
    put(offset);
    for (const Bytes& o : objects)
        put(offset += uint32_t(o.size()));
    for (const Bytes& o : objects)
        append(out, o);
    return out;
}

// A well-formed CFF around the input: the pieces between 0xFF 0xFE separators are the glyph's
// charstring, then two local and two global subroutines; the Private DICT has blue zones and stems.
Bytes wrap(const uint8_t* data, size_t size)
{
    std::vector<Bytes> pieces(1);
    for (size_t i = 0; i < size; ++i) {
        if (i + 1 < size && data[i] == 0xff && data[i + 1] == 0xfe && pieces.size() < 5) {
            pieces.emplace_back();
            ++i;
            continue;
        }
        pieces.back().push_back(data[i]);
    }
    pieces.resize(5);
    const std::vector<Bytes> locals{pieces[1], pieces[2]}, globals{pieces[3], pieces[4]};
    Bytes priv;
    for (int32_t v : {-15, 15, 485, 15, 685, 15})
        append(priv, number(v));
    priv.push_back(6);
    append(priv, number(60));
    priv.push_back(11);
    append(priv, number(40));
    priv.push_back(10);
    append(priv, number(int32_t(priv.size() + 6)));
    priv.push_back(19);
    const Bytes header{1, 0, 4, 4}, names = index({{'F'}}), strings = index({}), globalIndex = index(globals);
    const Bytes charstrings = index({{14}, pieces[0]});
    const size_t topSize = index({Bytes(5 + 1 + 5 + 5 + 1, 0)}).size();
    const uint32_t charstringsAt = uint32_t(header.size() + names.size() + topSize + strings.size() + globalIndex.size());
    const uint32_t privateAt = charstringsAt + uint32_t(charstrings.size());
    Bytes top = number(int32_t(charstringsAt));
    top.push_back(17);
    append(top, number(int32_t(priv.size())));
    append(top, number(int32_t(privateAt)));
    top.push_back(18);
    Bytes font = header;
    for (const Bytes& part : {names, index({top}), strings, globalIndex, charstrings, priv, index(locals)})
        append(font, part);
    return font;
}

} // namespace

// One Type 2 charstring with its subroutines, run hinted and darkened into outlines and bitmaps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > 65536)
        return 0;
    const Bytes font = wrap(data, size);
    fonts::EngineAllocator allocator{fuzzAllocate, fuzzReallocate, fuzzFree, nullptr};
    fonts::OutputAllocator output{fuzzGrow};
    fonts::EngineError error = 0;
    fonts::FontTable* table = fonts::FontTable::createOverMemory(&allocator, &error, font.data(), uint32_t(font.size()));
    if (!table)
        return 0;
    fonts::GlyphScaler* scaler = fonts::GlyphScaler::createForBareCff(&allocator, &error, table, &output, 2, 3);
    if (scaler) {
        fonts::GlyphOutline outline{};
        fonts::GlyphBitmap bitmap{};
        scaler->setOutlineType(&error, 1);
        scaler->getOutline(&error, 1, {1024 << 16, 0, 0, -(1024 << 16), 0, 0}, &outline);
        error = 0;
        scaler->getBitmap(&error, 1, {11 << 16, 0, 3 << 16, -(11 << 16), 0x2000, 0}, &bitmap);
        error = 0;
        scaler->setRenderMode(&error, 0);
        scaler->getBitmap(&error, 1, {9 << 16, 0, 0, 9 << 16, 0, 0}, &bitmap);
        std::free(outline.buffer);
        std::free(bitmap.buffer);
        fonts::GlyphScaler::destroy(scaler);
    }
    fonts::FontTable::release(table);
    return 0;
}
