#pragma once

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/EngineError.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fonts {
struct FontFace;
struct FontSource;
}

namespace text {

// Engine faces of the font files that movies embed, opened once per file and kept until the
// engine context goes. Paragraphs, lines and their painters hold faces by address, and a movie may
// be unloaded while a block or a static line of its fonts lives on; a file embedded again (the same
// movie loaded twice) finds its face by its bytes.
class EmbeddedEngineFonts
{
public:
    explicit EmbeddedEngineFonts(fonts::EngineAllocator* allocator) : allocator_(allocator) {}
    ~EmbeddedEngineFonts();
    EmbeddedEngineFonts(const EmbeddedEngineFonts&) = delete;
    EmbeddedEngineFonts& operator=(const EmbeddedEngineFonts&) = delete;

    // The face of the file under the movie's name and style (bold 1, italic 2), opened from a copy
    // of the bytes on first use; null with the error in the cell when the file is no font.
    fonts::FontFace* open(const uint8_t* bytes, uint32_t length, const std::string& name, uint32_t style,
                          fonts::EngineError* error);
    // The name and style a face was opened under; false for a face not opened here.
    bool describe(const fonts::FontFace* face, std::string* name, uint32_t* style) const;

private:
    struct Entry {
        std::vector<uint8_t> bytes;
        std::string name;
        uint32_t style = 0;
        fonts::FontSource* source = nullptr;
        fonts::FontFace* face = nullptr;
    };

    fonts::EngineAllocator* allocator_;
    std::vector<std::unique_ptr<Entry>> entries_;
};

} // namespace text
