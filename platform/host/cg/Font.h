#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::cg {

// CGFont: an installed font found by PostScript name. Well-known device font names that Linux
// lacks resolve through a fixed alias table to the Liberation and DejaVu families. The tables are
// read from the font file (a face of a collection where the file is one).
class Font
{
public:
    // CGFontCreateWithFontName; null when no installed font has the name (or an alias of it).
    static std::unique_ptr<Font> createWithFontName(const std::string& postScriptName);
    // The same from UTF-16 units, as CFStringCreateWithCharacters gives them; null for invalid UTF-16.
    static std::unique_ptr<Font> createWithFontName(const std::u16string& postScriptName);

    // CGFontCopyTableTags; empty when the file has no readable table directory.
    std::optional<std::vector<uint32_t>> copyTableTags() const;
    // CGFontCopyTableForTag: a copy that outlives the font; null when the table is absent.
    std::unique_ptr<std::vector<uint8_t>> copyTableForTag(uint32_t tag) const;

    const std::string& path() const { return path_; }
    uint32_t faceIndex() const { return faceIndex_; }

    // The PostScript name an alias maps to, or the name itself.
    static std::string aliasFor(const std::string& postScriptName);

private:
    struct TableRecord
    {
        uint32_t tag, offset, length;
    };
    Font(std::string path, uint32_t faceIndex, std::vector<TableRecord> directory);

    std::string path_;
    uint32_t faceIndex_;
    // Only the directory is kept; tables are read from the file when copied.
    std::vector<TableRecord> directory_;
};

} // namespace platform::cg
