#include "platform/host/uikit/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <mutex>

namespace platform::ui {

namespace {

struct VerticalMetrics
{
    int ascender = 0;
    int descender = 0;
    int unitsPerEm = 0;
};

// The face's ascender and descender in font units, as FreeType reads them (hhea, else OS/2).
bool readVerticalMetrics(const host::InstalledFont& face, VerticalMetrics& metrics)
{
    static std::mutex lock;
    static FT_Library library = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    if (!library && FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face ftFace = nullptr;
    if (FT_New_Face(library, face.path.c_str(), face.faceIndex, &ftFace) != 0)
        return false;
    metrics.ascender = ftFace->ascender;
    metrics.descender = ftFace->descender;
    metrics.unitsPerEm = ftFace->units_per_EM;
    FT_Done_Face(ftFace);
    return metrics.unitsPerEm > 0;
}

} // namespace

Font::Font(host::InstalledFont face, double size, double ascender, double descender)
    : face_(std::move(face)), pointSize_(size), ascender_(ascender), descender_(descender)
{
}

std::shared_ptr<const Font> Font::make(host::InstalledFont face, double size)
{
    VerticalMetrics metrics;
    if (!readVerticalMetrics(face, metrics))
        return nullptr;
    const double scale = size / metrics.unitsPerEm;
    return std::shared_ptr<const Font>(
        new Font(std::move(face), size, metrics.ascender * scale, metrics.descender * scale));
}

std::shared_ptr<const Font> Font::fontWithName(const std::string& name, double size)
{
    auto face = host::FontCatalog::find(name);
    if (!face)
        return nullptr;
    return make(std::move(*face), size);
}

std::shared_ptr<const Font> Font::systemFontOfSize(double size)
{
    auto face = host::FontCatalog::systemFont();
    if (!face)
        return nullptr;
    return make(std::move(*face), size);
}

std::vector<std::string> Font::familyNames()
{
    return host::FontCatalog::familyNames();
}

std::string Font::description() const
{
    char size[32];
    std::snprintf(size, sizeof size, "%gpt", pointSize_);
    return "<UIFont> font-family: \"" + face_.family + "\"; font-weight: normal; font-style: normal; font-size: " +
           size + "; font-name: \"" + face_.postScriptName + "\"";
}

} // namespace platform::ui
