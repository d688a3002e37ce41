#include "FontFaceFixture.h"

#include "fonts/core/FontFace.h"
#include "fonts/core/FontSource.h"

namespace fonts::testing {

FontFaceFixture::~FontFaceFixture()
{
    for (FontFace* face : faces_)
        FontFace::destroy(face);
    for (FontSource* source : sources_)
        source->destroy(source);
}

FontFace* FontFaceFixture::openFace(const std::string& fixture, const FontKey* style, uint32_t index)
{
    auto bytes = readFile(fixturePath(fixture));
    EXPECT_FALSE(bytes.empty()) << fixture;
    files_.push_back(std::move(bytes));
    const auto& data = files_.back();
    FontSource* source =
        FontSource::createFromMemory(&allocator, &error, data.data(), uint32_t(data.size()), 0, nullptr);
    if (!source)
        return nullptr;
    sources_.push_back(source);
    FontFace* face = FontFace::createWithStyle(&allocator, &error, source, index, style);
    if (face)
        faces_.push_back(face);
    return face;
}

FontFace* FontFaceFixture::openBytes(std::vector<uint8_t> bytes, const FontKey* style)
{
    files_.push_back(std::move(bytes));
    const auto& data = files_.back();
    FontSource* source =
        FontSource::createFromMemory(&allocator, &error, data.data(), uint32_t(data.size()), 0, nullptr);
    if (!source)
        return nullptr;
    sources_.push_back(source);
    FontFace* face = FontFace::createWithStyle(&allocator, &error, source, 0, style);
    if (face)
        faces_.push_back(face);
    return face;
}

} // namespace fonts::testing
