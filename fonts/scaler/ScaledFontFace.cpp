#include "fonts/scaler/ScaledFontFace.h"

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontFace.h"
#include "fonts/core/FontSource.h"
#include "fonts/scaler/GlyphScaler.h"
#include "fonts/scaler/OutlineBuilder.h"

#include <cstdlib>

namespace fonts {

namespace {

void* growOutline(OutputAllocator*, void* block, uint64_t size, const int32_t*)
{
    return std::realloc(block, size);
}

display::SPOINT pointAt(const uint32_t* words)
{
    return {int32_t(words[0]), int32_t(words[1])};
}

void* hostAllocate(EngineAllocator*, size_t size)
{
    return std::malloc(size ? size : 1);
}

void* hostReallocate(EngineAllocator*, void* block, size_t size)
{
    return std::realloc(block, size ? size : 1);
}

void hostFree(EngineAllocator*, void* block)
{
    std::free(block);
}

} // namespace

struct ScaledFontFace::OwnedFile {
    std::vector<uint8_t> bytes;
    EngineAllocator allocator{hostAllocate, hostReallocate, hostFree, nullptr};
    FontSource* source = nullptr;
    fonts::FontFace* face = nullptr;

    ~OwnedFile()
    {
        if (face)
            fonts::FontFace::destroy(face);
        if (source)
            source->destroy(source);
    }
};

std::unique_ptr<ScaledFontFace> ScaledFontFace::openCopy(const uint8_t* bytes, uint32_t length)
{
    auto owned = std::make_unique<OwnedFile>();
    owned->bytes.assign(bytes, bytes + length);
    EngineError error = 0;
    owned->source = FontSource::createFromMemory(&owned->allocator, &error, owned->bytes.data(), length, 0, nullptr);
    if (owned->source)
        owned->face = fonts::FontFace::create(&owned->allocator, &error, owned->source, 0);
    if (!owned->face)
        return nullptr;
    auto made = std::make_unique<ScaledFontFace>(&owned->allocator, owned->face);
    made->owned_ = std::move(owned);
    return made;
}

ScaledFontFace::ScaledFontFace(EngineAllocator* allocator, fonts::FontFace* face) : allocator_(allocator), face_(face)
{
    output_.reallocate = growOutline;
}

ScaledFontFace::~ScaledFontFace()
{
    if (scaler_)
        GlyphScaler::destroy(scaler_);
    std::free(outline_.buffer);
}

bool ScaledFontFace::glyphForCode(uint32_t code, uint16_t& glyph)
{
    EngineError error = 0;
    const uint32_t found = face_ ? face_->glyphForChar(&error, code) : 0;
    glyph = found <= 0xffff ? uint16_t(found) : 0;
    return face_ && error == 0;
}

bool ScaledFontFace::ensureScaler()
{
    if (scaler_)
        return true;
    if (!face_)
        return false;
    EngineError error = 0;
    scaler_ = GlyphScaler::create(allocator_, &error, face_, &output_, 0, 0);
    if (!scaler_)
        return false;
    scaler_->setOutlineType(&error, OutlineBuilder::kQuadratic);
    return error == 0;
}

uint32_t ScaledFontFace::glyphCount()
{
    return ensureScaler() ? scaler_->glyphCount() : 0;
}

bool ScaledFontFace::outline(uint16_t glyph, const int32_t matrix[4], std::vector<display::OutlineCommand>& out)
{
    out.clear();
    if (!ensureScaler())
        return false;
    EngineError error = 0;
    const GlyphTransform transform{matrix[0], matrix[1], matrix[2], matrix[3], 0, 0};
    scaler_->getOutline(&error, glyph, transform, &outline_);
    if (error)
        return false;
    // Words: an operation, then its points; quadratics give the control point first. The scaler
    // leaves contours open; font characters expect each one closed by a line back to its start.
    const uint32_t* word = outline_.buffer;
    const uint32_t* end = word + outline_.wordCount;
    display::SPOINT start{}, pen{};
    auto closeContour = [&] {
        if (!out.empty() && (pen.x != start.x || pen.y != start.y)) {
            display::OutlineCommand line;
            line.kind = display::OutlineCommand::Line;
            line.point = start;
            out.push_back(line);
        }
    };
    while (word < end) {
        display::OutlineCommand command;
        const uint32_t operation = *word++;
        const uint32_t points = operation == 3 ? 2 : 1;
        if ((operation < 1 || operation > 3) || uint64_t(end - word) < 2 * points)
            return false;
        command.kind = uint8_t(operation);
        if (operation == 3) {
            command.control = pointAt(word);
            word += 2;
        }
        command.point = pointAt(word);
        word += 2;
        if (operation == display::OutlineCommand::Move) {
            closeContour();
            start = command.point;
        }
        pen = command.point;
        out.push_back(command);
    }
    closeContour();
    return true;
}

} // namespace fonts
