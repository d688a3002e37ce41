#pragma once

#include "FontTestSupport.h"

#include "fonts/core/EngineError.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fonts {
struct FontFace;
struct FontKey;
struct FontSource;
}

namespace fonts::testing {

// Opens fixture fonts as memory faces and frees them at the end.
class FontFaceFixture : public ::testing::Test
{
protected:
    ~FontFaceFixture() override;
    // Null when the face fails; the error is left in `error`.
    FontFace* openFace(const std::string& fixture, const FontKey* style = nullptr, uint32_t index = 0);
    FontFace* openBytes(std::vector<uint8_t> bytes, const FontKey* style = nullptr);

    CountingAllocator allocator;
    EngineError error = 0;

private:
    std::vector<std::vector<uint8_t>> files_;
    std::vector<FontSource*> sources_;
    std::vector<FontFace*> faces_;
};

} // namespace fonts::testing
